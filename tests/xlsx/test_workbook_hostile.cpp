/*
 * Tests how packages with damaged or forged zip data are refused. The cases are parts named twice
 * (also when only their case differs), sizes forged in the zip headers, streamed and whole-buffer
 * inflation of large parts, and a sheet claiming a gigabyte under a memory ceiling. The helpers
 * read a saved package as raw bytes, patch the size fields of one part in place, and write it
 * back. openError turns any refusal into its message, so most checks are searches for a phrase in
 * that message.
 */
#include "tests/common/ChildProcess.h"
#include "tests/xlsx/Fixtures.h"
#include "xlsx/Workbook.h"
#include "xlsx/package/ByteBuffer.h"
#include "xlsx/package/ThreadPool.h"
#include "xlsx/package/ZipArchive.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>
#include <vector>

using xlsx::Workbook;
using xlsx::WorkbookError;

namespace {

#if defined(__SANITIZE_ADDRESS__)
// True under the address sanitizer, whether GCC or Clang reports it; the memory-ceiling test is
// then skipped.
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

const std::string kSheetPart = "xl/worksheets/sheet1.xml";

std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Writes value little-endian into 4 bytes at offset at, e.g. 0x12345678 gives 78 56 34 12; the
// caller keeps at + 4 within the string.
void put32(std::string& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xff);
}

// Rewrites the sizes a package gives one part, in its local header and in the zip
// directory alike, as a forged file would.
void forgeSizes(const std::string& path, const std::string& part, std::optional<std::uint32_t> compressed,
                std::optional<std::uint32_t> expanded)
{
    std::string bytes = fileBytes(path);
    const struct {
        const char* signature;
        std::size_t sizes, nameLength, name;
    } headers[] = {{"PK\x03\x04", 18, 26, 30}, {"PK\x01\x02", 20, 28, 46}};
    for (const auto& header : headers) {
        for (std::size_t at = bytes.find(header.signature); at != std::string::npos;
             at = bytes.find(header.signature, at + 4)) {
            // The name length is 16 bits little-endian, e.g. bytes 0x18 0x00 give 24, the length
            // of xl/worksheets/sheet1.xml.
            const auto length = static_cast<std::uint8_t>(bytes[at + header.nameLength])
                | static_cast<std::size_t>(static_cast<std::uint8_t>(bytes[at + header.nameLength + 1])) << 8;
            // Only the entry whose name matches part exactly is patched; a size left as nullopt
            // keeps its current value.
            if (bytes.compare(at + header.name, length, part) != 0)
                continue;
            if (compressed)
                put32(bytes, at + header.sizes, *compressed);
            if (expanded)
                put32(bytes, at + header.sizes + 4, *expanded);
        }
    }
    writeBytes(path, bytes);
}

// Letters that deflate to about 60 % of their size.
std::string incompressibleText(std::size_t size)
{
    // The fixed seed makes the same text on every run.
    std::mt19937 random(7);
    std::string text(size, 'a');
    for (char& ch : text)
        ch = static_cast<char>('a' + random() % 26);
    return text;
}

std::string bookWithText(const std::string& path, const std::string& text)
{
    fixtures::writePackage(path,
                           fixtures::minimalParts(fixtures::sheetXml("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>"
                                                                     + text + "</t></is></c></row>")));
    return path;
}

// Also asks sheet 0 for its used range, so failures while reading the sheet part are caught too;
// returns "opened" when nothing is refused.
std::string openError(const std::string& path)
{
    try {
        auto book = Workbook::open(path);
        book->worksheet(0).usedRange();
    } catch (const WorkbookError& error) {
        return error.what();
    }
    return "opened";
}

} // namespace

TEST(WorkbookHostile, PartsNamedTwiceAreRefusedAlsoWhenOnlyTheirCaseDiffers)
{
    fixtures::TempDir dir;
    const std::string sheet = fixtures::sheetXml("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");
    // The second part repeats the sheet's name either exactly or with only its case changed; both
    // are refused.
    for (const std::string& second : {kSheetPart, std::string("xl/Worksheets/SHEET1.xml")}) {
        auto parts = fixtures::minimalParts(sheet);
        parts.emplace_back(second, fixtures::sheetXml("<row r=\"1\"><c r=\"A1\"><v>2</v></c></row>"));
        const std::string path = dir.file("twice.xlsx");
        fixtures::writePackage(path, parts);
        EXPECT_EQ(openError(path),
                  "Cannot open " + path + ": the package holds more than one part named " + second
                      + " (a damaged or forged file)");
    }
}

TEST(WorkbookHostile, SizesTheDirectoryLiesAboutAreRefusedBeforeAnythingIsAllocated)
{
    fixtures::TempDir dir;
    // A small package whose directory claims a part of nearly 4 GB of stored bytes.
    const std::string huge = bookWithText(dir.file("huge.xlsx"), "x");
    // A stored size of 0xfff00000, nearly 4 GB, is far more than the file holds and must be
    // refused from the directory alone.
    forgeSizes(huge, kSheetPart, 0xfff00000u, std::nullopt);
    EXPECT_NE(
        openError(huge).find("its zip directory gives the part " + kSheetPart + " more bytes than the file holds"),
        std::string::npos)
        << openError(huge);

    // Expanded sizes that are smaller or larger than the data: the inflater never writes
    // past the declared size, and the part is refused as damaged.
    const std::string text = incompressibleText(200000);
    // 1000 is below and 300000 above the 200000 bytes really held; both mismatches end in a
    // damaged part.
    for (const std::uint32_t declared : {1000u, 300000u}) {
        const std::string path = bookWithText(dir.file("expanded.xlsx"), text);
        forgeSizes(path, kSheetPart, std::nullopt, declared);
        EXPECT_NE(openError(path).find("the part " + kSheetPart + " is damaged"), std::string::npos) << openError(path);
    }
}

TEST(WorkbookHostile, LargePartsInflatedAsAStreamReadAsTheWholeBufferDoes)
{
    fixtures::TempDir dir;
    // Large enough that its pages are faulted in on another thread while it inflates,
    // also when the part claims far more than it holds.
    const std::string text = incompressibleText(9 << 20);
    const std::string good = bookWithText(dir.file("good.xlsx"), text);
    const std::string longer = bookWithText(dir.file("longer.xlsx"), text);
    // The forged expanded sizes run 4 KiB over, four times over, and far under the real 9 MiB.
    forgeSizes(longer, kSheetPart, std::nullopt, static_cast<std::uint32_t>(text.size() + 4096));
    const std::string muchLonger = bookWithText(dir.file("much-longer.xlsx"), text);
    forgeSizes(muchLonger, kSheetPart, std::nullopt, static_cast<std::uint32_t>(text.size() * 4));
    const std::string shorter = bookWithText(dir.file("shorter.xlsx"), text);
    forgeSizes(shorter, kSheetPart, std::nullopt, 4096);

    const auto read = [](const std::string& path, std::uint64_t streamAbove) {
        // streamAbove is the size above which a part is inflated as a stream: 0 streams every
        // part, while 1 GiB reads this 9 MiB part as a whole buffer.
        xlsx::ZipReader reader(path, {std::uint64_t{1} << 30, 1000, streamAbove});
        const auto& entry = reader.entries()[static_cast<std::size_t>(reader.find(kSheetPart))];
        try {
            return std::string(reader.readExpanded(entry).view());
        } catch (const WorkbookError& error) {
            // A refusal is turned into text, so both reading paths can be compared down to the
            // message.
            return std::string("refused: ") + error.what();
        }
    };
    const std::string whole = read(good, std::uint64_t{1} << 30);
    EXPECT_NE(whole.find(text), std::string::npos);
    EXPECT_EQ(read(good, 0), whole);
    for (const auto& path : {longer, muchLonger, shorter}) {
        EXPECT_TRUE(read(path, 0).starts_with("refused: ")) << path;
        // Both paths must refuse each forged part with the same message.
        EXPECT_EQ(read(path, 0), read(path, std::uint64_t{1} << 30));
    }

    // With every worker of the pool busy (files rounded at once take them all), a large
    // part is read without waiting for one.
    xlsx::ThreadPool& pool = xlsx::ThreadPool::shared();
    std::promise<void> release;
    const std::shared_future<void> gate = release.get_future().share();
    std::vector<std::future<void>> busy;
    // Every worker of the shared pool blocks on the gate, so a read that needed a worker could not
    // finish.
    for (unsigned i = 0; i < pool.size(); ++i)
        busy.push_back(pool.submit([gate] { gate.wait(); }));
    auto reading = std::async(std::launch::async, [&] { return read(good, std::uint64_t{1} << 30); });
    const bool finished = reading.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    // The gate is released before any check, so the blocked workers end even when the read timed
    // out.
    release.set_value();
    for (std::future<void>& job : busy)
        job.get();
    EXPECT_TRUE(finished) << "the read waited for a worker";
    EXPECT_EQ(reading.get(), whole);
}

TEST(WorkbookHostile, ASheetClaimingAGigabyteStaysWithinTheMemoryCeiling)
{
    if (kAddressSanitizer)
        GTEST_SKIP() << "the address sanitizer reserves terabytes of address space: RLIMIT_AS cannot bound it";
    fixtures::TempDir dir;
    // About 2.4 MB deflated that claims 1000 MiB: under the expansion-ratio cap.
    const std::string path = bookWithText(dir.file("gigabyte.xlsx"), incompressibleText(4 << 20));
    forgeSizes(path, kSheetPart, std::nullopt, 1000u << 20);
    fixtures::ChildOptions ceiling;
    // The child may reserve at most 256 MiB of address space, far less than the 1000 MiB claimed.
    ceiling.addressCeiling = std::size_t{256} << 20;
    const auto child = fixtures::runInChild([&] { return openError(path); }, ceiling);
    // The part must be refused by its claimed size rather than by the child running out of memory.
    EXPECT_NE(child.report.find("the part " + kSheetPart + " expands to 1000 MiB"), std::string::npos) << child.report;
    std::cout << "peak resident memory of the child: " << child.peakMb << " MB\n";
}

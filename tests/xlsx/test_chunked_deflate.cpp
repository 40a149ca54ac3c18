/*
 * Checks that ChunkedDeflate, which compresses data in chunks on a thread pool, yields a single
 * raw deflate stream. zlib must inflate that stream back exactly, with a matching CRC-32, and the
 * bytes must be the same whatever the thread count. Its size must stay within one percent of zlib
 * level 6, and Python's zipfile must read it inside a zip entry. It also checks
 * findLastDeflateBlock against zlib's own block-by-block reading across zlib levels and
 * strategies, and checks that cut or damaged streams are refused. The inputs are deterministic:
 * sheet-like XML, seeded random bytes, and bytes skewed toward small values.
 */
#include "Fixtures.h"

#include "tests/xlsx/ZlibLastBlock.h"
#include "xlsx/package/ChunkedDeflate.h"
#include "xlsx/package/DeflateBlocks.h"
#include "xlsx/package/ThreadPool.h"
#include "xlsx/package/ZipArchive.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Rows of cells shaped like a worksheet's XML: numbers, shared strings, formulas.
std::string sheetXml(std::size_t bytes)
{
    std::string xml = "<worksheet><sheetData>";
    // Rows are added until the size is reached; the resize then usually cuts the last row in the
    // middle of a tag. The data only needs the shape of sheet XML, not validity.
    for (long row = 1; xml.size() < bytes; ++row) {
        const std::string r = std::to_string(row);
        // For example, row 1 gives (7919 + 0.5) / 3 = 2639.8333..., written by to_string as
        // "2639.833333".
        const double x = (static_cast<double>(row) * 7919.0 + 0.5) / 3.0;
        xml += "<row r=\"" + r + "\"><c r=\"A" + r + "\"><v>" + std::to_string(row * 37 % 100000) + "</v></c><c r=\"B"
            + r + "\" t=\"s\"><v>" + std::to_string(row % 8) + "</v></c><c r=\"C" + r + "\" s=\"1\"><v>"
            + std::to_string(x) + "</v></c><c r=\"D" + r + "\"><f>A" + r + "*2+C" + r + "</f><v>"
            + std::to_string(x * 2.0 + 1.0) + "</v></c></row>";
    }
    xml.resize(bytes);
    return xml;
}

std::string randomBytes(std::size_t bytes)
{
    // The fixed seed makes every run compress the same bytes. Each 32-bit draw is truncated to one
    // char.
    std::mt19937 random(7);
    std::string data(bytes, '\0');
    for (char& c : data)
        c = static_cast<char>(random());
    return data;
}

std::string inflateWithZlib(std::string_view stream, std::size_t expected)
{
    z_stream inflater{};
    EXPECT_EQ(inflateInit2(&inflater, -MAX_WBITS), Z_OK);
    // The 16 spare bytes let an over-long output show up: a stream that inflates to more than
    // `expected` does not reach Z_STREAM_END in this single Z_FINISH call. The returned text is
    // then cut to total_out for the comparison.
    std::string out(expected + 16, '\0');
    inflater.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    inflater.avail_in = static_cast<uInt>(stream.size());
    inflater.next_out = reinterpret_cast<Bytef*>(out.data());
    inflater.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&inflater, Z_FINISH);
    EXPECT_EQ(status, Z_STREAM_END);
    // Checks that no input is left over once the stream has ended, so trailing bytes after the
    // final block fail the test.
    EXPECT_EQ(inflater.avail_in, 0u) << "bytes after the end of the stream";
    out.resize(inflater.total_out);
    inflateEnd(&inflater);
    return out;
}

std::size_t zlibLevel6Size(std::string_view data)
{
    z_stream deflater{};
    // Negative window bits give a raw stream without a header, the same form as ChunkedDeflate's
    // output. The output buffer is sized by deflateBound so that one Z_FINISH call completes the
    // stream.
    deflateInit2(&deflater, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&deflater, data.size()), '\0');
    deflater.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    deflater.avail_in = static_cast<uInt>(data.size());
    deflater.next_out = reinterpret_cast<Bytef*>(out.data());
    deflater.avail_out = static_cast<uInt>(out.size());
    deflate(&deflater, Z_FINISH);
    const std::size_t size = deflater.total_out;
    deflateEnd(&deflater);
    return size;
}

std::uint32_t crcOf(std::string_view data)
{
    // crc32(0, nullptr, 0) returns zlib's initial value, so this is the ordinary CRC-32 that zip
    // entries store.
    return static_cast<std::uint32_t>(
        crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

} // namespace

TEST(ChunkedDeflate, EveryChunkBoundaryInflatesBackWithItsCrc)
{
    constexpr std::size_t chunk = 4096;
    xlsx::ThreadPool pool(2);
    const xlsx::ChunkedDeflate deflater(pool, chunk);
    // The sizes straddle the chunk boundary: empty, one byte, one short of a chunk, exactly one,
    // one over, two chunks, and seven chunks plus three bytes.
    const std::size_t sizes[] = {0, 1, chunk - 1, chunk, chunk + 1, 2 * chunk, 7 * chunk + 3};
    // Sheet XML (dynamic blocks), random bytes (stored blocks) and one repeated byte (long matches).
    for (const std::string& source : {sheetXml(8 * chunk), randomBytes(8 * chunk), std::string(8 * chunk, 'x')}) {
        for (std::size_t size : sizes) {
            const std::string_view data = std::string_view(source).substr(0, size);
            const xlsx::DeflatedPart part = deflater.compress(data);
            EXPECT_EQ(inflateWithZlib(part.data.view(), size), data) << size << " bytes";
            EXPECT_EQ(part.crc, crcOf(data)) << size << " bytes";
        }
    }
    // Chunks of a single byte each.
    const std::string text = sheetXml(300);
    // A chunk size of 1 turns every byte of the 300-byte text into its own chunk, which puts the
    // most joins into one stream.
    const xlsx::DeflatedPart bytewise = xlsx::ChunkedDeflate(pool, 1).compress(text);
    EXPECT_EQ(inflateWithZlib(bytewise.data.view(), text.size()), text);
    EXPECT_EQ(bytewise.crc, crcOf(text));
}

TEST(ChunkedDeflate, PiecesJoinIntoOneStreamWhateverTheirSizesAndTheThreads)
{
    constexpr std::size_t chunk = 4096;
    const std::string source = sheetXml(20 * chunk);
    // Empty pieces first, between and last; one byte; exactly a chunk; a chunk and one byte;
    // several chunks cut into equal lengths.
    const std::vector<std::vector<std::size_t>> layouts
        = {{0, 1, chunk, 0, chunk + 1, 5 * chunk + 7, 0}, {chunk}, {0}, {1}, {3 * chunk + 1, 1}, {0, 0, 2 * chunk}};
    xlsx::ThreadPool one(1);
    xlsx::ThreadPool three(3);
    for (const auto& layout : layouts) {
        // The begins are prefix sums of the lengths. For example, the layout {0, 1, 4096} gives
        // begins {0, 0, 1, 4097}, and piece i appends source[begins[i], begins[i+1]).
        std::vector<std::size_t> begins{0};
        for (std::size_t length : layout)
            begins.push_back(begins.back() + length);
        const auto piece
            = [&](std::size_t i, std::string& out) { out.append(source, begins[i], begins[i + 1] - begins[i]); };
        std::uint64_t size = 0;
        const xlsx::DeflatedPart part = xlsx::ChunkedDeflate(three, chunk).compressPieces(layout.size(), piece, size);
        const std::string whole = source.substr(0, begins.back());
        EXPECT_EQ(size, whole.size());
        EXPECT_EQ(inflateWithZlib(part.data.view(), whole.size()), whole) << layout.size() << " pieces";
        EXPECT_EQ(part.crc, crcOf(whole));
        std::uint64_t sizeOnOne = 0;
        const xlsx::DeflatedPart onOne
            = xlsx::ChunkedDeflate(one, chunk).compressPieces(layout.size(), piece, sizeOnOne);
        // The stream made on one thread must equal, byte for byte, the one made on three.
        EXPECT_EQ(onOne.data.view(), part.data.view());
    }
    // What a piece throws comes out, that of the lowest index.
    std::uint64_t size = 0;
    try {
        xlsx::ChunkedDeflate(three, chunk)
            .compressPieces(
                8,
                [](std::size_t i, std::string& out) {
                    // Pieces 3 and 6 both throw. With three threads, piece 6 may fail first, yet
                    // the exception that comes out must be the one from index 3.
                    if (i == 3 || i == 6)
                        throw std::runtime_error("piece " + std::to_string(i));
                    out = "<c/>";
                },
                size);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "piece 3");
    }
}

TEST(ChunkedDeflate, SheetXmlIsNoLargerThanZlibLevel6AndTheSameOnAnyNumberOfThreads)
{
    // Six full default-size chunks plus 12345 bytes, so the last chunk is partial.
    const std::string xml = sheetXml(6 * xlsx::ChunkedDeflate::defaultChunkSize + 12345);
    xlsx::ThreadPool one(1);
    xlsx::ThreadPool two(2);
    const xlsx::DeflatedPart single = xlsx::ChunkedDeflate(one).compress(xml);
    const xlsx::DeflatedPart parallel = xlsx::ChunkedDeflate(two).compress(xml);
    EXPECT_EQ(single.data.view(), parallel.data.view());
    EXPECT_EQ(single.crc, parallel.crc);
    // Allows at most one percent more than zlib level 6 on the same input.
    EXPECT_LE(static_cast<double>(parallel.data.size()), 1.01 * static_cast<double>(zlibLevel6Size(xml)));
    EXPECT_EQ(inflateWithZlib(parallel.data.view(), xml.size()), xml);
}

TEST(ChunkedDeflate, AJoinedStreamInAZipEntryReadsBackInPython)
{
    // std::system returns nonzero when python3 is missing or cannot import zipfile, and the test
    // is then skipped.
    if (std::system("python3 -c 'import zipfile' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 is not installed";
    fixtures::TempDir dir;
    const std::string xml = sheetXml(3 * 65536 + 1);
    xlsx::ThreadPool pool(2);
    // 3 * 65536 + 1 bytes in 65536-byte chunks gives three full chunks and a final chunk of one
    // byte.
    const xlsx::DeflatedPart part = xlsx::ChunkedDeflate(pool, 65536).compress(xml);
    xlsx::ZipWriter writer(dir.file("book.zip"), "book.zip");
    xlsx::ZipEntry entry;
    entry.name = "xl/worksheets/sheet1.xml";
    entry.method = Z_DEFLATED;
    entry.crc = part.crc;
    entry.uncompressedSize = xml.size();
    entry.compressedSize = part.data.size();
    entry.dosDate = 0x5a210000;
    // The stream is written as is, with a CRC and sizes computed beforehand, so Python's reader
    // checks ChunkedDeflate's output and not a recompression of it.
    writer.addRaw(entry, part.data.view());
    writer.close();
    std::ofstream(dir.file("sheet1.xml"), std::ios::binary) << xml;
    // testzip checks every CRC; the read compares the bytes.
    const std::string check = "python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                              "sys.exit(z.testzip() is not None or "
                              "z.read(\"xl/worksheets/sheet1.xml\") != open(sys.argv[2], \"rb\").read())' "
        + dir.file("book.zip") + " " + dir.file("sheet1.xml");
    // The exit status is 1 when testzip names a bad entry or the bytes differ, and 0 when both
    // checks pass.
    EXPECT_EQ(std::system(check.c_str()), 0);
}

namespace {

std::string zlibStream(std::string_view data, int level, int strategy)
{
    z_stream deflater{};
    deflateInit2(&deflater, level, Z_DEFLATED, -MAX_WBITS, 8, strategy);
    // Same setup as zlibLevel6Size, but the level and strategy are chosen by the caller and the
    // stream itself is returned.
    std::string out(deflateBound(&deflater, data.size()) + 16, '\0');
    deflater.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    deflater.avail_in = static_cast<uInt>(data.size());
    deflater.next_out = reinterpret_cast<Bytef*>(out.data());
    deflater.avail_out = static_cast<uInt>(out.size());
    deflate(&deflater, Z_FINISH);
    out.resize(deflater.total_out);
    deflateEnd(&deflater);
    return out;
}

// Bytes of every value, most of them rare: codes longer than any table of the
// common ones.
std::string skewedBytes(std::size_t bytes)
{
    std::mt19937 random(11);
    // With p = 0.08, value 0 has probability 0.08 and a value of 100 or more about 0.92^100 ≈
    // 0.00024. Capping at 255 gathers the whole tail on that one byte.
    std::geometric_distribution<int> value(0.08);
    std::string data(bytes, '\0');
    for (char& c : data)
        c = static_cast<char>(std::min(value(random), 255));
    return data;
}

} // namespace

TEST(DeflateBlocks, TheLastBlockIsWhereZlibFindsItInStreamsOfEveryKind)
{
    const std::vector<std::string> inputs{"",
                                          "x",
                                          std::string(100000, 'a'),
                                          sheetXml(3 << 20),
                                          randomBytes(300000),
                                          skewedBytes(700000),
                                          sheetXml(70000) + randomBytes(70000) + skewedBytes(70000)};
    int streams = 0;
    for (const std::string& input : inputs) {
        // Each input yields eight streams: the engine's own deflateChunk, zlib levels 0, 1, 6 and
        // 9, and the fixed, Huffman-only and RLE strategies. Seven inputs give 56 streams in all.
        std::vector<std::string> compressed{xlsx::deflateChunk(input, true)};
        for (const int level : {0, 1, 6, 9})
            compressed.push_back(zlibStream(input, level, Z_DEFAULT_STRATEGY));
        for (const int strategy : {Z_FIXED, Z_HUFFMAN_ONLY, Z_RLE})
            compressed.push_back(zlibStream(input, 6, strategy));
        for (const std::string& stream : compressed) {
            // The stream counter runs across all inputs, so each trace names one stream uniquely.
            SCOPED_TRACE("input of " + std::to_string(input.size()) + " bytes, stream " + std::to_string(streams++));
            const std::optional<xlsx::LastDeflateBlock> expected = fixtures::zlibLastBlock(stream);
            ASSERT_TRUE(expected) << "zlib cannot read the stream";
            // The byte, bit and unused-bit count must all equal what zlib reports at its last
            // block boundary.
            const xlsx::LastDeflateBlock found = xlsx::findLastDeflateBlock(stream);
            EXPECT_EQ(found.byte, expected->byte);
            EXPECT_EQ(found.bit, expected->bit);
            EXPECT_EQ(found.unusedBits, expected->unusedBits);
        }
    }
}

TEST(DeflateBlocks, AStreamCutShortOrDamagedIsRefused)
{
    const std::string stream = xlsx::deflateChunk(sheetXml(200000), true);
    EXPECT_THROW(xlsx::findLastDeflateBlock(std::string_view(stream).substr(0, stream.size() - 1)), std::runtime_error);
    EXPECT_THROW(xlsx::findLastDeflateBlock(std::string_view(stream).substr(0, stream.size() / 2)), std::runtime_error);
    EXPECT_THROW(xlsx::findLastDeflateBlock(stream + "garbage"), std::runtime_error);
    EXPECT_THROW(xlsx::findLastDeflateBlock(""), std::runtime_error);
    EXPECT_THROW(xlsx::findLastDeflateBlock("\x07"), std::runtime_error); // a block of the reserved type
    // A stored block whose length and its complement disagree.
    EXPECT_THROW(xlsx::findLastDeflateBlock(std::string("\x01\x05\x00\xfb\xff", 5) + "hello"), std::runtime_error);
    std::string flipped = stream;
    // Every 97th byte from offset 10 is flipped. The result may still decode as some other valid
    // stream, so either outcome is accepted; a runtime_error is the only exception allowed.
    for (std::size_t i = 10; i < flipped.size(); i += 97)
        flipped[i] = static_cast<char>(flipped[i] ^ 0x5a);
    try {
        xlsx::findLastDeflateBlock(flipped); // may read as another stream; must not crash
    } catch (const std::runtime_error&) {
    }
}

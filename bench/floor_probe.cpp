// The least work any tool could do to round a workbook's numbers: read each
// sheet's stored bytes, inflate them, hand-scan the <v> values of numeric
// cells, round them to 3 significant digits into new XML, deflate that with
// libdeflate level 6 and take its CRC. No semantics (dates, formats, formulas
// are all rounded alike), nothing written back. The benchmark compares the
// real round against this floor.
//
//   floor_probe WORKBOOK [THREADS]     (default 1 thread; sheets are dealt out)
// Prints the seconds it took and the sizes, to stderr.

#include <libdeflate.h>
#include <minizip/unzip.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

struct Sheet {
    std::string raw;
    std::size_t expandedSize = 0;
    std::size_t outSize = 0;
};

std::vector<Sheet> readSheets(const char* path)
{
    unzFile zip = unzOpen64(path);
    if (!zip)
        throw std::runtime_error(std::string("cannot open ") + path);
    std::vector<Sheet> sheets;
    for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
        char name[512];
        unz_file_info64 info;
        unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        if (std::strncmp(name, "xl/worksheets/sheet", 19) != 0 || info.compression_method != Z_DEFLATED)
            continue;
        int method = 0;
        int level = 0;
        unzOpenCurrentFile2(zip, &method, &level, 1);
        Sheet sheet;
        sheet.raw.resize(info.compressed_size);
        unzReadCurrentFile(zip, sheet.raw.data(), static_cast<unsigned>(sheet.raw.size()));
        unzCloseCurrentFile(zip);
        sheet.expandedSize = info.uncompressed_size;
        sheets.push_back(std::move(sheet));
    }
    unzClose(zip);
    return sheets;
}

// Copies `xml` to `out`, each numeric cell value rounded to 3 significant digits.
void roundValues(std::string_view xml, std::string& out)
{
    out.clear();
    out.reserve(xml.size());
    std::size_t at = 0;
    for (;;) {
        const std::size_t cell = xml.find("<c ", at);
        if (cell == std::string_view::npos)
            break;
        const std::size_t close = xml.find('>', cell);
        const std::size_t value = xml.find("<v>", close);
        const std::string_view tag = xml.substr(cell, close - cell);
        if (close == std::string_view::npos || value == std::string_view::npos || tag.find(" t=") != tag.npos
            || xml[close - 1] == '/') {
            out.append(xml.substr(at, close + 1 - at));
            at = close + 1;
            continue;
        }
        const std::size_t start = value + 3;
        const std::size_t end = xml.find('<', start);
        double number = 0;
        const auto parsed = std::from_chars(xml.data() + start, xml.data() + end, number);
        out.append(xml.substr(at, start - at));
        char text[32];
        const auto written = parsed.ec == std::errc()
            ? std::to_chars(text, text + sizeof text, number, std::chars_format::general, 3)
            : std::to_chars_result{text, std::errc()};
        out.append(text, written.ptr);
        at = end;
    }
    out.append(xml.substr(at));
}

void processSheet(Sheet& sheet)
{
    libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
    std::string xml(sheet.expandedSize, '\0');
    std::size_t got = 0;
    if (libdeflate_deflate_decompress(inflater, sheet.raw.data(), sheet.raw.size(), xml.data(), xml.size(), &got)
        != LIBDEFLATE_SUCCESS)
        throw std::runtime_error("inflate failed");
    libdeflate_free_decompressor(inflater);
    xml.resize(got);
    std::string rounded;
    roundValues(xml, rounded);
    xml = std::string();
    libdeflate_compressor* deflater = libdeflate_alloc_compressor(6);
    std::string out(libdeflate_deflate_compress_bound(deflater, rounded.size()), '\0');
    sheet.outSize = libdeflate_deflate_compress(deflater, rounded.data(), rounded.size(), out.data(), out.size());
    libdeflate_free_compressor(deflater);
    volatile std::uint32_t crc = libdeflate_crc32(0, rounded.data(), rounded.size());
    (void)crc;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: floor_probe WORKBOOK [THREADS]\n");
        return 2;
    }
    const int threads = argc > 2 ? std::atoi(argv[2]) : 1;
    const auto begin = std::chrono::steady_clock::now();
    std::vector<Sheet> sheets = readSheets(argv[1]);
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next++; i < sheets.size(); i = next++)
            processSheet(sheets[i]);
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    for (std::thread& thread : pool)
        thread.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    std::size_t in = 0;
    std::size_t out = 0;
    for (const Sheet& sheet : sheets) {
        in += sheet.raw.size();
        out += sheet.outSize;
    }
    std::fprintf(stderr, "%zu sheets, %d threads: %.3f s, %zu bytes deflated in, %zu out\n", sheets.size(), threads,
                 seconds, in, out);
    return 0;
}

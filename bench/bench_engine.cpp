// The embedded engine alone on the generated workbooks: open, set every
// numeric cell to its shown text, save atomically (on a fresh copy each time).
//
//   bench_engine [benchmark flags]        needs make_workbooks beside it
//   bench_engine --once FILE              one open/set/save of FILE, for /usr/bin/time -v

#include "numfmt/TypedNumber.h"
#include "xlsx/Workbook.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// With `phases`, prints how long opening, walking and saving took.
long roundTrip(const std::string& path, bool phases = false)
{
    // Opening includes asking each sheet's used range once, so building the index is timed with
    // the open.
    auto start = std::chrono::steady_clock::now();
    auto book = xlsx::Workbook::open(path);
    for (std::size_t i = 0; i < book->worksheetCount(); ++i)
        (void)book->worksheet(i).usedRange();
    if (phases)
        std::printf("open and index: %.3f s\n", secondsSince(start));
    start = std::chrono::steady_clock::now();
    // A default NumberLocale decides which shown texts count as typed numbers.
    const numfmt::NumberLocale locale;
    long changed = 0;
    for (std::size_t i = 0; i < book->worksheetCount(); ++i) {
        auto& sheet = book->worksheet(i);
        if (const auto used = sheet.usedRange())
            sheet.forEachCell(*used, [&](int row, int column) {
                const std::string text = sheet.cellText(row, column);
                // Empty cells and texts that are not numbers in this locale are left alone; every
                // other cell gets its shown text written back as its value.
                if (!text.empty() && numfmt::isTypedNumber(text, locale)) {
                    sheet.setCellValue(row, column, text);
                    ++changed;
                }
            });
    }
    if (phases)
        std::printf("walk and set: %.3f s\n", secondsSince(start));
    start = std::chrono::steady_clock::now();
    book->save();
    if (phases)
        std::printf("save: %.3f s\n", secondsSince(start));
    // The count lets the benchmark report how many cells one round trip changed.
    return changed;
}

fs::path workbookFolder()
{
    // A fixed folder under the system temp folder, so generated workbooks are reused across runs.
    const fs::path folder = fs::temp_directory_path() / "quillmere-bench";
    fs::create_directories(folder);
    return folder;
}

fs::path workbook(long cells)
{
    const fs::path path = workbookFolder() / ("cells-" + std::to_string(cells) + ".xlsx");
    // Each size is generated only once. The generator is looked up beside this executable through
    // /proc/self/exe, which ties the lookup to Linux.
    if (!fs::exists(path)) {
        const fs::path generator = fs::read_symlink("/proc/self/exe").parent_path() / "make_workbooks";
        const std::string command
            = generator.string() + " " + workbookFolder().string() + " " + std::to_string(cells) + " >/dev/null";
        // A failed generation is only reported, and the path is returned anyway.
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "cannot generate %s\n", path.c_str());
    }
    return path;
}

void BM_OpenSetSave(benchmark::State& state)
{
    const fs::path source = workbook(state.range(0));
    const fs::path copy = workbookFolder() / "copy.xlsx";
    long changed = 0;
    for (auto _ : state) {
        // The copy is made with timing paused, so each timed round trip starts from the unchanged
        // source and only the round trip is measured.
        state.PauseTiming();
        fs::copy_file(source, copy, fs::copy_options::overwrite_existing);
        state.ResumeTiming();
        changed = roundTrip(copy.string());
    }
    // kIsRate divides by elapsed time: 100000 cells over 5 iterations in 2 s reports 250000
    // cells/s.
    state.counters["cells/s"] = benchmark::Counter(
        static_cast<double>(state.range(0)) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["changed"] = static_cast<double>(changed);
    state.counters["bytes_in"] = static_cast<double>(fs::file_size(source));
    // The size of the copy saved by the last iteration.
    state.counters["bytes_out"] = static_cast<double>(fs::file_size(copy));
}

// UseRealTime measures wall-clock time, so time spent reading and writing files is counted.
BENCHMARK(BM_OpenSetSave)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // --once bypasses the benchmark library, so an outside timer measures a single round trip of
    // the named file while its phase times are printed.
    if (argc == 3 && std::strcmp(argv[1], "--once") == 0) {
        try {
            std::printf("%ld cells changed\n", roundTrip(argv[2], true));
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", error.what());
            return 1;
        }
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

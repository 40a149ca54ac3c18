// Formatting doubles with the number-format engine: General and 0.00 are
// what most cells show; the mantissa pattern is what the rounding uses.
#include "numfmt/NumberFormat.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Typical cell values: whole numbers, money amounts, measurements, tiny and huge floats.
std::vector<double> sampleValues()
{
    // A fixed seed gives every run the same 4096 values, so timings from different runs compare
    // alike.
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> values;
    // The count is a power of two, so formatWith can wrap its index with a mask. Five kinds cycle
    // by i % 5, each filling about a fifth of the vector.
    for (int i = 0; i < 4096; ++i) {
        switch (i % 5) {
        case 0:
            values.push_back(static_cast<double>(rng() % 100000));
            break;
        case 1:
            // Whole cents divided by 100 give amounts with two decimals, from 0 up to 99999.99.
            values.push_back(static_cast<double>(rng() % 10000000) / 100.0);
            break;
        case 2:
            // This kind centres the unit draw on zero, giving values from -1000 to 1000, so
            // negatives are covered.
            values.push_back((unit(rng) - 0.5) * 2000.0);
            break;
        case 3:
            values.push_back(unit(rng) * 1e-5);
            break;
        default:
            values.push_back(unit(rng) * 1e13);
            break;
        }
    }
    return values;
}

void formatWith(benchmark::State& state, const char* code)
{
    // The code is parsed once, before the timed loop, so only format() is measured.
    const auto format = numfmt::NumberFormat::parse(code);
    const auto values = sampleValues();
    std::size_t i = 0;
    for (auto _ : state) {
        // Masking with 4095 wraps the index over exactly the 4096 samples; for example, i = 4096
        // reads values[0].
        std::string text = format.format(values[i++ & 4095]);
        benchmark::DoNotOptimize(text);
    }
    // Counting one item per iteration makes the report show formats per second.
    state.SetItemsProcessed(state.iterations());
}

void BM_General(benchmark::State& state) { formatWith(state, "General"); }
BENCHMARK(BM_General);

void BM_TwoDecimals(benchmark::State& state) { formatWith(state, "0.00"); }
BENCHMARK(BM_TwoDecimals);

void BM_Grouped(benchmark::State& state) { formatWith(state, "#,##0.00"); }
BENCHMARK(BM_Grouped);

void BM_Mantissa(benchmark::State& state) { formatWith(state, ".000E+000"); }
BENCHMARK(BM_Mantissa);

void BM_Date(benchmark::State& state) { formatWith(state, "m/d/yyyy h:mm"); }
BENCHMARK(BM_Date);

void BM_CacheLookup(benchmark::State& state)
{
    numfmt::FormatCache cache;
    const std::string codes[] = {"General", "0.00", "#,##0.00", "m/d/yyyy", "0.0%"};
    std::size_t i = 0;
    // The address of the returned reference is kept so the lookup cannot be dropped. From the
    // sixth iteration on, every code has been asked for before.
    for (auto _ : state)
        benchmark::DoNotOptimize(&cache.get(codes[i++ % 5]));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CacheLookup);

} // namespace

BENCHMARK_MAIN();

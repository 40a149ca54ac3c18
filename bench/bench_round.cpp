// RoundSignificant on typical cell texts through the embedded formatting service.
#include "host/embedded/EmbeddedHost.h"
#include "rounding/NumericText.h"
#include "rounding/RoundSignificant.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

const std::vector<std::string>& cellTexts()
{
    // This static is built on the first call and shared by both benchmarks. It mixes grouped,
    // negative, parenthesised, currency and exponent texts with plain ones.
    static const std::vector<std::string> texts{"12345.678", "0.0012345", "9.996",  "1,234.50", "-2.5",
                                                "3.14",      "1000000",   "0.1",    "42",       "1.23457E+12",
                                                "7.50",      "-0.000321", "123456", "(99.95)",  "$1,234.56"};
    return texts;
}

void BM_RoundSignificant(benchmark::State& state)
{
    quill::host::EmbeddedHost service;
    const auto& texts = cellTexts();
    // range(0) is the benchmark's Arg, so this runs once with 3 and once with 5 significant
    // digits.
    const double digits = static_cast<double>(state.range(0));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(quill::RoundSignificant(service, texts[i], digits));
        // The index goes back to 0 after the fifteenth text, so each text is rounded equally
        // often.
        if (++i == texts.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RoundSignificant)->Arg(3)->Arg(5);

// The numeric test alone, which the walks run on every non-empty cell.
void BM_IsNumeric(benchmark::State& state)
{
    const numfmt::NumberLocale locale;
    const auto& texts = cellTexts();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(quill::IsNumeric(texts[i], locale));
        if (++i == texts.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IsNumeric);

} // namespace

BENCHMARK_MAIN();

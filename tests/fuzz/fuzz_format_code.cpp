// Any byte string as a format code: parsing either succeeds or throws
// FormatError, and formatting numbers and text with a parsed code never
// crashes, misbehaves or runs away.
#include "numfmt/NumberFormat.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string_view>

// Only inputs that parse go on to be formatted, with a fixed set of numbers in both date systems.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Longer inputs are skipped to keep each run short.
    if (size > 4096)
        return 0;
    const std::string_view code(reinterpret_cast<const char*>(data), size);
    numfmt::NumberFormat format;
    try {
        // A FormatError ends the run as a normal outcome; any other exception escapes and the
        // fuzzer reports it.
        format = numfmt::NumberFormat::parse(code);
    } catch (const numfmt::FormatError&) {
        return 0;
    }
    // Static, so the locale is built once and used by pointer in the 1904 pass.
    static const numfmt::NumberLocale german{",", ".", "\xE2\x82\xAC"};
    // Edge values: signed zero, halves for rounding, a fraction just under a whole number,
    // magnitudes at both extremes including the smallest subnormal, an inexact sum, NaN and
    // infinity.
    static constexpr double kValues[] = {0,
                                         -0.0,
                                         1,
                                         -1.5,
                                         0.5,
                                         2.5,
                                         1234.5678,
                                         -44197.75,
                                         44197.999999,
                                         60,
                                         1e-300,
                                         -1e300,
                                         9.99999999999999e307,
                                         5e-324,
                                         123456789012345678.0,
                                         0.1 + 0.2,
                                         std::numeric_limits<double>::quiet_NaN(),
                                         std::numeric_limits<double>::infinity()};
    numfmt::FormatOptions options;
    for (const auto system : {numfmt::DateSystem::Date1900, numfmt::DateSystem::Date1904}) {
        options.dateSystem = system;
        // The 1900 pass runs with a null locale and the 1904 pass with the static one, so both
        // paths are exercised.
        options.locale = system == numfmt::DateSystem::Date1904 ? &german : nullptr;
        for (const double v : kValues) {
            const std::string out = format.format(v, options);
            // Output over 100000 characters counts as a runaway, and the abort makes the fuzzer
            // record it as a crash.
            if (out.size() > 100000)
                std::abort();
        }
        (void)format.formatText("text", options);
    }
    (void)format.isDateTime();
    return 0;
}

#include "rounding/RoundSignificant.h"

#include "numfmt/TypedNumber.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace quill {

namespace {

// The longest number format a spreadsheet accepts; it also keeps an absurd
// digit count from building a pattern of gigabytes.
constexpr std::size_t kMaxPatternLength = 255;

std::string numberText(double value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Banker's rounding, independent of the floating-point environment.
double roundHalfToEven(double x)
{
    const double rounded = std::round(x); // halves away from zero
    if (std::fabs(x - std::trunc(x)) == 0.5)
        return 2.0 * std::round(x / 2.0);
    return rounded;
}

template <typename Integer>
std::optional<Integer> toInteger(double x)
{
    const double rounded = roundHalfToEven(x);
    if (!(rounded >= std::numeric_limits<Integer>::min() && rounded <= std::numeric_limits<Integer>::max()))
        return std::nullopt;
    return static_cast<Integer>(rounded);
}

std::string zeros(std::string prefix, std::size_t count, const char* suffix)
{
    prefix.append(count, '0');
    prefix.append(suffix);
    return prefix;
}

// The mantissa pattern of `digits`, kept per thread: a walk asks for the same one for every cell.
const std::string& mantissaPatternOf(std::int32_t digits)
{
    thread_local std::int32_t t_digits = -1;
    thread_local std::string t_pattern;
    if (digits != t_digits) {
        t_pattern = zeros(".", static_cast<std::size_t>(digits), "E+000");
        t_digits = digits;
    }
    return t_pattern;
}

// The decimal pattern of d decimals, kept per thread for the usual counts.
const std::string& decimalPatternOf(std::int16_t decimals)
{
    static const std::string whole = "0";
    constexpr std::int16_t kKept = 32;
    thread_local std::array<std::string, kKept> t_kept;
    thread_local std::string t_other;
    if (decimals <= 0)
        return whole;
    std::string& pattern = decimals < kKept ? t_kept[static_cast<std::size_t>(decimals)] : t_other;
    if (pattern.empty() || decimals >= kKept)
        pattern = zeros("0.", static_cast<std::size_t>(decimals), "");
    return pattern;
}

} // namespace

std::string RoundSignificant(host::SpreadsheetHost& service, const std::string& value, double digits,
                             std::optional<double> number, double* rounded)
{
    const numfmt::NumberLocale& locale = service.numberLocale();
    const bool readHere = !number;
    if (readHere) {
        number = numfmt::parseTypedNumber(value, locale);
        if (!number)
            throw RoundingError("\"" + value + "\" is not a number, so it cannot be rounded.");
    }
    if (std::isnan(digits))
        throw RoundingError("The number of significant digits must be a number.");
    if (digits < 1)
        throw RoundingError("The number of significant digits must be at least 1 (got " + numberText(digits) + ").");
    const std::optional<std::int32_t> k = toInteger<std::int32_t>(digits);
    if (!k || static_cast<std::size_t>(*k) > kMaxPatternLength - 6)
        throw RoundingError("Cannot round to " + numberText(digits) + " significant digits: at most "
                            + std::to_string(kMaxPatternLength - 6) + " fit in a number format.");

    // The mantissa pattern rounds: .000E+000 for three digits. The number it shows
    // comes from the host when it can tell without the text.
    const std::string& mantissaPattern = mantissaPatternOf(*k);
    std::string t1;
    const auto mantissaText = [&]() -> const std::string& {
        if (t1.empty())
            t1 = readHere ? service.text(value, mantissaPattern) : service.text(*number, mantissaPattern);
        return t1;
    };
    std::optional<double> r = readHere ? std::nullopt : service.shownNumber(*number, mantissaPattern);
    if (!r) {
        r = numfmt::parseTypedNumber(mantissaText(), locale);
        if (!r)
            throw RoundingError("The formatted number \"" + t1 + "\" cannot be read back as a number.");
    }

    // The exponent comes from r, so that a carry of the rounding (9.996 to 10.0) counts.
    double e = 0;
    if (*number != 0) {
        e = std::floor(std::log(std::fabs(*r)) / std::log(10.0));
        if (!toInteger<std::int16_t>(e))
            throw RoundingError("Cannot find the decimal exponent of \"" + mantissaText() + "\".");
    }
    const std::optional<std::int16_t> d = toInteger<std::int16_t>(digits - (e + 1));
    if (!d)
        throw RoundingError("Cannot show " + numberText(*r) + " with " + numberText(digits)
                            + " significant digits: too many decimals.");
    if (*d > 0 && static_cast<std::size_t>(*d) + 2 > kMaxPatternLength)
        throw RoundingError("Cannot show " + numberText(*r) + " with " + numberText(digits)
                            + " significant digits without an exponent: it needs " + std::to_string(*d)
                            + " decimals, more than a number format can hold.");

    // The decimal pattern lays the rounded number out: 0, or 0. and d zeros.
    const std::string& decimalPattern = decimalPatternOf(*d);
    if (rounded)
        *rounded = *r;
    return service.text(*r, decimalPattern);
}

} // namespace quill

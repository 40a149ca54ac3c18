#include "numfmt/internal/FormatPlain.h"

#include "numfmt/internal/FormatDecimal.h"
#include "numfmt/internal/FormatGeneral.h"
#include "numfmt/internal/TypedDigits.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace numfmt {

namespace {

// Longer runs of zeros go the general way; no code in use comes near it.
constexpr int kMaxPlaces = 30;

int zerosFrom(std::string_view code, std::size_t from)
{
    std::size_t i = from;
    while (i < code.size() && code[i] == '0')
        ++i;
    return static_cast<int>(i - from);
}

// The digits of q (no leading zeros; empty for 0), written into `buffer`.
std::string_view digitsOf(std::uint64_t q, char (&buffer)[24])
{
    if (q == 0)
        return {};
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, q);
    return {buffer, static_cast<std::size_t>(result.ptr - buffer)};
}

// A value rounded to `places` decimals: the minus sign only on a number that
// does not show as zero, at least one integer digit, the decimals padded with zeros.
PlainDecimal renderDecimals(std::string& out, double value, int places, const NumberLocale& locale)
{
    const decimal::Scaled s = decimal::roundPlaces(std::fabs(value), places);
    const PlainDecimal shown{s.q, s.k};
    char buffer[24];
    const std::string_view digits = digitsOf(s.q, buffer);
    if (value < 0 && !digits.empty())
        out += '-';
    if (digits.empty()) {
        out += '0';
    } else if (s.k >= 0) {
        out += digits;
        out.append(static_cast<std::size_t>(s.k), '0');
    } else {
        // q × 10^k with -places <= k < 0: the digits before the point, if any, then
        // the decimals (zeros up to the first digit, the digits, zeros to `places`).
        const int before = static_cast<int>(digits.size()) + s.k;
        if (before > 0)
            out += digits.substr(0, static_cast<std::size_t>(before));
        else
            out += '0';
        out += locale.decimal;
        const int leadingZeros = before < 0 ? -before : 0;
        out.append(static_cast<std::size_t>(leadingZeros), '0');
        const std::string_view after = digits.substr(static_cast<std::size_t>(before > 0 ? before : 0));
        out += after;
        out.append(static_cast<std::size_t>(places - leadingZeros - static_cast<int>(after.size())), '0');
        return shown;
    }
    if (places > 0) {
        out += locale.decimal;
        out.append(static_cast<std::size_t>(places), '0');
    }
    return shown;
}

// ".ddd" and "E", the exponent's sign and at least three digits: 0.1 <= mantissa < 1.
PlainDecimal renderMantissa(std::string& out, double value, int places, const NumberLocale& locale)
{
    const decimal::Significand s = decimal::roundSignificand(std::fabs(value), places, 0, false);
    // No minus on a number shown as zero (q is never 0 for a nonzero value: the
    // smallest one rounds up to a mantissa of .5, not down to zero).
    if (value < 0 && s.q != 0)
        out += '-';
    out += locale.decimal;
    char buffer[24];
    const std::string_view digits = digitsOf(s.q, buffer);
    // A mantissa of 0.1 or more fills all -k of its places with digits (k = -places,
    // or -15 for 15 places and more); zeros follow up to `places`.
    out += digits;
    out.append(static_cast<std::size_t>(places - static_cast<int>(digits.size())), '0');
    out += 'E';
    out += s.exp < 0 ? '-' : '+';
    decimal::appendInt(out, s.exp < 0 ? -s.exp : s.exp, 3);
    return {s.q, static_cast<long>(s.k) + s.exp};
}

} // namespace

PlainLayout plainLayoutOf(std::string_view code)
{
    if (code == "General")
        return {PlainKind::General, 0};
    if (code == "0")
        return {PlainKind::Decimals, 0};
    if (code.size() >= 3 && code[0] == '0' && code[1] == '.') {
        const int zeros = zerosFrom(code, 2);
        if (zeros <= kMaxPlaces && static_cast<std::size_t>(zeros) + 2 == code.size())
            return {PlainKind::Decimals, zeros};
        return {};
    }
    if (code.size() >= 7 && code[0] == '.') {
        const int zeros = zerosFrom(code, 1);
        if (zeros >= 1 && zeros <= kMaxPlaces && code.substr(1 + static_cast<std::size_t>(zeros)) == "E+000")
            return {PlainKind::Mantissa, zeros};
    }
    return {};
}

PlainDecimal renderPlain(std::string& out, double value, const PlainLayout& layout, const NumberLocale& locale)
{
    switch (layout.kind) {
    case PlainKind::Decimals:
        return renderDecimals(out, value, layout.places, locale);
    case PlainKind::Mantissa:
        return renderMantissa(out, value, layout.places, locale);
    case PlainKind::General: {
        const GeneralForm form = generalFormOf(value);
        if (value < 0 && form.q != 0)
            out += '-';
        appendGeneral(out, form, locale.decimal);
        return {form.q, form.k};
    }
    case PlainKind::None:
        break;
    }
    return {};
}

PlainDecimal plainDecimalOf(double value, const PlainLayout& layout)
{
    switch (layout.kind) {
    case PlainKind::Decimals: {
        const decimal::Scaled s = decimal::roundPlaces(std::fabs(value), layout.places);
        return {s.q, s.k};
    }
    case PlainKind::Mantissa: {
        const decimal::Significand s = decimal::roundSignificand(std::fabs(value), layout.places, 0, false);
        return {s.q, static_cast<long>(s.k) + s.exp};
    }
    case PlainKind::General: {
        const GeneralForm form = generalFormOf(value);
        return {form.q, form.k};
    }
    case PlainKind::None:
        break;
    }
    return {};
}

std::optional<double> plainShownNumber(const PlainDecimal& shown, bool negative, const NumberLocale& locale)
{
    // The text is read with this separator; one that a number could hold, or one
    // of several characters, is left to the text.
    if (locale.decimal.size() != 1)
        return std::nullopt;
    const char point = locale.decimal[0];
    if ((point >= '0' && point <= '9') || point == '-' || point == '+' || point == 'E' || point == 'e')
        return std::nullopt;
    return typedDecimal(shown.q, shown.k, negative);
}

} // namespace numfmt

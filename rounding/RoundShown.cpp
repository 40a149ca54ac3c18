#include "rounding/RoundShown.h"

#include "numfmt/TypedNumber.h"
#include "rounding/RoundSignificant.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <utility>

namespace quill {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// How many digits follow the decimal separator of a numeric text.
int decimalsOf(std::string_view text, const numfmt::NumberLocale& locale)
{
    const std::size_t point = locale.decimal.empty() ? std::string_view::npos : text.find(locale.decimal);
    if (point == std::string_view::npos)
        return 0;
    int decimals = 0;
    for (std::size_t i = point + locale.decimal.size(); i < text.size() && isDigit(text[i]); ++i)
        ++decimals;
    return decimals;
}

// The exponent written after the digits of a numeric text (5 for "1.23E+05"), 0 without one.
int exponentOf(std::string_view text)
{
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        if ((text[i] != 'E' && text[i] != 'e') || !isDigit(text[i - 1]))
            continue;
        std::size_t j = i + 1;
        const bool negative = text[j] == '-';
        if (text[j] == '+' || text[j] == '-')
            ++j;
        int exponent = 0;
        for (; j < text.size() && isDigit(text[j]) && exponent < 10000; ++j)
            exponent = exponent * 10 + (text[j] - '0');
        return negative ? -exponent : exponent;
    }
    return 0;
}

// 10^exponent as std::pow gives it; the usual exponents come from a table made
// with it once, as this runs for every cell a walk rounds.
double powerOfTen(int exponent)
{
    constexpr int kTabled = 64;
    static const std::array<double, 2 * kTabled + 1> table = [] {
        std::array<double, 2 * kTabled + 1> powers{};
        for (int i = -kTabled; i <= kTabled; ++i)
            powers[static_cast<std::size_t>(i + kTabled)] = std::pow(10.0, i);
        return powers;
    }();
    if (exponent < -kTabled || exponent > kTabled)
        return std::pow(10.0, exponent);
    return table[static_cast<std::size_t>(exponent + kTabled)];
}

// The place value of the last digit a numeric text shows: 0.1 for "1234.6", 1
// for "1,235", 1000 for "1.23E+05".
double lastDigitPlace(std::string_view text, const numfmt::NumberLocale& locale)
{
    return powerOfTen(exponentOf(text) - decimalsOf(text, locale));
}

// Does `back`, a shown number taken back to the value's scale and sign, stand
// for `value`? It may differ by half of the shown last place, and by the
// rounding of the value on 15 significant digits before it is shown.
bool standsFor(double back, double value, double place)
{
    return std::fabs(back - value) <= 0.5 * place * (1 + 1e-9) + 1e-14 * std::fabs(value);
}

std::string decimalPattern(int decimals)
{
    return decimals <= 0 ? std::string("0") : "0." + std::string(static_cast<std::size_t>(decimals), '0');
}

} // namespace

std::optional<CellRounding> RoundShown(host::SpreadsheetHost& service, const numfmt::ShownValue& cell, double digits)
{
    const numfmt::DisplayMeaning& meaning = cell.meaning;
    if (meaning.dateTime || meaning.literalDigits)
        return std::nullopt;
    const numfmt::NumberLocale& locale = service.numberLocale();
    // Cells show in the host's locale: what their formatter says the text reads as is what it reads as here.
    const std::optional<double> shown
        = cell.shownNumber ? cell.shownNumber : numfmt::parseTypedNumber(cell.text, locale);
    if (!shown)
        return std::nullopt;

    // From the display's scale and sign to the value's.
    const double factor = meaning.thousandsScale == 0 && meaning.percentScale == 0
        ? 1.0
        : std::pow(1000.0, meaning.thousandsScale) / std::pow(100.0, meaning.percentScale);
    const double sign = meaning.signDropped ? -1 : 1;
    if (cell.number && !standsFor(sign * *shown * factor, *cell.number, lastDigitPlace(cell.text, locale) * factor))
        return std::nullopt;

    CellRounding result;
    result.shown = *shown;
    result.text = RoundSignificant(service, cell.text, digits, shown, &result.rounded);
    if (factor == 1 && sign == 1)
        return result;
    // The rounded number in the value's scale, laid out with the decimals that
    // scale still needs (1234.6 rounded to "1230" and scaled back: "1230000000").
    const double value = result.rounded == 0 ? 0.0 : sign * result.rounded * factor;
    if (!std::isfinite(value))
        return std::nullopt;
    const int decimals = decimalsOf(result.text, locale) - 3 * meaning.thousandsScale + 2 * meaning.percentScale;
    result.text = service.text(value, decimalPattern(decimals));
    return result;
}

std::optional<CellRounding> RoundShown(host::SpreadsheetHost& service, std::string_view formatCode,
                                       std::optional<double> value, std::string shown, double digits)
{
    numfmt::ShownValue cell{std::move(shown), value, {}, {}};
    if (value) {
        try {
            cell.meaning = numfmt::NumberFormat::parse(formatCode).meaningFor(*value);
        } catch (const numfmt::FormatError&) {
            // Unknown to numfmt: the comparison with the value alone decides.
        }
    }
    return RoundShown(service, cell, digits);
}

} // namespace quill

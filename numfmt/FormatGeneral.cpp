/*
 * Chooses how a number is shown in General format, aiming at a plain text of at most eleven
 * characters. generalFormOf picks a layout (zero, plain q·10^k, or six-digit scientific), and
 * appendGeneral writes it with the given decimal separator. Only the magnitude is used, so no sign
 * is ever written here.
 */
#include "numfmt/internal/FormatGeneral.h"

#include "numfmt/internal/FormatDecimal.h"

#include <charconv>
#include <cmath>

namespace numfmt {

namespace {

using namespace numfmt::decimal;

void appendPlain(std::string& out, std::uint64_t q, int k, std::string_view dec)
{
    std::string intDigits;
    std::string fracDigits;
    decToText(q, k, intDigits, fracDigits);
    // An empty integer part still prints a leading 0, so one half is written 0.5, not .5.
    if (intDigits.empty())
        out += '0';
    else
        out += intDigits;
    if (!fracDigits.empty()) {
        out += dec;
        out += fracDigits;
    }
}

GeneralForm plain(std::uint64_t q, int k) { return {GeneralForm::Layout::Plain, q, k}; }

GeneralForm rounded(double v, int places)
{
    const Scaled s = roundPlaces(v, places);
    return plain(s.q, s.k);
}

// d.ddddd, at most six significant digits
GeneralForm scientific(const Dec15& d)
{
    std::uint64_t q = roundDigits(d.digits, 6);
    int exp = d.exponent;
    // When rounding carries to seven digits, dividing by ten keeps six and moves the exponent up
    // one. k is stored as exp - 5, so q·10^k is the value.
    if (q >= 1000000) {
        q /= 10;
        ++exp;
    }
    return {GeneralForm::Layout::Scientific, q, exp - 5};
}

// d.ddddd without its trailing zeros, then E±XX
void appendScientific(std::string& out, std::uint64_t q, int exp, std::string_view dec)
{
    char digits[8] = {};
    std::to_chars(digits, digits + sizeof digits, q);
    int end = 6;
    // Six digits are written, and trailing zeros are trimmed from those six: q 120000 with
    // exponent 3 gives 1.2E+03.
    while (end > 1 && digits[end - 1] == '0')
        --end;
    out += digits[0];
    if (end > 1) {
        out += dec;
        out.append(digits + 1, static_cast<std::size_t>(end - 1));
    }
    out += exp < 0 ? "E-" : "E+";
    const int x = exp < 0 ? -exp : exp;
    if (x < 10)
        out += '0';
    char buf[8];
    const auto res = std::to_chars(buf, buf + sizeof buf, x);
    out.append(buf, res.ptr);
}

} // namespace

GeneralForm generalFormOf(double value)
{
    const double v = std::fabs(value);
    // Zero and NaN both fail v > 0 and get the zero layout.
    if (!(v > 0))
        return {};
    if (v < 1e11 && v == std::floor(v))
        return plain(static_cast<std::uint64_t>(v), 0);
    const Dec15 d = toDec15(v);
    const int exp = d.exponent;
    // the plain width of the 15-digit form
    int len = 15;
    while (len > 1 && (d.digits / pow10u(15 - len)) % 10 == 0)
        --len;
    // total is the plain width. It is the integer digits plus a point and the fraction, or else 0.
    // plus the leading zeros and the digits. For example, 0.00123 has exp -3, len 3 and total 7.
    int total = 0;
    if (exp >= 0)
        total = (exp + 1) + (len > exp + 1 ? 1 + len - (exp + 1) : 0);
    else
        total = 2 + (-exp - 1) + len;

    // From 1e-4 up to below 1, "0." and nine decimals make at most eleven characters.
    if (exp >= -4 && exp <= -1)
        return rounded(v, 9);
    if (exp == 10) {
        const Scaled s = roundPlaces(v, 0);
        if (s.k == 0 && s.q < 100000000000ULL)
            return plain(s.q, s.k);
        return {GeneralForm::Layout::Scientific, 100000, 6}; // 1E+11
    }
    if (exp >= -9 && exp <= 9) {
        if (total <= 11)
            return plain(d.digits, exp - 14);
        if (exp == 9)
            return rounded(v, 0);
        // exp + 1 integer digits, a point and 9 - exp decimals come to eleven characters. At exp
        // 9, the ten integer digits leave no room for a fraction, so the value is rounded to a
        // whole number.
        if (exp >= 0)
            return rounded(v, 9 - exp);
        return scientific(d);
    }
    if (total >= 12)
        return scientific(d);
    return plain(d.digits, exp - 14);
}

void appendGeneral(std::string& out, double value, std::string_view dec)
{
    appendGeneral(out, generalFormOf(value), dec);
}

void appendGeneral(std::string& out, const GeneralForm& form, std::string_view dec)
{
    switch (form.layout) {
    case GeneralForm::Layout::Zero:
        out += '0';
        break;
    case GeneralForm::Layout::Plain:
        if (form.k == 0) {
            // whole numbers, the usual General cell: no split into digit strings
            char buf[24];
            const auto res = std::to_chars(buf, buf + sizeof buf, form.q);
            out.append(buf, res.ptr);
        } else {
            appendPlain(out, form.q, form.k, dec);
        }
        break;
    case GeneralForm::Layout::Scientific:
        // Adding 5 back gives the exponent of the leading digit.
        appendScientific(out, form.q, form.k + 5, dec);
        break;
    }
}

} // namespace numfmt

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
    if (intDigits.empty())
        out += '0';
    else
        out += intDigits;
    if (!fracDigits.empty()) {
        out += dec;
        out += fracDigits;
    }
}

void appendRounded(std::string& out, double v, int places, std::string_view dec)
{
    const Scaled s = roundPlaces(v, places);
    appendPlain(out, s.q, s.k, dec);
}

// d.ddddd, at most six significant digits, then E±XX
void appendScientific(std::string& out, const Dec15& d, std::string_view dec)
{
    std::uint64_t q = roundDigits(d.digits, 6);
    int exp = d.exponent;
    if (q >= 1000000) {
        q /= 10;
        ++exp;
    }
    char digits[8] = {};
    std::to_chars(digits, digits + sizeof digits, q);
    int end = 6;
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

void appendGeneral(std::string& out, double value, std::string_view dec)
{
    const double v = std::fabs(value);
    if (!(v > 0)) {
        out += '0';
        return;
    }
    if (v < 1e11 && v == std::floor(v)) {
        char buf[24];
        const auto res = std::to_chars(buf, buf + sizeof buf, static_cast<std::uint64_t>(v));
        out.append(buf, res.ptr);
        return;
    }
    const Dec15 d = toDec15(v);
    const int exp = d.exponent;
    // the plain width of the 15-digit form
    int len = 15;
    while (len > 1 && (d.digits / pow10u(15 - len)) % 10 == 0)
        --len;
    int total = 0;
    if (exp >= 0)
        total = (exp + 1) + (len > exp + 1 ? 1 + len - (exp + 1) : 0);
    else
        total = 2 + (-exp - 1) + len;

    if (exp >= -4 && exp <= -1) {
        appendRounded(out, v, 9, dec);
    } else if (exp == 10) {
        const Scaled s = roundPlaces(v, 0);
        if (s.k == 0 && s.q < 100000000000ULL)
            appendPlain(out, s.q, s.k, dec);
        else
            out += "1E+11";
    } else if (exp >= -9 && exp <= 9) {
        if (total <= 11)
            appendPlain(out, d.digits, exp - 14, dec);
        else if (exp == 9)
            appendRounded(out, v, 0, dec);
        else if (exp >= 0)
            appendRounded(out, v, 9 - exp, dec);
        else
            appendScientific(out, d, dec);
    } else if (total >= 12) {
        appendScientific(out, d, dec);
    } else {
        appendPlain(out, d.digits, exp - 14, dec);
    }
}

} // namespace numfmt

#pragma once

// Decimal arithmetic on a double's 15 significant digits, the precision at
// which the spreadsheet shows and rounds numbers. Plain C++, no Qt.

#include <charconv>
#include <cstdint>
#include <string>

namespace numfmt::decimal {

// digits × 10^(exponent − 14); digits has exactly 15 decimal digits.
struct Dec15 {
    std::uint64_t digits = 0;
    int exponent = 0;
};

// A rounded decimal q × 10^k.
struct Scaled {
    std::uint64_t q = 0;
    int k = 0;
};

// A rounded significand q × 10^k of a value q × 10^k × 10^exp.
struct Significand {
    std::uint64_t q = 0;
    int k = 0;
    int exp = 0;
};

std::uint64_t pow10u(int n); // 0 <= n <= 19

// 10^0 .. 10^22, the powers of ten a double holds exactly.
inline constexpr double kPow10d[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                     1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The 15 significant digits of a positive finite number.
Dec15 toDec15(double positive);

// Rounds a 15-digit integer to `keep` leading digits, a tie going away from zero.
std::uint64_t roundDigits(std::uint64_t digits, int keep);

// Rounds to `places` decimals (may be negative) after rounding to 15 digits.
Scaled roundPlaces(double nonNegative, int places);

// Splits for scientific notation and rounds the significand to `places`
// decimals; intMax > 1 makes the exponent a multiple of it; without integer
// digits the significand lies in [0.1, 1).
Significand roundSignificand(double nonNegative, int places, int intMax, bool hasInt);

// Integer digits (empty below 1) and fraction digits (no trailing zeros).
void decToText(std::uint64_t q, int k, std::string& intDigits, std::string& fracDigits);

// Appends v in decimal, its digits zero-padded to `minWidth` (a sign goes before the padding).
inline void appendInt(std::string& out, long long v, int minWidth = 0)
{
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, v < 0 ? -v : v);
    const int len = static_cast<int>(res.ptr - buf);
    if (v < 0)
        out += '-';
    for (int i = len; i < minWidth; ++i)
        out += '0';
    out.append(buf, res.ptr);
}

// The nearest double to q × 10^k.
double fromDec(std::uint64_t q, int k);

// Rounds to `places` decimals the way the spreadsheet does, as a double.
double round15(double value, int places);

} // namespace numfmt::decimal

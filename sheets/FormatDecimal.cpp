/*
 * Does decimal rounding of positive doubles through a 15-significant-digit integer form. toDec15
 * turns a double into a 15-digit integer significand and the decimal exponent of its first digit,
 * and roundDigits rounds that significand half up to a number of leading digits. roundPlaces and
 * roundSignificand build on both, for fixed decimals and for exponent layouts, and give a scaled
 * integer q·10^k. decToText spells q·10^k as integer and fraction digit strings, fromDec turns it
 * back into a double, and round15 chains roundPlaces and fromDec for signed values.
 */
#include "sheets/FormatDecimal.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace sheets::decimal {

namespace {

// Powers of ten from 10^0 to 10^19, the largest that fits in an unsigned 64-bit integer; every
// index into it must stay within 0..19.
constexpr std::uint64_t kPow10[] = {1ULL,
                                    10ULL,
                                    100ULL,
                                    1000ULL,
                                    10000ULL,
                                    100000ULL,
                                    1000000ULL,
                                    10000000ULL,
                                    100000000ULL,
                                    1000000000ULL,
                                    10000000000ULL,
                                    100000000000ULL,
                                    1000000000000ULL,
                                    10000000000000ULL,
                                    100000000000000ULL,
                                    1000000000000000ULL,
                                    10000000000000000ULL,
                                    100000000000000000ULL,
                                    1000000000000000000ULL,
                                    10000000000000000000ULL};

// Bounds of a 15-digit significand: kMin15 is 1 followed by 14 zeros and is what a significand
// becomes after a rounding carry; a value at or above kOver15 has a 16th digit.
constexpr std::uint64_t kMin15 = 100000000000000ULL;  // 10^14
constexpr std::uint64_t kOver15 = 1000000000000000ULL; // 10^15

// Decimal digits in v, from 1 (also for 0) up to 20; for 999 the loop stops at n 3 because 999 <
// kPow10[3].
int digitCount(std::uint64_t v)
{
    int n = 1;
    while (n < 20 && v >= kPow10[n])
        ++n;
    return n;
}

} // namespace

std::uint64_t pow10u(int n)
{
    // Clamps n into 0..19 first, so a negative n gives 1 and an n above 19 gives 10^19.
    return kPow10[n < 0 ? 0 : (n > 19 ? 19 : n)];
}

// Callers pass only positive finite values, since the first character of the text is read as a
// digit; 12345.678 becomes digits 123456780000000 with exponent 4.
Dec15 toDec15(double a)
{
    // Whole numbers below 10^15 are exact: skip the conversion to text.
    if (a < 1e15 && a >= 1.0 && a == std::floor(a)) {
        const auto v = static_cast<std::uint64_t>(a);
        const int n = digitCount(v);
        // 12345 has 5 digits, so it is scaled by 10^10 to 123450000000000 with exponent 4.
        return {v * kPow10[15 - n], n - 1};
    }
    // Precision 14 in scientific form writes one digit, the point and 14 more digits, 15
    // significant digits in all, e.g. "1.23456780000000e+04"; 2.2250738585072014e-308 is the
    // smallest normal double.
    char buf[40];
    // Subnormal numbers keep only their shortest form's digits.
    const auto res = a < 2.2250738585072014e-308 ? std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific)
                                                 : std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, 14);
    Dec15 d;
    const char* p = buf;
    std::uint64_t v = static_cast<std::uint64_t>(*p++ - '0');
    if (p < res.ptr && *p == '.')
        ++p;
    while (p < res.ptr && *p != 'e')
        v = v * 10 + static_cast<std::uint64_t>(*p++ - '0');
    int e = 0;
    // In scientific form to_chars always writes a sign after 'e', which the second ++p steps over.
    if (p < res.ptr && *p == 'e') {
        ++p;
        const bool neg = *p == '-';
        ++p;
        while (p < res.ptr)
            e = e * 10 + (*p++ - '0');
        if (neg)
            e = -e;
    }
    // Counts the digits written (the first one and those after the point), then scales v by ten up
    // or down until exactly 15 remain.
    int count = 1;
    for (const char* q = buf + 2; q < res.ptr && *q != 'e'; ++q)
        ++count;
    while (count < 15) {
        v *= 10;
        ++count;
    }
    while (count > 15) {
        v /= 10;
        --count;
    }
    d.digits = v;
    d.exponent = e;
    if (d.digits >= kOver15) {
        d.digits /= 10;
        ++d.exponent;
    }
    return d;
}

// Rounds half up to the first `keep` digits and returns only those: with keep 3, 314159265358979
// gives 314 and 999600000000000 gives 1000, one digit more than kept. A keep of 0 gives 1 once the
// significand is at least half of 10^15.
std::uint64_t roundDigits(std::uint64_t digits, int keep)
{
    if (keep >= 15)
        return digits;
    if (keep < 0)
        return 0;
    const std::uint64_t u = kPow10[15 - keep];
    const std::uint64_t q = digits / u;
    return ((digits - q * u) * 2 >= u) ? q + 1 : q;
}

// Returns the value rounded to `places` decimals as q·10^k: 3.14159265358979 with 2 places has
// exponent 0 and keep 3, giving {314, -2}; 1234 with places -2 has keep 2, giving {12, 2}. Zero,
// negative and NaN give {0, 0}.
Scaled roundPlaces(double a, int places)
{
    if (!(a > 0))
        return {0, 0};
    if (places >= 0 && a < 1e15 && a == std::floor(a))
        return {static_cast<std::uint64_t>(a), 0};
    const Dec15 d = toDec15(a);
    const int keep = d.exponent + 1 + places;
    // With 15 or more digits kept nothing is rounded, and the significand comes back with the
    // exponent of its last digit.
    if (keep >= 15)
        return {d.digits, d.exponent - 14};
    return {roundDigits(d.digits, keep), -places};
}

// Picks the shown exponent, rounds the scaled value to `places` decimals and returns q, k =
// -places and that exponent; without an integer digit the exponent is one higher, so the value
// reads 0.xxx.
Significand roundSignificand(double a, int places, int intMax, bool hasInt)
{
    if (!(a > 0))
        return {0, 0, 0};
    Dec15 d = toDec15(a);
    for (;;) {
        int exp = d.exponent;
        if (intMax > 1) {
            // floor division: engineering notation keeps exponents at multiples of intMax
            exp = d.exponent >= 0 ? d.exponent / intMax * intMax
                                  : -((-d.exponent + intMax - 1) / intMax) * intMax;
        }
        if (!hasInt)
            ++exp;
        // For 9.996 with places 2 and intMax 1, keep is 3 and q rounds to 1000 = 10^3, so the loop
        // retries with the significand 1.00 and exponent 1 and ends with q 100, k -2, exponent 1.
        const int keep = d.exponent - exp + 1 + places;
        if (keep >= 15)
            return {d.digits, d.exponent - 14 - exp, exp};
        const std::uint64_t q = roundDigits(d.digits, keep);
        if (keep < 0 || keep > 19 || q < kPow10[keep])
            return {q, -places, exp};
        // the rounding carried into a new digit (9.99 → 10.0): move the exponent
        d.digits = kMin15;
        ++d.exponent;
    }
}

// The fraction loses its trailing zeros, and for q 0 both strings stay empty: 314 with k -2 gives
// "3" and "14", 5 with k -3 gives "" and "005", 1200 with k -2 gives "12" and "", and 12 with k 3
// gives "12000".
void decToText(std::uint64_t q, int k, std::string& intDigits, std::string& fracDigits)
{
    intDigits.clear();
    fracDigits.clear();
    if (!q)
        return;
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, q);
    const int len = static_cast<int>(res.ptr - buf);
    if (k >= 0) {
        intDigits.assign(buf, static_cast<std::size_t>(len));
        intDigits.append(static_cast<std::size_t>(k), '0');
        return;
    }
    const int p = len + k; // digits before the decimal point
    int end = len;
    while (end > 0 && buf[end - 1] == '0')
        --end;
    if (p > 0)
        intDigits.assign(buf, static_cast<std::size_t>(p));
    if (end > p) {
        if (p < 0)
            fracDigits.assign(static_cast<std::size_t>(-p), '0');
        const int from = p > 0 ? p : 0;
        fracDigits.append(buf + from, static_cast<std::size_t>(end - from));
    }
}

// Up to ±22 a single multiplication or division by a power of ten, exact in a double, gives the
// result; beyond that, the text "qek" is parsed, so from_chars does the rounding.
double fromDec(std::uint64_t q, int k)
{
    if (k >= 0 && k <= 22)
        return static_cast<double>(q) * std::pow(10.0, k);
    if (k < 0 && k >= -22)
        return static_cast<double>(q) / std::pow(10.0, -k);
    char buf[48];
    auto res = std::to_chars(buf, buf + 30, q);
    *res.ptr++ = 'e';
    res = std::to_chars(res.ptr, buf + sizeof buf, k);
    double out = 0;
    std::from_chars(buf, res.ptr, out);
    return out;
}

double round15(double value, int places)
{
    // A negative value is rounded as its magnitude and negated back; zero, NaN and infinities pass
    // through unchanged.
    if (value < 0)
        return -round15(-value, places);
    if (!(value > 0) || !std::isfinite(value))
        return value;
    const Scaled s = roundPlaces(value, places);
    return fromDec(s.q, s.k);
}

} // namespace sheets::decimal

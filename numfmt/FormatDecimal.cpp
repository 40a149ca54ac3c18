/*
 * Rounds positive doubles to 15 significant decimal digits or to a given number of decimal places,
 * and converts the results to digit strings or back to doubles. toDec15 produces a 15-digit
 * significand with its decimal exponent. It uses exact integer arithmetic or Dekker's error-free
 * product when it can, and falls back to std::to_chars text otherwise. roundPlaces and
 * roundSignificand round that significand half up to the number of digits the caller needs,
 * returning an integer q and a power of ten k. decToText spells such a pair as integer and
 * fraction digits, and fromDec turns it back into a double. round15 combines these steps for
 * signed values.
 */
#include "numfmt/internal/FormatDecimal.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace numfmt::decimal {

namespace {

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

constexpr std::uint64_t kMin15 = 100000000000000ULL; // 10^14
constexpr std::uint64_t kOver15 = 1000000000000000ULL; // 10^15

// Counts decimal digits, giving 1 for zero: 999 gives 3 and 1000 gives 4.
int digitCount(std::uint64_t v)
{
    int n = 1;
    while (n < 20 && v >= kPow10[n])
        ++n;
    return n;
}

} // namespace

// Clamps n to the table, 0..19.
std::uint64_t pow10u(int n) { return kPow10[n < 0 ? 0 : (n > 19 ? 19 : n)]; }

// Declared ahead so that toDec15 can fall back to it.
Dec15 toDec15Text(double a);

namespace {

// Splits to_chars' scientific output into its digits and exponent.
int splitScientific(const char* buf, const char* end, char* digits, int maxDigits, int& exponent)
{
    int count = 0;
    const char* p = buf;
    // Copies digits up to the 'e', skipping the point and keeping at most maxDigits. For example,
    // "1.25e-03" gives digits 125, count 3 and exponent -3.
    for (; p < end && *p != 'e'; ++p)
        if (*p != '.' && count < maxDigits)
            digits[count++] = *p;
    exponent = 0;
    if (p < end && *p == 'e') {
        ++p;
        const bool neg = *p == '-';
        if (*p == '-' || *p == '+')
            ++p;
        for (; p < end; ++p)
            exponent = exponent * 10 + (*p - '0');
        if (neg)
            exponent = -exponent;
    }
    return count;
}

std::uint64_t leadingValue(const char* digits, int count)
{
    std::uint64_t v = 0;
    // Pads or cuts the digits to exactly 15: 125 becomes 125000000000000.
    for (int i = 0; i < 15; ++i)
        v = v * 10 + static_cast<std::uint64_t>(i < count ? digits[i] - '0' : 0);
    return v;
}

} // namespace

// a × 10^n rounded to an integer, a tie toward zero, from the exact product
// (Dekker's two-product). Measured: several times faster than going through text.
double scaleExact(double a, int n)
{
    // Splitting each factor into a high and a low half makes every partial product exact, so err
    // is the rounding error of p and p + err is the exact product.
    constexpr double kSplit = 134217729.0; // 2^27 + 1
    const double b = kPow10d[n];
    const double p = a * b;
    double t = kSplit * a;
    const double ah = t - (t - a);
    const double al = a - ah;
    t = kSplit * b;
    const double bh = t - (t - b);
    const double bl = b - bh;
    const double err = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
    const double fl = std::floor(p);
    // Compares the fraction with one half using the exact product. An exact .5 with zero error
    // gives d equal to 0, which is not greater than -0, so it stays at fl.
    const double d = (p - fl) - 0.5;
    return (d > -err) ? fl + 1 : fl;
}

Dec15 toDec15(double a)
{
    // Whole numbers below 10^15 are exact: skip the conversion to text.
    if (a < 1e15 && a >= 1.0 && a == std::floor(a)) {
        const auto v = static_cast<std::uint64_t>(a);
        const int n = digitCount(v);
        return {v * kPow10[15 - n], n - 1};
    }
    if (a >= 1e-8 && a < 1e15) {
        // decimal exponent from the binary one, corrected against exact powers of ten
        int bexp = 0;
        std::frexp(a, &bexp);
        // The binary exponent times log10(2) may estimate the decimal exponent one too low, so the
        // estimate is raised when a reaches the next power of ten. For example, 1234.5 has bexp
        // 11, which gives 3, and 1234.5 < 10^4 keeps 3.
        int e = static_cast<int>(std::floor((bexp - 1) * 0.30102999566398120));
        if (e + 1 <= 14 && a >= (e + 1 >= 0 ? kPow10d[e + 1] : 1.0 / kPow10d[-(e + 1)]))
            ++e;
        if (e >= -8 && e <= 14) {
            // Scales a to a 15-digit integer: 1234.5 with e 3 becomes 123450000000000.
            double n = scaleExact(a, 14 - e);
            // Rounding can reach 10^15, or the estimate can be one too high. Either case moves e
            // once and rescales.
            if (n >= 1e15) {
                ++e;
                n = e <= 14 ? scaleExact(a, 14 - e) : n / 10;
            } else if (n < 1e14 && e > -8) {
                --e;
                n = scaleExact(a, 14 - e);
            }
            // A result that still does not have 15 digits, or an exponent outside -8..14, goes
            // through text instead.
            if (n >= 1e14 && n < 1e15)
                return {static_cast<std::uint64_t>(n), e};
        }
    }
    return toDec15Text(a);
}

Dec15 toDec15Text(double a)
{
    char buf[64];
    char digits[48];
    Dec15 d;
    // Values below the smallest normal double take this path.
    if (a < 2.2250738585072014e-308) {
        // subnormal numbers keep only the digits of their shortest form
        const auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific);
        const int count = splitScientific(buf, res.ptr, digits, 15, d.exponent);
        d.digits = leadingValue(digits, count);
        return d;
    }
    // 17 digits tell whether the 16th and later digits lie clearly above or below half
    auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, 16);
    int count = splitScientific(buf, res.ptr, digits, 17, d.exponent);
    d.digits = leadingValue(digits, count);
    bool up = false;
    // Following digits 62 round up. Digits 50 or 49 are too close to call at 17 digits and are
    // rechecked. Digits 48 and below leave the value as it is.
    if (digits[15] > '5' || (digits[15] == '5' && digits[16] != '0')) {
        up = true;
    } else if (digits[15] == '5' || (digits[15] == '4' && digits[16] == '9')) {
        // close to a tie: look at more digits; an exact tie goes toward zero
        res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, 40);
        int e = 0;
        count = splitScientific(buf, res.ptr, digits, 41, e);
        // The longer form is compared only when it keeps the same exponent. Any nonzero digit
        // after a 5 puts the value above the tie.
        if (e == d.exponent && digits[15] == '5') {
            for (int i = 16; i < count; ++i)
                if (digits[i] != '0')
                    up = true;
        } else if (e == d.exponent && digits[15] > '5') {
            up = true;
        }
    }
    // A carry from 999999999999999 reaches 10^15, so one digit is dropped and the exponent raised,
    // giving 100000000000000.
    if (up && ++d.digits >= kOver15) {
        d.digits /= 10;
        ++d.exponent;
    }
    return d;
}

// Keeps the first keep of the 15 digits, rounding half up. For example, 123450000000000 with keep
// 4 gives 1235. keep 0 gives 1 when the first digit is 5 or more, and 0 otherwise.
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

Scaled roundPlaces(double a, int places)
{
    if (!(a > 0))
        return {0, 0};
    // Whole numbers below 10^15 are already exact at zero or more places.
    if (places >= 0 && a < 1e15 && a == std::floor(a))
        return {static_cast<std::uint64_t>(a), 0};
    const Dec15 d = toDec15(a);
    // keep counts the digits up to the wanted place. For example, 1234.5 at 0 places keeps 4
    // digits and gives 1235 × 10^0. Likewise, 0.0556 at 1 place keeps 0 digits and gives 1 ×
    // 10^-1.
    const int keep = d.exponent + 1 + places;
    if (keep >= 15)
        return {d.digits, d.exponent - 14};
    return {roundDigits(d.digits, keep), -places};
}

Significand roundSignificand(double a, int places, int intMax, bool hasInt)
{
    if (!(a > 0))
        return {0, 0, 0};
    Dec15 d = toDec15(a);
    for (;;) {
        int exp = d.exponent;
        if (intMax > 1) {
            // floor division: engineering notation keeps exponents at multiples of intMax
            exp = d.exponent >= 0 ? d.exponent / intMax * intMax : -((-d.exponent + intMax - 1) / intMax) * intMax;
        }
        // Without an integer digit the value is shown as 0.xxx, which needs an exponent one
        // higher.
        if (!hasInt)
            ++exp;
        // Example: 9.996 with 2 places gives keep 3 and rounds to 1000, which is not below 10^3.
        // So the loop retries with exponent 1 and returns 100 × 10^-2, with exponent 1.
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

// Examples: q 12345 with k -2 gives "123" and "45"; q 5 with k -3 gives "" and "005"; q 1200 with
// k -3 gives "1" and "2", since trailing zeros are stripped. A zero q leaves both strings empty.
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

double fromDec(std::uint64_t q, int k)
{
    // Powers of ten up to 10^22 are exactly representable in a double, so one multiplication or
    // division rounds once.
    if (k >= 0 && k <= 22)
        return static_cast<double>(q) * std::pow(10.0, k);
    if (k < 0 && k >= -22)
        return static_cast<double>(q) / std::pow(10.0, -k);
    // Outside that range, the pair is written as text such as "12345e-30" and parsed back with
    // from_chars.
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
    // Handling the sign by recursion makes ties round away from zero: -2.5 at 0 places gives -3.
    if (value < 0)
        return -round15(-value, places);
    // Zero, NaN and infinity are returned unchanged.
    if (!(value > 0) || !std::isfinite(value))
        return value;
    const Scaled s = roundPlaces(value, places);
    return fromDec(s.q, s.k);
}

} // namespace numfmt::decimal

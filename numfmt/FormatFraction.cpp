#include "numfmt/internal/FormatFraction.h"

#include <cmath>

namespace numfmt {

namespace {

// A fraction of doubles while searching: exact up to 2^53, beyond long long never.
struct Ratio {
    double p;
    double q;
};

// Largest numerator the search builds: past it a double no longer holds whole numbers.
constexpr double kMaxNumerator = 9007199254740992.0; // 2^53

// A convergent this close stands for the value itself: no later one is searched.
constexpr double kPrecision = 1e-13;

// |x·q − p|, the error of p/q scaled by q; exact enough through one rounding.
double scaledError(double x, const Ratio& r) { return std::fabs(std::fma(x, r.q, -r.p)); }

// Is a closer to x than b? On a tie the smaller denominator wins, and b has it.
bool closer(double x, const Ratio& a, const Ratio& b) { return scaledError(x, a) * b.q < scaledError(x, b) * a.q; }

// The next term of the continued fraction. The division may be one off,
// which the error it leaves shows: the next error must change sign and shrink.
double partialQuotient(double x, const Ratio& prev, const Ratio& cur, double prevError, double curError)
{
    const double a = std::fmax(1, std::floor(-prevError / curError));
    const double error = std::fma(x, prev.q + a * cur.q, -(prev.p + a * cur.p));
    if (error != 0 && std::signbit(error) == std::signbit(curError))
        return a > 1 ? a - 1 : a; // one step too far
    if (std::fabs(error) >= std::fabs(curError))
        return a + 1; // one step short
    return a;
}

Fraction toFraction(const Ratio& r) { return {static_cast<long long>(r.p), static_cast<long long>(r.q)}; }

} // namespace

// Best rational approximation: walk the convergents of the continued fraction
// while the denominator fits; at the bound the best fraction is either the
// last convergent or the largest semiconvergent after it (6.9017 in one digit
// is 6 8/9, a semiconvergent, not the convergent 7).
Fraction approximateFraction(double number, int maxDenominatorDigits)
{
    const int digits = maxDenominatorDigits > 0 ? (maxDenominatorDigits > 15 ? 15 : maxDenominatorDigits) : 2;
    const double maxDen = std::pow(10.0, digits) - 1;
    const double x = std::fabs(number);
    if (!(x < kMaxNumerator))
        return {static_cast<long long>(std::fmin(x, 9e18)), 1};
    Ratio prev{1, 0};
    Ratio cur{std::floor(x), 1};
    double prevError = -1; // x·q − p of prev: the signs alternate
    double curError = x - cur.p;
    for (int guard = 0; guard < 100; ++guard) {
        if (curError == 0 || std::fabs(curError) < kPrecision * cur.q)
            break;
        const double a = partialQuotient(x, prev, cur, prevError, curError);
        const Ratio next{prev.p + a * cur.p, prev.q + a * cur.q};
        if (next.q > maxDen || next.p > kMaxNumerator) {
            // the largest step that still fits: a semiconvergent, or none
            double k = std::floor((maxDen - prev.q) / cur.q);
            if (cur.p > 0)
                k = std::fmin(k, std::floor((kMaxNumerator - prev.p) / cur.p));
            const Ratio semi{prev.p + k * cur.p, prev.q + k * cur.q};
            if (k >= 1 && closer(x, semi, cur))
                return toFraction(semi);
            return toFraction(cur);
        }
        prev = cur;
        prevError = curError;
        cur = next;
        curError = std::fma(x, cur.q, -cur.p);
    }
    return toFraction(cur);
}

} // namespace numfmt

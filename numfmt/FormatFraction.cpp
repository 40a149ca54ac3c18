#include "numfmt/internal/FormatFraction.h"

#include <cmath>

namespace numfmt {

Fraction approximateFraction(double number, int maxDenominatorDigits)
{
    const double maxDen
        = std::pow(10.0, maxDenominatorDigits > 0 ? (maxDenominatorDigits > 15 ? 15 : maxDenominatorDigits) : 2);
    constexpr double kPrecision = 1e-13;
    number = std::fabs(number);
    if (std::fmod(number, 1.0) == 0)
        return {static_cast<long long>(std::fmin(number, 9e18)), 1};
    if (number < 1e-19)
        return {1, 1000000000000000000LL};
    if (number > 1e19)
        return {static_cast<long long>(9e18), 1};
    double z = number;
    double lastD = 0;
    double lastN = 0;
    double currN = 0;
    double currD = 1;
    for (int guard = 0; guard < 100; ++guard) {
        z = 1 / (z - std::floor(z));
        const double tmp = currD;
        currD = currD * std::floor(z) + lastD;
        lastD = tmp;
        lastN = currN;
        currN = std::floor(number * currD + 0.5);
        if (currD >= maxDen)
            return {static_cast<long long>(lastN), static_cast<long long>(lastD)};
        if (!(std::fabs(number - currN / currD) >= kPrecision && z != std::floor(z)))
            break;
    }
    return {static_cast<long long>(currN), static_cast<long long>(currD)};
}

} // namespace numfmt

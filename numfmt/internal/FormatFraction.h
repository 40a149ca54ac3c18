#pragma once

// The closest fraction to a number whose denominator has at most a given
// number of digits (continued fractions).

namespace numfmt {

struct Fraction {
    long long numerator = 0;
    long long denominator = 1;
};

// `value` >= 0; the denominator stays below 10^maxDenominatorDigits.
Fraction approximateFraction(double value, int maxDenominatorDigits);

} // namespace numfmt

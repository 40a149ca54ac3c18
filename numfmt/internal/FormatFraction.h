#pragma once

// The closest fraction to a number whose denominator has at most a given
// number of digits; on a tie the smaller denominator. A value within 1e-13 of
// a fraction is taken as that fraction.

namespace numfmt {

struct Fraction {
    long long numerator = 0;
    long long denominator = 1;
};

// The sign of `value` is ignored; the denominator stays below 10^maxDenominatorDigits.
Fraction approximateFraction(double value, int maxDenominatorDigits);

} // namespace numfmt

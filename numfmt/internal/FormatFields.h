#pragma once

// The first steps of showing a number with one section: the value scaled, then
// rounded into the digits each run of placeholders receives. Dates are the
// third step (FormatDateTime), writing the tokens the last (FormatTokenWriter).

#include "numfmt/internal/FormatDateTime.h"
#include "numfmt/internal/FormatSection.h"

#include <string>

namespace numfmt {

struct FormatFields {
    std::string integer;
    std::string fraction; // the decimals
    std::string mantissa; // the exponent's digits
    std::string numerator;
    std::string denominator;
    char mantissaSign = 0; // the exponent's sign, if shown
    bool haveFraction = false; // the fraction (or its fixed slash) is shown
    DateTimeFields dateTime;
};

// value × the section's scale (% or trailing commas), back to 16 significant digits.
double scaleForSection(double value, const FormatSection& section);

// Rounds for decimal or scientific notation and fills the integer, decimal and
// exponent digits. Returns the value as shown: scientific notation rounds it.
double fillDigitFields(double value, const FormatSection& section, FormatFields& fields);

// Fills the numerator and denominator of a fraction section, and its integer,
// which takes a fraction that rounds to a whole one.
void fillFractionFields(double value, const FormatSection& section, FormatFields& fields);

} // namespace numfmt

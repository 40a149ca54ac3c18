#pragma once

// What the steps of showing a number with one section (FormatRenderer) compute
// for the last one, writing the tokens (FormatTokenWriter): the digits each run
// of placeholders receives, and the date and time fields.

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

} // namespace numfmt

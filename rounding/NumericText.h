#pragma once

#include "numfmt/NumberFormat.h"

#include <string_view>

namespace quill {

// The separators of the system's locale (decimal, thousands, currency): what the
// window and the command line make their back end with. A field the system
// leaves empty keeps the en-US one.
numfmt::NumberLocale SystemNumberLocale();

// The numeric test of a text: the whole text, blanks aside, reads as one number
// in `locale` (see numfmt::parseTypedNumber for the grammar).
bool IsNumeric(std::string_view text, const numfmt::NumberLocale& locale);

// The number a numeric text stands for; throws std::invalid_argument naming the
// text when it is not numeric.
double NumericValue(std::string_view text, const numfmt::NumberLocale& locale);

} // namespace quill

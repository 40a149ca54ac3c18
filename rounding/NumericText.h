#pragma once

#include "numfmt/NumberFormat.h"

#include <QString>

#include <optional>
#include <string_view>

namespace quill {

// The separators of the user's locale (decimal, thousands, currency), read from
// the system once. Shown texts, typed answers and the formatter's output all use them.
const numfmt::NumberLocale& UserNumberLocale();
// Tests pin a locale (nullopt returns to the system's). Not while other threads read it.
void PinUserNumberLocale(std::optional<numfmt::NumberLocale> locale);
// What the system locale gives: a field the system leaves empty keeps the en-US one.
numfmt::NumberLocale SystemNumberLocale();

// The numeric test of a text: the whole text, blanks aside, reads as one number
// in the user's locale (see numfmt::parseTypedNumber for the grammar).
bool IsNumeric(std::string_view text);
bool IsNumeric(const QString& text);

// The number a numeric text stands for; throws std::invalid_argument naming the
// text when it is not numeric.
double NumericValue(std::string_view text);
double NumericValue(const QString& text);

} // namespace quill

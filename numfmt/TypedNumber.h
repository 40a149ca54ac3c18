#pragma once

// Reading a text the way the spreadsheet reads what a user types into a cell.
// Plain C++, no Qt.

#include "numfmt/NumberFormat.h"

#include <optional>
#include <string_view>

namespace numfmt {

// The number a typed text stands for, or nothing when the text is not a plain
// number. Accepted, with the locale's separators:
//   blanks around; digits, with thousands separators between groups of three
//   in the whole part; at most one decimal separator; an optional exponent
//   (E or e and an optionally signed integer); a sign in front or behind, or
//   parentheses round the number (negative); an optional currency symbol in
//   front of or behind the number, inside or outside the parentheses.
// Refused: the empty text, percentages, dates, times, fractions, truth values,
// error texts, hexadecimal, "inf"/"nan", and magnitudes above 9.99999999999999E+307
// (the largest number the spreadsheet takes as typed input).
// As in the spreadsheet, digits past the 15th significant one are dropped
// (truncated, not rounded), a magnitude below the smallest normal double reads
// as 0, and -0 reads as 0. Never allocates.
std::optional<double> parseTypedNumber(std::string_view text, const NumberLocale& locale);

// The same grammar without the value: true exactly when parseTypedNumber gives a number.
bool isTypedNumber(std::string_view text, const NumberLocale& locale);

} // namespace numfmt

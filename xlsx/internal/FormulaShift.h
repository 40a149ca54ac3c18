#pragma once

#include <string>
#include <string_view>

namespace xlsx {

// The formula text as it reads when copied `rows` down and `columns` right:
// relative cell, column and row references move, absolute ones ($) stay, a
// reference pushed off the sheet becomes #REF!. Strings, quoted sheet names,
// structured references and function names are left alone.
std::string shiftFormula(std::string_view formula, int rows, int columns);

} // namespace xlsx

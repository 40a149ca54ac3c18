#pragma once

// The General format in a wide column: at most 11 characters, scientific
// notation where the plain number does not fit.

#include <string>
#include <string_view>

namespace numfmt {

// Appends |value| as General shows it (the caller writes any sign).
void appendGeneral(std::string& out, double value, std::string_view decimalSeparator);

} // namespace numfmt

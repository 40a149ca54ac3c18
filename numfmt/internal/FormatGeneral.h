#pragma once

// The General format in a wide column: at most 11 characters, scientific
// notation where the plain number does not fit.

#include <cstdint>
#include <string>
#include <string_view>

namespace numfmt {

// How General lays out a magnitude: the number it shows is q × 10^k.
struct GeneralForm {
    enum class Layout : unsigned char { Zero, Plain, Scientific } layout = Layout::Zero;
    std::uint64_t q = 0; // Scientific: six digits, trailing zeros included
    int k = 0;
};

// The form of |value|.
GeneralForm generalFormOf(double value);

// Appends |value| as General shows it (the caller writes any sign).
void appendGeneral(std::string& out, double value, std::string_view decimalSeparator);
// The same from its form.
void appendGeneral(std::string& out, const GeneralForm& form, std::string_view decimalSeparator);

} // namespace numfmt

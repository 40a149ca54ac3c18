#pragma once

// The two layouts every rounded cell is written with, "0.00" (decimals only)
// and ".000E+000" (a mantissa of places digits), shown without the section
// machinery. Rounding a large sheet formats each cell with them twice, and
// many cells show with "0" or "0.00": the general path takes about twice as
// long for the same text.

#include "numfmt/NumberFormat.h"

#include <optional>
#include <string>
#include <string_view>

namespace numfmt {

enum class PlainKind : unsigned char { None, Decimals, Mantissa };

struct PlainLayout {
    PlainKind kind = PlainKind::None;
    int places = 0; // decimals, or mantissa digits
};

// The layout of a code written exactly "0", "0." and zeros, or "." and zeros
// and "E+000"; None for any other code (those go the general way).
PlainLayout plainLayoutOf(std::string_view code);

// Appends a finite value shown with a plain layout: the text the general
// renderer gives for the same code.
void renderPlain(std::string& out, double value, const PlainLayout& layout, const NumberLocale& locale);

// What parseTypedNumber reads from that text, worked out from its digits; nothing
// when a locale's separator could make the text read otherwise.
std::optional<double> plainShownNumber(double value, const PlainLayout& layout, const NumberLocale& locale);

} // namespace numfmt

#pragma once

// The two layouts every rounded cell is written with, "0.00" (decimals only)
// and ".000E+000" (a mantissa of places digits), and General, the format of
// most cells, shown without the section machinery. Rounding a large sheet
// formats each cell with the first two twice, and many cells show with "0",
// "0.00" or General: the general path takes about twice as long for the same text.

#include "numfmt/NumberFormat.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace numfmt {

enum class PlainKind : unsigned char { None, Decimals, Mantissa, General };

struct PlainLayout {
    PlainKind kind = PlainKind::None;
    int places = 0; // decimals, or mantissa digits
};

// The layout of a code written exactly "0", "0." and zeros, "." and zeros and
// "E+000", or "General"; None for any other code (those go the general way).
PlainLayout plainLayoutOf(std::string_view code);

// The decimal a plain layout shows: |value| rounded as shown is q × 10^k.
struct PlainDecimal {
    std::uint64_t q = 0;
    long k = 0;
};

// Appends a finite value shown with a plain layout, the text the general
// renderer gives for the same code, and returns the decimal it shows.
PlainDecimal renderPlain(std::string& out, double value, const PlainLayout& layout, const NumberLocale& locale);

// The same decimal without the text.
PlainDecimal plainDecimalOf(double value, const PlainLayout& layout);

// What parseTypedNumber reads from that text (a minus in front when `negative`
// and q is not 0), worked out from its digits; nothing when a locale's
// separator could make the text read otherwise.
std::optional<double> plainShownNumber(const PlainDecimal& shown, bool negative, const NumberLocale& locale);

} // namespace numfmt

#pragma once

// The number parseTypedNumber reads from a plain decimal text, from its digits
// rather than from the text: for a formatter that knows the digits it would write.

#include <cstdint>
#include <optional>

namespace numfmt {

// What parseTypedNumber gives for q × 10^k written out in plain digits with a
// minus in front when `negative` and q is not 0 (any layout: "12.50", "1250E-2",
// ".125E+002"); nothing when the text would not read as a number or when the
// reader would drop some of its digits.
std::optional<double> typedDecimal(std::uint64_t q, long k, bool negative);

} // namespace numfmt

#pragma once

#include "host/SpreadsheetHost.h"

#include <optional>
#include <stdexcept>
#include <string>

namespace quill {

// A rounding that cannot be done; the message says why in the user's words.
class RoundingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The text of `value` (a numeric text, as a cell shows it) rounded to `digits`
// significant digits, laid out positionally with every significant digit shown
// (12345.678 and 3 give "12300"; 1.2 and 3 give "1.20"; 9.996 and 3 give "10.0").
// The rounding and the layout are done by `service`'s Text worksheet function,
// and texts are read in the service's number locale, so that what it writes and
// what is read back agree.
//
// `number`: what `value` reads as, when the caller has read it already (the
// walks test every cell first); the service then formats that number instead
// of reading the text again, which gives the same result. `rounded`, when
// given, receives the rounded number that the result shows.
//
// Throws RoundingError for a value that is not numeric, fewer than 1 digit, a
// digit count or decimal count out of range, or a pattern longer than a number
// format may be; failures of the service pass through.
std::string RoundSignificant(host::SpreadsheetHost& service, const std::string& value, double digits,
                             std::optional<double> number = std::nullopt, double* rounded = nullptr);

} // namespace quill

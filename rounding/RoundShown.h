#pragma once

#include "host/SpreadsheetHost.h"
#include "numfmt/NumberFormat.h"

#include <optional>
#include <string>
#include <string_view>

namespace quill {

// What rounding a cell writes: the text set as its value, and the number the
// cell showed with that number rounded, both in the display's own scale.
struct CellRounding {
    std::string text;
    double shown = 0;
    double rounded = 0;
};

// The rule on one cell's display: the number the cell shows, rounded to
// `digits` significant digits with RoundSignificant. Nothing is written (no
// result) when the text is no number, or when the number shown does not stand
// for the cell's value: a date or time (whatever digits it shows), digits the
// format writes itself, or a number that, taken back through the display's
// scaling and sign, lies further from the value than the shown precision allows.
// Where the display scales the value (trailing commas) or drops its sign, the
// rounded number is brought back into the value's own scale and sign:
// 1234567890 under "0.0,," shows 1234.6 and gets 1230000000 for 3 digits,
// -3.14159 under "0.00;0.00" shows 3.14 and gets -3.14.
// A display without a number (a text cell, or a back end that tells the text
// only) is taken as standing for itself. Failures of RoundSignificant and of
// the service pass through.
std::optional<CellRounding> RoundShown(host::SpreadsheetHost& service, const numfmt::ShownValue& cell, double digits);

// The same decision from a format code, the value the cell holds (none for a
// text) and the text shown, for a back end that knows the code rather than its
// meaning. A code numfmt cannot read gives no meaning; the comparison of the
// shown number with the value still guards the cell then.
std::optional<CellRounding> RoundShown(host::SpreadsheetHost& service, std::string_view formatCode,
                                       std::optional<double> value, std::string shown, double digits);

} // namespace quill

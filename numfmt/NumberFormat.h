#pragma once

// The number-format engine: formats a value with a spreadsheet number-format
// code exactly as the spreadsheet shows it in a column wide enough for it.
// Plain C++, no Qt.
//
// From stored value to shown text:
//   1. The code is compiled once (NumberFormat::parse; FormatCache per
//      workbook) into its sections: positive; negative; zero; text, or with
//      [conditions] sections tried in the order written. Missing sections are
//      filled in (a negative one copies the first and adds the sign).
//   2. format() picks the first number section that takes the value; none
//      shows "######", NaN and infinities "#NUM!".
//   3. The section shows the value: scaled (% and trailing commas), rounded
//      on 15 significant digits into the digits its placeholders ask for, or
//      into a fraction, or into date and time fields; then each token of the
//      section is written out with the separators of the NumberLocale given.
//   formatText() sends a text to the text section instead.
// The engine never reads the process's locale: separators come only from
// FormatOptions, en-US when it names none.

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace numfmt {

class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The separators used in formatted output (and read in typed input); as
// constructed, those of en-US.
struct NumberLocale {
    std::string decimal = ".";
    std::string thousands = ",";
    std::string currency = "$";
};

enum class DateSystem { Date1900, Date1904 };

struct FormatOptions {
    DateSystem dateSystem = DateSystem::Date1900;
    const NumberLocale* locale = nullptr; // nullptr: en-US, as NumberLocale{}
};

struct ParsedFormat; // the engine's compiled form of one code

// What the number in a value's shown text stands for, so that a caller that
// reads the shown text as a number can tell whether, and how, it maps back to
// the value. Going back from a shown number n (read with the numeric test):
//   - dateTime or literalDigits: n does not stand for the value; leave it.
//   - otherwise the value is, up to the shown precision,
//       (signDropped ? -n : n) × 1000^thousandsScale / 100^percentScale
//     so a number rounded in the shown scale is brought back by the same
//     factors (1234.6 under "0.0,," stands for 1,234,600,000; the shown "3.14"
//     of -3.14159 under "0.00;0.00" stands for -3.14).
// A shown text that is no number (a percentage, a fraction, native numerals,
// "######") needs none of this: the numeric test already refuses it.
struct DisplayMeaning {
    bool dateTime = false; // the section shows a date or time field, whatever its text (the rest stay unset)
    bool literalDigits = false; // the format writes digits of its own (0"000", \1)
    bool signDropped = false; // a negative value shown without any minus or parentheses
    int thousandsScale = 0; // trailing commas: the number is shown divided by 1000 per comma
    int percentScale = 0; // %: the number is shown multiplied by 100
};

// A value as a cell shows it, with what a caller needs to take the shown text
// back to the value: the number the cell holds (none for a text, a truth value
// or an error) and what the number in the text stands for.
struct ShownValue {
    std::string text;
    std::optional<double> number;
    DisplayMeaning meaning; // meaningFor(*number) under the cell's format
    // What parseTypedNumber reads from `text` in the locale it is written in,
    // when the formatter could tell without reading it; nothing otherwise.
    std::optional<double> shownNumber;
};

// A parsed format code. Cheap to copy (shares the parsed form).
class NumberFormat {
public:
    // Throws FormatError with a clear message for a malformed code.
    static NumberFormat parse(std::string_view code);

    // A date outside the calendar (or a value no section takes) shows as "######",
    // NaN and infinities as "#NUM!".
    std::string format(double value, const FormatOptions& options = {}) const;
    // Appends the formatted value to `out` (no allocation when `out` has room).
    void formatTo(std::string& out, double value, const FormatOptions& options = {}) const;
    // The number parseTypedNumber reads from format(value, options), when the
    // code can tell without writing the text: "General", "0", "0.00" and
    // ".000E+000" (the layouts of a rounding); nothing for any other code, or
    // when it cannot tell.
    std::optional<double> shownNumber(double value, const FormatOptions& options = {}) const;
    // The value as shown: format(), value, meaningFor() and shownNumber() in one
    // go (the shown digits worked out once).
    ShownValue show(double value, const FormatOptions& options = {}) const;
    // A text value: the text section (or "@") applied, or the text unchanged.
    std::string formatText(std::string_view text, const FormatOptions& options = {}) const;
    // Does the code show a date or a time?
    bool isDateTime() const;
    // Whether meaningFor may tell of a date or a time or of the format's own digits for
    // some value; false when no value can show either.
    bool mayShowDatesOrOwnDigits() const;
    // What the shown number of `value` stands for, from the section format()
    // picks for it (worked out once per section when the code is parsed). A
    // value no section takes, NaN and infinities give the empty meaning.
    DisplayMeaning meaningFor(double value) const;
    const std::string& code() const;

private:
    std::shared_ptr<const ParsedFormat> m_parsed;
};

// Parses each distinct code once (one cache per workbook).
class FormatCache {
public:
    FormatCache();
    ~FormatCache();
    FormatCache(const FormatCache&) = delete;
    FormatCache& operator=(const FormatCache&) = delete;
    const NumberFormat& get(std::string_view code);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The code of a built-in format id 0..49 (en-US), or an empty view for an id without one.
std::string_view builtinFormatCode(int id);

// One-off formatting (parses the code each time; use FormatCache in loops).
std::string formatNumber(double value, std::string_view code, const FormatOptions& options = {});

} // namespace numfmt

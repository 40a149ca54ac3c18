/*
 * Loads a tab-separated list of accepted differences into rules, then matches each reported cell
 * difference against those rules in file order. The constructor turns each line into a Rule: glob
 * patterns for workbook and sheet, an optional cell range, and one or more conditions that must
 * all hold. reasonFor returns the reason of the first rule that accepts a difference and marks
 * that rule used. unusedRules reads the used flags, so it reports correctly only after every
 * difference of the run has been passed through reasonFor.
 */
#include "tests/xlsx/ShownTextDifferences.h"

#include "numfmt/TypedNumber.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <stdexcept>

namespace fixtures {

namespace {

bool globMatch(std::string_view pattern, std::string_view text)
{
    if (pattern.empty())
        return text.empty();
    if (pattern[0] == '*')
        return globMatch(pattern.substr(1), text) || (!text.empty() && globMatch(pattern, text.substr(1)));
    if (text.empty())
        return false;
    return (pattern[0] == '?' || pattern[0] == text[0]) && globMatch(pattern.substr(1), text.substr(1));
}

// Keeps empty fields and always returns at least one: "a\t\tb" gives three fields and "" gives one
// empty field. A trailing tab therefore adds a field that counts toward the five.
std::vector<std::string> split(const std::string& line, const std::string& separator)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const auto at = line.find(separator, start);
        out.push_back(line.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return out;
        start = at + separator.size();
    }
}

// Significant digits of a number as written: those of the mantissa, leading zeros aside.
int significantDigits(const std::string& text)
{
    // Stops at the exponent and skips signs, points and separators. Zeros count once a nonzero
    // digit has been seen, trailing ones included: "0.0120" gives 3 and "-1.5E3" gives 2.
    int digits = 0;
    bool leading = true;
    for (const char c : text) {
        if (c == 'E' || c == 'e')
            break;
        if (c < '0' || c > '9')
            continue;
        leading = leading && c == '0';
        digits += !leading;
    }
    return digits;
}

std::string rounded(double value, int digits)
{
    char buf[64];
    // A precision of digits - 1 in scientific form keeps exactly `digits` significant digits:
    // 3.14159 with 3 gives "3.14e+00".
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, digits - 1);
    return std::string(buf, res.ptr);
}

std::string_view withoutTrailingBlanks(std::string_view text)
{
    // Only spaces are cut, not tabs. An all-blank or empty text becomes an empty view, so "" and "
    // " compare equal.
    const auto end = text.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

// LibreOffice shows more digits of the same number: ours is theirs rounded.
bool moreDigitsOfTheSameNumber(const std::string& ours, const std::string& theirs)
{
    // Both texts are parsed with the same default-constructed locale, so a text that does not read
    // as a number under it never qualifies.
    const numfmt::NumberLocale locale;
    const auto a = numfmt::parseTypedNumber(ours, locale);
    const auto b = numfmt::parseTypedNumber(theirs, locale);
    if (!a || !b)
        return false;
    const int digits = significantDigits(ours);
    // Theirs must show strictly more digits. For example, ours "3.14" (3 digits) and theirs
    // "3.14159" (6) both round to "3.14e+00" and are accepted, while equal digit counts or a
    // zero-digit text such as "0" are refused.
    if (digits == 0 || significantDigits(theirs) <= digits)
        return false;
    return rounded(*a, digits) == rounded(*b, digits);
}

} // namespace

ShownTextDifferences::ShownTextDifferences(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    for (std::string line; std::getline(in, line);) {
        // Blank lines and lines starting with '#' are skipped. Any other line must split into
        // exactly five tab-separated fields, or loading fails with the offending line in the
        // message.
        if (line.empty() || line[0] == '#')
            continue;
        const auto fields = split(line, "\t");
        if (fields.size() != 5)
            throw std::runtime_error(path + ": not five fields: " + line);
        Rule rule;
        rule.workbook = fields[0];
        rule.sheet = fields[1];
        // A "*" leaves everyCell at its default of true. Anything else must parse as a range.
        if (fields[2] != "*") {
            const auto cells = xlsx::parseRangeName(fields[2]);
            if (!cells)
                throw std::runtime_error(path + ": not a cell range: " + fields[2]);
            rule.everyCell = false;
            rule.cells = *cells;
        }
        // An empty rule field splits into one empty text, which fails as an unknown rule, so every
        // loaded rule has at least one condition.
        for (const std::string& text : split(fields[3], " & ")) {
            Condition condition;
            if (text == "any") {
                condition.kind = Condition::Kind::Any;
            } else if (text == "more-digits") {
                condition.kind = Condition::Kind::MoreDigits;
            } else if (text == "trailing-blanks") {
                condition.kind = Condition::Kind::TrailingBlanks;
            } else if (text.rfind("ours~", 0) == 0 || text.rfind("theirs~", 0) == 0) {
                const bool ours = text[0] == 'o';
                condition.kind = ours ? Condition::Kind::Ours : Condition::Kind::Theirs;
                // The regex is compiled here, so a bad pattern fails at load time rather than
                // during matching.
                condition.pattern = std::regex(text.substr(ours ? 5 : 7));
            } else {
                throw std::runtime_error(path + ": unknown rule: " + text);
            }
            rule.conditions.push_back(std::move(condition));
        }
        rule.reason = fields[4];
        // The raw line is kept so that unusedRules can report the rule exactly as written in the
        // file.
        rule.line = line;
        m_rules.push_back(std::move(rule));
    }
}

bool ShownTextDifferences::accepts(const Rule& rule, const CellDifference& d) const
{
    if (!globMatch(rule.workbook, d.workbook) || !globMatch(rule.sheet, d.sheet))
        return false;
    if (!rule.everyCell && !rule.cells.contains(d.row, d.column))
        return false;
    // Conditions are joined by AND: the first one that fails rejects the difference. The regex
    // conditions use regex_match, so the pattern must cover the whole text.
    for (const Condition& c : rule.conditions) {
        const bool ok = c.kind == Condition::Kind::Any ? true
            : c.kind == Condition::Kind::MoreDigits    ? moreDigitsOfTheSameNumber(d.ours, d.theirs)
            : c.kind == Condition::Kind::TrailingBlanks
            ? withoutTrailingBlanks(d.ours) == withoutTrailingBlanks(d.theirs)
            : c.kind == Condition::Kind::Ours ? std::regex_match(d.ours, c.pattern)
                                              : std::regex_match(d.theirs, c.pattern);
        if (!ok)
            return false;
    }
    return true;
}

const std::string& ShownTextDifferences::reasonFor(const CellDifference& difference)
{
    // A static empty string gives callers a reference that stays valid when no rule matches.
    static const std::string none;
    // The first match wins. A broad rule placed earlier therefore takes differences that a later,
    // narrower rule would also accept, and the narrower rule then shows up as unused.
    for (Rule& rule : m_rules)
        if (accepts(rule, difference)) {
            rule.used = true;
            return rule.reason;
        }
    return none;
}

std::vector<std::string> ShownTextDifferences::unusedRules(const std::vector<std::string>& workbooks,
                                                           bool generic) const
{
    std::vector<std::string> out;
    for (const Rule& rule : m_rules) {
        // A rule belongs to this run if its workbook pattern matches any of the given workbooks.
        const bool mine = std::any_of(workbooks.begin(), workbooks.end(),
                                      [&](const std::string& w) { return globMatch(rule.workbook, w); });
        if (!rule.used && mine && (generic || rule.workbook != "*"))
            out.push_back(rule.line);
    }
    return out;
}

} // namespace fixtures

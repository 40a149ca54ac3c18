/*
 * Turns the lexed date and time tokens of one format section into FormatTokens appended to that
 * section. It also records in the section which time units appear, whether the section is
 * evaluated as a date, its clock, and its second decimals. The letters m and mm are ambiguous.
 * monthOrMinute makes them minutes when the previous field is an unclaimed hour or second.
 * Otherwise they become a month marked indeterminate, which secondField may later turn into
 * minutes. m_fields holds the indices of fields added through add, so both methods can inspect the
 * previous field. The parser holds a reference to the section, so the section must outlive it.
 */
#include "numfmt/internal/FormatDateParser.h"

#include "numfmt/internal/AsciiText.h"

#include <algorithm>
#include <optional>

namespace numfmt {

namespace {

// y, e, b, d, a and h fields; nothing for g (era names, shown as nothing).
std::optional<FormatToken> calendarField(const std::string& v)
{
    // Expects lowercased letters, at least one of them.
    const char first = v[0];
    FormatToken field;
    // "y" and "yy" give a two-digit year, while "yyy", "yyyy" and any run of e give four digits.
    if (v == "y" || v == "yy") {
        field.kind = TokenKind::Year2;
        field.unit = kUnitYear;
    } else if (first == 'y' || first == 'e') {
        field.kind = TokenKind::Year4;
        field.unit = kUnitYear;
    } else if (v == "b" || v == "bb") {
        field.kind = TokenKind::BuddhistYear2;
        field.unit = kUnitYear;
    } else if (first == 'b') {
        field.kind = TokenKind::BuddhistYear4;
        field.unit = kUnitYear;
    } else if (v == "d" || v == "dd") {
        field.kind = TokenKind::Day;
        field.unit = kUnitDay;
        field.pad = v == "dd";
    } else if (v == "ddd" || v == "aaa") {
        field.kind = TokenKind::WeekdayShort;
        field.unit = kUnitDay;
    } else if (first == 'd' || first == 'a') {
        field.kind = TokenKind::WeekdayLong;
        field.unit = kUnitDay;
    } else if (first == 'h') {
        field.kind = TokenKind::Hour;
        field.unit = kUnitHour;
        field.pad = v.size() > 1;
    } else {
        // Any other letter yields no token, so addField drops it without marking the section as a
        // date.
        return std::nullopt;
    }
    return field;
}

} // namespace

FormatDateParser::FormatDateParser(FormatSection& section)
    : m_section(section)
{
}

// [h], [mm], [ss]: elapsed time
void FormatDateParser::addElapsed(const LexToken& token)
{
    // The first letter, in either case, picks the unit, and the value's length becomes the width.
    // Elapsed fields do not set dateEval.
    const char c = ascii::lower(token.value[0]);
    FormatToken field;
    field.kind = c == 'h' ? TokenKind::ElapsedHours : c == 'm' ? TokenKind::ElapsedMinutes : TokenKind::ElapsedSeconds;
    field.unit = c == 'h' ? kUnitHour : c == 'm' ? kUnitMinute : kUnitSecond;
    field.width = static_cast<int>(token.value.size());
    add(std::move(field));
}

void FormatDateParser::addSubSecond(int decimals)
{
    // decimals indexes this table directly, so it must be 0..3, and 0 means whole seconds.
    static constexpr int kUnits[] = {kUnitSecond, kUnitDeciSecond, kUnitCentiSecond, kUnitMilliSecond};
    FormatToken field;
    field.kind = TokenKind::SubSecond;
    field.unit = kUnits[decimals];
    field.width = decimals;
    m_section.dateUnits |= field.unit;
    m_section.dateEval = true;
    // The section keeps the largest count seen: ss.0 followed by ss.000 leaves 3.
    m_section.secDecimals = std::max(m_section.secDecimals, decimals);
    m_section.tokens.push_back(std::move(field));
}

void FormatDateParser::addField(const LexToken& token)
{
    // Lowercased on a copy, so "MM" and "mm" are treated the same.
    std::string v = token.value;
    for (auto& ch : v)
        ch = ascii::lower(ch);
    std::optional<FormatToken> field;
    if (v[0] == 'm')
        field = monthOrMinute(v);
    else if (v[0] == 's')
        field = secondField(v);
    else
        field = calendarField(v);
    if (!field)
        return;
    m_section.dateEval = true;
    add(std::move(*field));
}

void FormatDateParser::addAmPm(const LexToken& token)
{
    // Switches the whole section to the 12-hour clock, including hour fields that came before this
    // token.
    m_section.clock = 12;
    m_section.dateUnits |= kUnitHour;
    m_section.dateEval = true;
    FormatToken t = makeToken(TokenKind::AmPm);
    // pad marks the exact one-letter form "A/P", and raw keeps the text as written for output.
    t.pad = token.value == "A/P";
    t.value = token.raw;
    m_section.tokens.push_back(std::move(t));
}

void FormatDateParser::add(FormatToken field)
{
    m_section.dateUnits |= field.unit;
    // The index is recorded before the push, so it points at the new token.
    m_fields.push_back(m_section.tokens.size());
    m_section.tokens.push_back(std::move(field));
}

FormatToken FormatDateParser::monthOrMinute(const std::string& letters)
{
    FormatToken field;
    // "mmm" gives the short month name and "mmmmm" the single letter; "mmmm" and longer runs give
    // the long name.
    if (letters.size() >= 3) {
        field.kind = letters.size() == 3 ? TokenKind::MonthShort
            : letters.size() == 5        ? TokenKind::MonthLetter
                                         : TokenKind::MonthLong;
        field.unit = kUnitMonth;
        return field;
    }
    field.pad = letters.size() > 1;
    // m and mm mean minutes right after hours or seconds, else months for now
    if (!m_fields.empty()) {
        FormatToken& prev = m_section.tokens[m_fields.back()];
        // used prevents one hour or second field from claiming two minute fields. In h:mm:mm, only
        // the first mm becomes minutes and the second becomes a month.
        if (!prev.used && (prev.unit & (kUnitHour | kUnitSecond))) {
            prev.used = true;
            field.kind = TokenKind::Minute;
            field.unit = kUnitMinute;
            return field;
        }
    }
    field.kind = TokenKind::Month;
    field.unit = kUnitMonth;
    // Marked indeterminate so that a following s field can turn it into minutes.
    field.indeterminate = true;
    return field;
}

FormatToken FormatDateParser::secondField(const std::string& letters)
{
    FormatToken field;
    field.kind = TokenKind::Second;
    field.unit = kUnitSecond;
    field.pad = letters.size() > 1;
    if (m_fields.empty())
        return field;
    // a month field right before seconds was a minute field
    FormatToken& prev = m_section.tokens[m_fields.back()];
    // Example: in "mm:ss" without an hour, mm is first an indeterminate month, and ss turns it
    // into minutes. In both branches the seconds are marked used, so a later m cannot pair with
    // them.
    if (prev.unit & kUnitMinute) {
        field.used = true;
    } else if (prev.indeterminate) {
        prev.indeterminate = false;
        prev.unit = kUnitMinute;
        prev.kind = TokenKind::Minute;
        field.used = true;
    }
    return field;
}

} // namespace numfmt

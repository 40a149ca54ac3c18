/*
 * Turns one section of a parsed number format into text, token by token, appending to the caller's
 * string from digit strings and date-time fields already worked out in FormatFields. write() walks
 * the section's tokens in order and hands each kind to its own writer, which takes the next share
 * of its digit group. A group split by literals into several runs keeps a counter of the
 * placeholders already used (m_intDone, m_decDone, m_numDone, m_denDone, m_expDone). write() never
 * resets these counters, so one writer serves one pass over one section. When the section names a
 * numeral style, each token's output is converted right after that token is written.
 */
#include "numfmt/internal/FormatTokenWriter.h"

#include "numfmt/internal/FormatCalendar.h"
#include "numfmt/internal/FormatDecimal.h"
#include "numfmt/internal/FormatGeneral.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace numfmt {

namespace {

using decimal::appendInt;

// What an unfilled placeholder shows: 0 a zero, ? a blank, # nothing.
void appendPad(std::string& out, char placeholder)
{
    if (placeholder == '0')
        out += '0';
    else if (placeholder == '?')
        out += ' ';
}

std::size_t characterCount(std::string_view text)
{
    // Counts UTF-8 code points: every byte except a continuation byte (10xxxxxx) adds one, so "€"
    // (3 bytes) counts 1 and a padded literal gets one blank per character shown.
    std::size_t n = 0;
    for (const char c : text)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

} // namespace

FormatTokenWriter::FormatTokenWriter(std::string& out, const FormatSection& section, const FormatFields& fields,
                                     const NumberLocale& locale)
    : m_out(out)
    , m_section(section)
    , m_fields(fields)
    , m_locale(locale)
{
}

void FormatTokenWriter::write(double value, bool negativeSign)
{
    // The minus of an elapsed-time value is carried here; the first elapsed token writes it and
    // clears it, so later elapsed tokens write none.
    m_elapsedSign = negativeSign;
    if (const NumeralStyle* numerals = m_section.numerals) [[unlikely]] {
        for (const FormatToken& token : m_section.tokens) {
            // start marks where this token's text begins, so the numeral conversion touches only
            // what this token appended and never earlier tokens.
            const std::size_t start = m_out.size();
            writeToken(token, value);
            writeNumerals(token, start, *numerals);
        }
        return;
    }
    for (const FormatToken& token : m_section.tokens)
        writeToken(token, value);
}

inline void FormatTokenWriter::writeToken(const FormatToken& token, double value)
{
    switch (token.kind) {
    case TokenKind::Literal:
        // A literal tied to a fraction (any rule but None) goes through writeLiteral's conditions;
        // a plain one is copied as written.
        if (token.rule == FractionRule::None)
            m_out += token.value;
        else
            writeLiteral(token);
        break;
    case TokenKind::Space:
        if (token.rule == FractionRule::None)
            m_out += ' ';
        else
            writeLiteral(token);
        break;
    case TokenKind::Point:
        // In a section with date units the point keeps its written character rather than the
        // locale's decimal separator.
        if (m_section.dateUnits)
            m_out += token.value;
        else
            m_out += m_locale.decimal;
        break;
    case TokenKind::General:
        appendGeneral(m_out, value, m_locale.decimal);
        break;
    case TokenKind::ExpMark:
        m_out += token.value;
        break;
    case TokenKind::Minus:
        writeMinus(token, value);
        break;
    case TokenKind::Plus:
        m_out += '+';
        break;
    case TokenKind::Text:
        // a number in a section meant for text shows as General, sign included
        if (value < 0 && !m_section.volatileSign)
            m_out += '-';
        appendGeneral(m_out, value, m_locale.decimal);
        break;
    // Fill writes nothing here.
    case TokenKind::Fill:
        break;
    case TokenKind::Skip:
        m_out += ' ';
        break;
    case TokenKind::Divide:
        writeDivide();
        break;
    case TokenKind::IntDigits:
        writeInteger(token, value);
        break;
    case TokenKind::FracDigits:
        writeDecimals(token);
        break;
    case TokenKind::ExpDigits:
        // The mantissa sign goes before the first run only, while m_expDone is still zero.
        if (!m_expDone && m_fields.mantissaSign)
            m_out += m_fields.mantissaSign;
        // writeRun returns the places it wrote, so the next run of this group continues after
        // them.
        m_expDone += writeRun(m_fields.mantissa, m_section.manPattern, token.value, m_expDone);
        break;
    case TokenKind::NumDigits:
        m_numDone += writeRun(m_fields.numerator, m_section.numPattern, token.value, m_numDone);
        break;
    case TokenKind::DenDigits:
        writeDenominator(token);
        break;
    case TokenKind::ElapsedHours:
    case TokenKind::ElapsedMinutes:
    case TokenKind::ElapsedSeconds:
        writeElapsed(token, value);
        break;
    default:
        writeDateField(token);
        break;
    }
}

// Native digits in place of the ASCII ones a token wrote; literals stay as written.
void FormatTokenWriter::writeNumerals(const FormatToken& token, std::size_t start, const NumeralStyle& style)
{
    // Tokens not listed below keep the plain Digits form.
    NumeralForm form = NumeralForm::Digits;
    switch (token.kind) {
    case TokenKind::Literal:
    case TokenKind::Space:
    case TokenKind::Point:
    case TokenKind::ExpMark:
    case TokenKind::Minus:
    case TokenKind::Plus:
    case TokenKind::Fill:
    case TokenKind::Skip:
    case TokenKind::Divide:
        return;
    case TokenKind::General:
    case TokenKind::Text:
        form = NumeralForm::Counted;
        break;
    case TokenKind::IntDigits:
        // A single integer run holds the thousands separators among its digits, so it is converted
        // as Counted.
        form = m_section.intChunks == 1 ? NumeralForm::Counted : NumeralForm::Digits;
        break;
    case TokenKind::Month:
    case TokenKind::Day:
        form = NumeralForm::Date;
        break;
    default:
        break;
    }
    applyNumerals(m_out, start, style, form, m_locale.thousands);
}

// A literal next to a fraction shows only with the fraction, or as blanks where its placeholders pad.
void FormatTokenWriter::writeLiteral(const FormatToken& token)
{
    const FormatFields& f = m_fields;
    const FormatSection& s = m_section;
    const std::string_view text
        = token.kind == TokenKind::Space ? std::string_view(" ") : std::string_view(token.value);
    const FractionRule rule = token.rule;
    if (rule == FractionRule::None) {
        m_out += text;
    } else if (token.kind == TokenKind::Space && rule == FractionRule::NumInt) {
        // A blank that ties an integer to its fraction shows when a fraction is shown or its
        // placeholders pad, and only if there is an integer part or a numerator minimum.
        if ((f.haveFraction || s.numMin || s.denMin) && (!f.integer.empty() || s.numMin))
            m_out += ' ';
    } else if ((rule == FractionRule::Num && f.haveFraction)
               || (rule == FractionRule::NumInt && f.haveFraction && !f.integer.empty())
               || (rule == FractionRule::Den && f.haveFraction)) {
        m_out += text;
    } else if ((rule == FractionRule::Num && s.numMin > 0) || s.denMin > 0
               || (rule == FractionRule::NumInt && s.denMin > 0 && (!f.integer.empty() || s.numMin))) {
        m_out.append(characterCount(text), ' ');
    }
}

void FormatTokenWriter::writeMinus(const FormatToken& token, double value)
{
    if (!token.isVolatile) {
        m_out += '-';
        return;
    }
    // NaN and non-negative values fail value < 0 and get no volatile minus; neither does a date
    // section.
    if (m_section.dateUnits || !(value < 0))
        return;
    if (!m_section.fractions && (m_section.integer || m_section.decFractions)) {
        // no sign on a number that shows as zero
        if ((!m_fields.integer.empty() && m_fields.integer != "0") || !m_fields.fraction.empty())
            m_out += '-';
        return;
    }
    m_out += '-';
}

void FormatTokenWriter::writeDivide()
{
    // Without a fraction the slash becomes a blank when placeholders pad, and nothing otherwise.
    if (m_fields.haveFraction)
        m_out += '/';
    else if (m_section.numMin > 0 || m_section.denMin > 0)
        m_out += ' ';
}

void FormatTokenWriter::writeInteger(const FormatToken& token, double value)
{
    if (m_section.intChunks == 1)
        writeSingleInteger(value);
    else
        m_intDone += writeRun(m_fields.integer, m_section.intPattern, token.value, m_intDone);
}

// One run of integer placeholders takes every digit, with the thousands separators.
void FormatTokenWriter::writeSingleInteger(double value)
{
    const std::string& pattern = m_section.intPattern;
    const std::string& digits = m_fields.integer;
    const bool specialZero = m_section.exponential && value == 0;
    const int ilen = static_cast<int>(digits.size());
    // The width is the larger of the placeholder minimum and the digit count, so digits are never
    // dropped. An exponential zero widens it to intMax, so every placeholder shows '0'.
    int l = std::max(m_section.intMin, ilen);
    if (specialZero)
        l = std::max(l, m_section.intMax);
    // i counts places from the right. A place past the left end of the digits (ilen - i < 0) pads
    // with the pattern character at the same distance from the pattern's right end, or with the
    // pattern's first character beyond it.
    for (int i = l; i > 0; --i) {
        char d = 0;
        if (ilen - i >= 0)
            d = digits[static_cast<std::size_t>(ilen - i)];
        if (specialZero && !d)
            d = '0';
        char p = 0;
        if (!d) {
            const int pi = static_cast<int>(pattern.size()) - i;
            p = pi >= 0 ? pattern[static_cast<std::size_t>(pi)] : pattern[0];
        }
        if (d)
            m_out += d;
        else
            appendPad(m_out, p);
        if (m_section.grouping) {
            // A separator follows place i when i - 1 places remain to its right and that count is
            // a positive multiple of 3: for "1234567" (l = 7) at i = 7 and i = 4, giving
            // 1,234,567. After a '?' or '#' pad it is a blank instead.
            const int n = (i - 1) - 3;
            if (n >= 0 && !(n % 3)) {
                if (d || p == '0')
                    m_out += m_locale.thousands;
                else
                    m_out += ' ';
            }
        }
    }
}

void FormatTokenWriter::writeDecimals(const FormatToken& token)
{
    const std::string& digits = m_fields.fraction;
    // Fraction digits fill from the left, and m_decDone carries the place across runs. Places past
    // the digits pad: placeholders "0?" with fraction digits "5" give "5 ".
    const int len = static_cast<int>(token.value.size());
    for (int i = 0; i < len; ++i) {
        const int idx = i + m_decDone;
        if (idx < static_cast<int>(digits.size()))
            m_out += digits[static_cast<std::size_t>(idx)];
        else
            appendPad(m_out, token.value[static_cast<std::size_t>(i)]);
    }
    m_decDone += len;
}

void FormatTokenWriter::writeDenominator(const FormatToken& token)
{
    const std::string& digits = m_fields.denominator;
    const int len = static_cast<int>(token.value.size());
    for (int i = 0; i < len; ++i) {
        const int idx = i + m_denDone;
        if (idx < static_cast<int>(digits.size())) {
            m_out += digits[static_cast<std::size_t>(idx)];
            continue;
        }
        const char c = token.value[static_cast<std::size_t>(i)];
        // A placeholder digit 1-9 past the digits writes a blank and sets m_denominatorFixed; from
        // then on, '0' placeholders here and in later runs write blanks too.
        if ((c > '0' && c <= '9') || (m_denominatorFixed && c == '0')) {
            m_denominatorFixed = true;
            m_out += ' ';
        } else if (!m_denominatorFixed && i == len - 1 && c == '0' && digits.empty()) {
            m_out += '1';
        } else {
            appendPad(m_out, c);
        }
    }
    m_denDone += len;
}

void FormatTokenWriter::writeDateField(const FormatToken& token)
{
    const DateTimeFields& dt = m_fields.dateTime;
    const bool hijri = m_section.hijri;
    // pad asks for two digits (5 shows as 05); otherwise the number is written as is.
    const int width = token.pad ? 2 : 0;
    switch (token.kind) {
    case TokenKind::Year4:
        // A negative year gets a leading minus, then its magnitude padded to four digits: -12
        // gives -0012.
        if (dt.year < 0)
            m_out += '-';
        appendInt(m_out, dt.year < 0 ? -dt.year : dt.year, 4);
        break;
    case TokenKind::Year2:
        appendInt(m_out, dt.year % 100, 2);
        break;
    case TokenKind::BuddhistYear4:
        // Buddhist years are the stored year plus 543: 2024 gives 2567, or 67 in two digits.
        appendInt(m_out, dt.year + 543);
        break;
    case TokenKind::BuddhistYear2:
        appendInt(m_out, (dt.year + 543) % 100, 2);
        break;
    case TokenKind::Month:
        appendInt(m_out, dt.month, width);
        break;
    case TokenKind::MonthLetter:
        m_out += (hijri ? calendar::hijriMonthName(dt.month) : calendar::monthName(dt.month)).substr(0, 1);
        break;
    case TokenKind::MonthShort:
        m_out += hijri ? calendar::hijriMonthShortName(dt.month) : calendar::monthShortName(dt.month);
        break;
    case TokenKind::MonthLong:
        m_out += hijri ? calendar::hijriMonthName(dt.month) : calendar::monthName(dt.month);
        break;
    case TokenKind::WeekdayShort:
        m_out += calendar::weekdayShortName(dt.weekday);
        break;
    case TokenKind::WeekdayLong:
        m_out += calendar::weekdayName(dt.weekday);
        break;
    case TokenKind::Day:
        appendInt(m_out, dt.day, width);
        break;
    case TokenKind::Hour: {
        // m_section.clock sets the hour cycle. With 12, hours 0 and 12 both show 12 and 13 shows
        // 1; with 24, hour 0 stays 0.
        int h = dt.hour % m_section.clock;
        if (!h && m_section.clock < 24)
            h = m_section.clock;
        appendInt(m_out, h, width);
        break;
    }
    case TokenKind::Minute:
        appendInt(m_out, dt.minute, width);
        break;
    case TokenKind::Second:
        appendInt(m_out, dt.second, width);
        break;
    case TokenKind::SubSecond:
        writeSubSecond(token);
        break;
    case TokenKind::AmPm:
        // pad marks the one-letter form; a lowercase 'a' in the token keeps lowercase letters.
        if (token.pad && !token.value.empty() && token.value[0] == 'a')
            m_out += dt.hour < 12 ? 'a' : 'p'; // a/p keeps its case
        else if (token.pad)
            m_out += dt.hour < 12 ? 'A' : 'P';
        else
            m_out += dt.hour < 12 ? "AM" : "PM";
        break;
    default:
        break;
    }
}

void FormatTokenWriter::writeSubSecond(const FormatToken& token)
{
    m_out += m_locale.decimal;
    char buf[32];
    // subsec is printed fixed with secDecimals places and its first two characters are dropped:
    // 0.25 at two places prints "0.25", keeps "25", then cuts to token.width. When two characters
    // or fewer come out (zero places gives "0"), only the separator is written.
    const auto res = std::to_chars(buf, buf + sizeof buf, m_fields.dateTime.subsec, std::chars_format::fixed,
                                   m_section.secDecimals);
    const std::string_view s(buf, static_cast<std::size_t>(res.ptr - buf));
    if (s.size() > 2)
        m_out += s.substr(2, static_cast<std::size_t>(token.width));
}

void FormatTokenWriter::writeElapsed(const FormatToken& token, double value)
{
    // NaN and infinities write nothing, not even the pending sign.
    if (!std::isfinite(value))
        return;
    if (m_elapsedSign) {
        m_out += '-';
        m_elapsedSign = false;
    }
    const DateTimeFields& dt = m_fields.dateTime;
    // The time of day is taken as a magnitude and the date adds whole days: date 1 with t = 5400 s
    // gives 25 hours, 1530 minutes or 91800 seconds. The total is written unsigned and padded to
    // token.width.
    const long long t = dt.time < 0 ? -dt.time : dt.time;
    long long n = 0;
    if (token.kind == TokenKind::ElapsedHours)
        n = dt.date * 24 + t / 3600;
    else if (token.kind == TokenKind::ElapsedMinutes)
        n = dt.date * 1440 + t / 60;
    else
        n = dt.date * 86400 + t;
    appendInt(m_out, n < 0 ? -n : n, token.width);
}

// The first run of a number takes the digits that overflow its placeholders.
int FormatTokenWriter::writeRun(const std::string& digits, const std::string& pattern, const std::string& run,
                                int offset)
{
    const int nlen = static_cast<int>(digits.size());
    const int plen = static_cast<int>(pattern.size());
    // pattern is the whole digit group and runs are consecutive slices of it; digits align to its
    // right end. On the first run (offset 0), extra digits widen the run: digits "12345" with
    // pattern and run "000" give l = 5 and all five digits. Fewer digits than places shift offset
    // negative: digits "7" under "00" index -1, then 0, giving "07".
    const int l = (!offset && nlen > plen) ? static_cast<int>(run.size()) + nlen - plen : static_cast<int>(run.size());
    if (nlen < plen)
        offset += nlen - plen;
    for (int i = 0; i < l; ++i) {
        const int idx = i + offset;
        if (idx >= 0 && idx < nlen)
            m_out += digits[static_cast<std::size_t>(idx)];
        else if (i < static_cast<int>(run.size()))
            appendPad(m_out, run[static_cast<std::size_t>(i)]);
    }
    // The places consumed, overflow included, become the caller's next offset: digits "123" with
    // runs "0" and "00" give "1", then "23".
    return l;
}

} // namespace numfmt

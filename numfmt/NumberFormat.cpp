/*
 * Public entry to formatting: parse() compiles a code into a shared ParsedFormat, and formatTo()
 * formats a value with it, either through the plain fast path or by picking the first of up to
 * three number sections whose condition the value meets and rendering that section. format() and
 * formatNumber() go through formatTo(); show() does too, except for plain codes. meaningFor()
 * picks the section the same way, so a text and its meaning come from the same section. Without a
 * parsed code, formatTo, formatText and meaningFor throw FormatError.
 */
#include "numfmt/NumberFormat.h"

#include "numfmt/internal/FormatParser.h"
#include "numfmt/internal/FormatRenderer.h"

#include <cmath>

namespace numfmt {

namespace {

// The separators and date system to show with; no locale given means en-US.
RenderContext contextFor(const FormatOptions& options)
{
    // A function-local static: one default-constructed NumberLocale (en-US separators) lives for
    // the whole program.
    static const NumberLocale enUs;
    return {options.locale ? *options.locale : enUs, options.dateSystem};
}

bool matches(const FormatSection& s, double v)
{
    switch (s.condition) {
    case Comparison::None:
        return true;
    case Comparison::Less:
        return v < s.operand;
    case Comparison::LessEqual:
        return v <= s.operand;
    case Comparison::Greater:
        return v > s.operand;
    case Comparison::GreaterEqual:
        return v >= s.operand;
    case Comparison::Equal:
        return v == s.operand;
    case Comparison::NotEqual:
        return v != s.operand;
    }
    // Reached only for a condition value outside the listed ones.
    return false;
}

// The system's long date and time ([$-F800], [$-F400]) in en-US.
const FormatSection& systemSection(bool date)
{
    // Each code is parsed once, on first use. System date and time sections are drawn with these
    // en-US layouts, but still with the caller's separators from ctx.
    static const auto longDate = parseFormatCode("dddd, mmmm d, yyyy");
    static const auto longTime = parseFormatCode("h:mm:ss AM/PM");
    return (date ? longDate : longTime)->sections[0];
}

// The number section that shows `value`, as format() picks it; nullptr for none.
const FormatSection* sectionFor(const ParsedFormat& p, double value)
{
    // Only the first three sections take numbers; the fourth (sections[3]) is the text section
    // that formatText uses.
    const int numberSections = p.sectionCount < 3 ? p.sectionCount : 3;
    for (int i = 0; i < numberSections; ++i) {
        const FormatSection& s = p.sections[static_cast<std::size_t>(i)];
        if (matches(s, value))
            return &s;
    }
    return nullptr;
}

} // namespace

NumberFormat NumberFormat::parse(std::string_view code)
{
    NumberFormat f;
    f.m_parsed = parseFormatCode(code);
    return f;
}

std::string NumberFormat::format(double value, const FormatOptions& options) const
{
    std::string out;
    formatTo(out, value, options);
    return out;
}

void NumberFormat::formatTo(std::string& out, double value, const FormatOptions& options) const
{
    if (!m_parsed)
        throw FormatError("No number format was given");
    // NaN and infinities show "#NUM!" before any section is chosen.
    if (!std::isfinite(value)) {
        out += "#NUM!";
        return;
    }
    // A plain code skips section choice and needs only the locale.
    if (m_parsed->plain.kind != PlainKind::None) {
        renderPlain(out, value, m_parsed->plain, contextFor(options).locale);
        return;
    }
    const FormatSection* s = sectionFor(*m_parsed, value);
    if (!s) {
        // no section takes the value: the cell shows a row of #
        out += kDateOverflow;
        return;
    }
    const RenderContext ctx = contextFor(options);
    // A system date or time section is swapped for the matching en-US layout.
    if (s->sysDate || s->sysTime)
        renderNumber(out, value, systemSection(s->sysDate), ctx);
    else
        renderNumber(out, value, *s, ctx);
}

std::optional<double> NumberFormat::shownNumber(double value, const FormatOptions& options) const
{
    // Only plain codes can tell the shown number without writing the text; every other case gives
    // nullopt.
    if (!m_parsed || !std::isfinite(value) || m_parsed->plain.kind == PlainKind::None)
        return std::nullopt;
    return plainShownNumber(plainDecimalOf(value, m_parsed->plain), value < 0, contextFor(options).locale);
}

ShownValue NumberFormat::show(double value, const FormatOptions& options) const
{
    ShownValue shown;
    // The plain path works out the shown decimal once, and both the text and shownNumber come from
    // it; other codes leave shownNumber empty.
    if (m_parsed && std::isfinite(value) && m_parsed->plain.kind != PlainKind::None) {
        const NumberLocale& locale = contextFor(options).locale;
        const PlainDecimal decimal = renderPlain(shown.text, value, m_parsed->plain, locale);
        shown.shownNumber = plainShownNumber(decimal, value < 0, locale);
    } else {
        formatTo(shown.text, value, options);
    }
    shown.number = value;
    shown.meaning = meaningFor(value);
    return shown;
}

std::string NumberFormat::formatText(std::string_view text, const FormatOptions& options) const
{
    if (!m_parsed)
        throw FormatError("No number format was given");
    const RenderContext ctx = contextFor(options);
    std::string out;
    renderText(out, text, m_parsed->sections[3], ctx);
    return out;
}

bool NumberFormat::isDateTime() const { return m_parsed && m_parsed->isDateTime; }

bool NumberFormat::mayShowDatesOrOwnDigits() const { return m_parsed && m_parsed->datesOrOwnDigits; }

DisplayMeaning NumberFormat::meaningFor(double value) const
{
    if (!m_parsed)
        throw FormatError("No number format was given");
    const FormatSection* s = std::isfinite(value) ? sectionFor(*m_parsed, value) : nullptr;
    if (!s)
        return {};
    DisplayMeaning meaning = s->meaning;
    // signDropped holds only for a negative value; for zero or a positive one it is cleared.
    meaning.signDropped = meaning.signDropped && value < 0;
    return meaning;
}

const std::string& NumberFormat::code() const
{
    static const std::string empty;
    // An unparsed format reports an empty code through a static, so the returned reference stays
    // valid.
    return m_parsed ? m_parsed->code : empty;
}

std::string formatNumber(double value, std::string_view code, const FormatOptions& options)
{
    return NumberFormat::parse(code).format(value, options);
}

} // namespace numfmt

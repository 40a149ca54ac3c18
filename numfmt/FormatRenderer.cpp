#include "numfmt/internal/FormatRenderer.h"

#include "numfmt/internal/FormatDateTime.h"
#include "numfmt/internal/FormatFields.h"
#include "numfmt/internal/FormatTokenWriter.h"

namespace numfmt {

namespace {

// The date and time fields of a date section. False when the value shows an
// error instead (written to `out`).
bool fillDateFields(std::string& out, double value, const FormatSection& section, const RenderContext& ctx,
                    FormatFields& fields)
{
    if (!section.dateUnits)
        return true;
    const DateTimeStatus status = computeDateTime(value, section, ctx.dateSystem, fields.dateTime);
    if (status == DateTimeStatus::OutOfRange) {
        out += kDateOverflow;
        return false;
    }
    if (status == DateTimeStatus::NoSuchDate) {
        out += "#VALUE!"; // the fictitious 29 February 1900 has no Hijri date
        return false;
    }
    return true;
}

} // namespace

void renderNumber(std::string& out, double value, const FormatSection& section, const RenderContext& ctx)
{
    FormatFields fields;
    value = scaleForSection(value, section);
    value = fillDigitFields(value, section, fields);
    fillFractionFields(value, section, fields);
    // A negative duration shown with elapsed fields only: its magnitude behind one sign.
    const bool negativeElapsed = section.dateUnits && !section.dateEval && value < 0;
    if (negativeElapsed)
        value = -value;
    if (!fillDateFields(out, value, section, ctx, fields))
        return;
    FormatTokenWriter(out, section, fields, ctx.locale).write(value, negativeElapsed);
}

void renderText(std::string& out, std::string_view text, const FormatSection& section, const RenderContext& ctx)
{
    for (const FormatToken& token : section.tokens) {
        switch (token.kind) {
        case TokenKind::Literal:
            out += token.value;
            break;
        case TokenKind::Space:
        case TokenKind::Skip:
            out += ' ';
            break;
        case TokenKind::Text:
        case TokenKind::General:
            out += text;
            break;
        case TokenKind::Plus:
            out += '+';
            break;
        case TokenKind::Minus:
            if (!token.isVolatile)
                out += '-';
            break;
        case TokenKind::Point:
            out += section.dateUnits ? std::string_view(token.value) : std::string_view(ctx.locale.decimal);
            break;
        default:
            break;
        }
    }
}

} // namespace numfmt

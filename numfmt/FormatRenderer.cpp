#include "numfmt/internal/FormatRenderer.h"

#include "numfmt/internal/FormatDateTime.h"
#include "numfmt/internal/FormatDecimal.h"
#include "numfmt/internal/FormatFields.h"
#include "numfmt/internal/FormatFraction.h"
#include "numfmt/internal/FormatTokenWriter.h"

#include <cmath>

namespace numfmt {

// The steps stay in one file, where the compiler can inline them: showing
// numbers is the hot path (measured: a few percent more instructions otherwise).
namespace {

// The digits of floor(v) as the spreadsheet shows them: 15 significant, then zeros.
std::string wholeDigits(double v)
{
    std::string intDigits;
    std::string fracDigits;
    const double w = std::floor(v);
    if (w < 1e15) {
        decimal::appendInt(intDigits, static_cast<long long>(w));
        return intDigits;
    }
    const auto d = decimal::toDec15(w);
    decimal::decToText(d.digits, d.exponent - 14, intDigits, fracDigits);
    return intDigits;
}

std::string toDigits(long long v)
{
    std::string s;
    decimal::appendInt(s, v);
    return s;
}

// Rounds to a whole number, a half going up; exact where floor(x + 0.5) is not.
double roundHalfUp(double x)
{
    const double f = std::floor(x);
    return (x - f >= 0.5) ? f + 1 : f;
}

// Rounds half away from zero in binary, as fractions are shown.
double roundBinary(double v) { return v < 0 ? -roundHalfUp(-v) : roundHalfUp(v); }

// Brings value × scale back to 16 significant digits (0.07 × 100 is 7.000000000000001).
double clampScaled(double num)
{
    if (num == 0)
        return num;
    const double d = std::ceil(std::log10(std::fabs(num)));
    const double mag = std::pow(10.0, 16 - std::floor(d));
    if (!std::isfinite(mag))
        return 0;
    const double r = num * mag;
    if (!std::isfinite(r))
        return num;
    return roundHalfUp(r) / mag;
}

// An empty fraction shows nothing, or only its fixed slash and padding.
void dropFraction(FormatFields& f, bool fixedSlash)
{
    f.numerator.clear();
    f.denominator.clear();
    f.haveFraction = fixedSlash;
}

// "# ?/8": the numerator of a fixed denominator, rounded. Without a whole
// number in front, a fraction of nothing still shows: "0/8".
void fixedDenominatorFraction(double dec, const FormatSection& section, FormatFields& f, bool fixedSlash)
{
    f.denominator = toDigits(section.denominator);
    const double n = roundBinary(dec * section.denominator);
    f.numerator = n >= 1 ? wholeDigits(n) : std::string("0");
    if (section.integer && f.numerator == "0")
        dropFraction(f, fixedSlash);
}

// "# ??/??": the closest fraction whose denominator fits the placeholders.
void closestFraction(double dec, const FormatSection& section, FormatFields& f, bool fixedSlash)
{
    if (dec == std::floor(dec)) {
        f.numerator = wholeDigits(dec);
        f.denominator.assign(1, '1');
    } else {
        const auto fr = approximateFraction(dec, section.denMax);
        f.numerator = toDigits(fr.numerator);
        f.denominator = toDigits(fr.denominator);
    }
    if (section.integer && f.numerator == "0")
        dropFraction(f, fixedSlash);
}

// value × the section's scale (% or trailing commas), back to 16 significant digits.
double scaleForSection(double value, const FormatSection& section)
{
    if (section.scale != 1 && !section.text)
        return clampScaled(value * section.scale);
    return value;
}

// Rounds for decimal or scientific notation and fills the integer, decimal and
// exponent digits. Returns the value as shown: scientific notation rounds it.
double fillDigitFields(double value, const FormatSection& section, FormatFields& f)
{
    if (section.expPlus)
        f.mantissaSign = '+';
    if (section.fractions || !std::isfinite(value) || !(section.exponential || section.integer || section.decFractions))
        return value;
    std::uint64_t q = 0;
    int k = 0;
    if (section.exponential) {
        const auto s = decimal::roundSignificand(std::fabs(value), section.fracMax, section.intMax, section.integer);
        q = s.q;
        k = s.k;
        f.mantissa = toDigits(s.exp < 0 ? -s.exp : s.exp);
        if (s.exp < 0)
            f.mantissaSign = '-';
        const double r = decimal::fromDec(q, k) * std::pow(10.0, s.exp);
        value = value < 0 ? -r : r;
        if (q == 0)
            value = 0;
    } else {
        const auto s = decimal::roundPlaces(std::fabs(value), section.fracMax);
        q = s.q;
        k = s.k;
    }
    std::string intDigits;
    std::string fracDigits;
    decimal::decToText(q, k, intDigits, fracDigits);
    if (section.integer)
        f.integer = std::move(intDigits);
    if (section.decFractions)
        f.fraction = std::move(fracDigits);
    return value;
}

// Fills the numerator and denominator of a fraction section, and its integer,
// which takes a fraction that rounds to a whole one.
void fillFractionFields(double value, const FormatSection& section, FormatFields& f)
{
    const bool fixedSlash
        = section.numPattern.find('0') != std::string::npos || section.denPattern.find('0') != std::string::npos;
    f.haveFraction = fixedSlash;
    if (!section.fractions)
        return;
    if (section.integer && std::fabs(value) >= 1)
        f.integer = wholeDigits(std::fabs(value));
    if (!std::isfinite(value))
        return;
    f.haveFraction = fixedSlash || std::fmod(value, 1.0) != 0;
    const double dec = std::fabs(section.integer ? std::fmod(value, 1.0) : value);
    if (dec != 0) {
        f.haveFraction = true;
        if (section.denominator > 0)
            fixedDenominatorFraction(dec, section, f, fixedSlash);
        else
            closestFraction(dec, section, f, fixedSlash);
        if (section.integer && !f.numerator.empty() && f.numerator == f.denominator) {
            // the fraction rounds to a whole one: carry it into the integer
            f.integer = wholeDigits(std::floor(std::fabs(value)) + 1);
            dropFraction(f, fixedSlash);
        }
    } else if (value == 0 && !section.integer) {
        f.haveFraction = true;
        f.numerator.assign(1, '0');
        f.denominator = section.denominator > 0 ? toDigits(section.denominator) : std::string(1, '1');
    }
    if (section.integer && !f.haveFraction && f.integer.empty())
        f.integer.assign(1, '0');
}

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

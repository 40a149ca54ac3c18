#include "numfmt/internal/FormatRenderer.h"

#include "numfmt/internal/FormatCalendar.h"
#include "numfmt/internal/FormatDateTime.h"
#include "numfmt/internal/FormatDecimal.h"
#include "numfmt/internal/FormatFraction.h"
#include "numfmt/internal/FormatGeneral.h"

#include <charconv>
#include <cmath>

namespace numfmt {

namespace {

void appendInt(std::string& out, long long v, int minWidth = 0)
{
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, v < 0 ? -v : v);
    const int len = static_cast<int>(res.ptr - buf);
    if (v < 0)
        out += '-';
    for (int i = len; i < minWidth; ++i)
        out += '0';
    out.append(buf, res.ptr);
}

// The digits of floor(v) as the spreadsheet shows them: 15 significant, then zeros.
std::string wholeDigits(double v)
{
    std::string intDigits;
    std::string fracDigits;
    const double w = std::floor(v);
    if (w < 1e15) {
        appendInt(intDigits, static_cast<long long>(w));
        return intDigits;
    }
    const auto d = decimal::toDec15(w);
    decimal::decToText(d.digits, d.exponent - 14, intDigits, fracDigits);
    return intDigits;
}

std::string toDigits(long long v)
{
    std::string s;
    appendInt(s, v);
    return s;
}

// What an unfilled placeholder shows: 0 a zero, ? a blank, # nothing.
void appendPad(std::string& out, char placeholder)
{
    if (placeholder == '0')
        out += '0';
    else if (placeholder == '?')
        out += ' ';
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

struct Fields {
    std::string integer;
    std::string fraction;
    std::string mantissa; // the exponent's digits
    std::string numerator;
    std::string denominator;
    char mantissaSign = 0;
    bool haveFraction = false;
    DateTimeFields dateTime;
};

// Writes digits into a run of placeholders; the first run of a number takes the overflow.
int digitsStart(std::string& out, const std::string& numstr, const std::string& pattern, const std::string& prt,
                int offset)
{
    const int nlen = static_cast<int>(numstr.size());
    const int plen = static_cast<int>(pattern.size());
    const int l = (!offset && nlen > plen) ? static_cast<int>(prt.size()) + nlen - plen : static_cast<int>(prt.size());
    if (nlen < plen)
        offset += nlen - plen;
    for (int i = 0; i < l; ++i) {
        const int idx = i + offset;
        if (idx >= 0 && idx < nlen)
            out += numstr[static_cast<std::size_t>(idx)];
        else if (i < static_cast<int>(prt.size()))
            appendPad(out, prt[static_cast<std::size_t>(i)]);
    }
    return l;
}

std::size_t characterCount(std::string_view text)
{
    std::size_t n = 0;
    for (const char c : text)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

} // namespace

void renderNumber(std::string& out, double value, const FormatSection& section, const RenderContext& ctx)
{
    const NumberLocale& l10n = ctx.locale;
    Fields f;
    int exp = 0;

    if (section.scale != 1 && !section.text)
        value = clampScaled(value * section.scale);

    if (section.fractions) {
        if (section.integer && std::fabs(value) >= 1)
            f.integer = wholeDigits(std::fabs(value));
    } else if (std::isfinite(value) && (section.exponential || section.integer || section.decFractions)) {
        std::uint64_t q = 0;
        int k = 0;
        if (section.exponential) {
            const auto s
                = decimal::roundSignificand(std::fabs(value), section.fracMax, section.intMax, section.integer);
            q = s.q;
            k = s.k;
            exp = s.exp;
            f.mantissa = toDigits(exp < 0 ? -exp : exp);
            const double r = decimal::fromDec(q, k) * std::pow(10.0, exp);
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
    }

    const bool fixedSlash
        = section.numPattern.find('0') != std::string::npos || section.denPattern.find('0') != std::string::npos;
    f.haveFraction = fixedSlash;
    if (section.fractions && std::isfinite(value)) {
        f.haveFraction = fixedSlash || std::fmod(value, 1.0) != 0;
        const double dec = std::fabs(section.integer ? std::fmod(value, 1.0) : value);
        if (dec != 0) {
            f.haveFraction = true;
            if (section.denominator > 0) {
                f.denominator = toDigits(section.denominator);
                const double n = roundBinary(dec * section.denominator);
                f.numerator = n >= 1 ? wholeDigits(n) : std::string("0");
                if (f.numerator == "0") {
                    f.numerator.clear();
                    f.denominator.clear();
                    f.haveFraction = fixedSlash;
                }
            } else {
                if (dec == std::floor(dec)) {
                    f.numerator = wholeDigits(dec);
                    f.denominator.assign(1, '1');
                } else {
                    const auto fr = approximateFraction(dec, section.denMax);
                    f.numerator = toDigits(fr.numerator);
                    f.denominator = toDigits(fr.denominator);
                }
                if (section.integer && f.numerator == "0") {
                    f.numerator.clear();
                    f.denominator.clear();
                    f.haveFraction = fixedSlash;
                }
            }
            if (section.integer && !f.numerator.empty() && f.numerator == f.denominator) {
                // the fraction rounds to a whole one: carry it into the integer
                f.integer = wholeDigits(std::floor(std::fabs(value)) + 1);
                f.numerator.clear();
                f.denominator.clear();
                f.haveFraction = fixedSlash;
            }
        } else if (value == 0 && !section.integer) {
            f.haveFraction = true;
            f.numerator.assign(1, '0');
            f.denominator.assign(1, '1');
        }
        if (section.integer && !f.haveFraction && f.integer.empty())
            f.integer.assign(1, '0');
    }

    // A negative duration shown with elapsed fields only: its magnitude behind one sign.
    bool negativeElapsed = false;
    if (section.dateUnits && !section.dateEval && value < 0) {
        negativeElapsed = true;
        value = -value;
    }
    DateTimeFields& dt = f.dateTime;
    if (section.dateUnits) {
        const DateTimeStatus status = computeDateTime(value, section, ctx.dateSystem, dt);
        if (status == DateTimeStatus::OutOfRange) {
            out += kDateOverflow;
            return;
        }
        if (status == DateTimeStatus::NoSuchDate) {
            out += "#VALUE!"; // the fictitious 29 February 1900 has no Hijri date
            return;
        }
    }

    if (exp < 0)
        f.mantissaSign = '-';
    else if (section.expPlus)
        f.mantissaSign = '+';

    int counterInt = 0;
    int counterMan = 0;
    int counterNum = 0;
    int counterFrac = 0;
    int counterDen = 0;
    bool denominatorFixed = false;
    const bool isNumber = std::isfinite(value);

    for (const FormatToken& tok : section.tokens) {
        switch (tok.kind) {
        case TokenKind::Literal:
        case TokenKind::Space: {
            const std::string_view text
                = tok.kind == TokenKind::Space ? std::string_view(" ") : std::string_view(tok.value);
            const FractionRule rule = tok.rule;
            if (rule == FractionRule::None) {
                out += text;
            } else if (tok.kind == TokenKind::Space && rule == FractionRule::NumInt) {
                if ((f.haveFraction || section.numMin || section.denMin) && (!f.integer.empty() || section.numMin))
                    out += ' ';
            } else if ((rule == FractionRule::Num && f.haveFraction)
                       || (rule == FractionRule::NumInt && f.haveFraction && !f.integer.empty())
                       || (rule == FractionRule::Den && f.haveFraction)) {
                out += text;
            } else if ((rule == FractionRule::Num && section.numMin > 0) || section.denMin > 0
                       || (rule == FractionRule::NumInt && section.denMin > 0
                           && (!f.integer.empty() || section.numMin))) {
                out.append(characterCount(text), ' ');
            }
            break;
        }
        case TokenKind::Point:
            if (section.dateUnits)
                out += tok.value;
            else
                out += l10n.decimal;
            break;
        case TokenKind::General:
            appendGeneral(out, value, l10n.decimal);
            break;
        case TokenKind::ExpMark:
            out += tok.value;
            break;
        case TokenKind::Minus:
            if (tok.isVolatile && section.dateUnits) {
            } else if (tok.isVolatile && !(value < 0)) {
            } else if (tok.isVolatile && !section.fractions && (section.integer || section.decFractions)) {
                // no sign on a number that shows as zero
                if ((!f.integer.empty() && f.integer != "0") || !f.fraction.empty())
                    out += '-';
            } else {
                out += '-';
            }
            break;
        case TokenKind::Plus:
            out += '+';
            break;
        case TokenKind::Text:
            // a number in a section meant for text shows as General, sign included
            if (value < 0 && !section.volatileSign)
                out += '-';
            appendGeneral(out, value, l10n.decimal);
            break;
        case TokenKind::Fill:
            break;
        case TokenKind::Skip:
            out += ' ';
            break;
        case TokenKind::Divide:
            if (f.haveFraction)
                out += '/';
            else if (section.numMin > 0 || section.denMin > 0)
                out += ' ';
            break;
        case TokenKind::IntDigits:
            if (section.intChunks == 1) {
                const std::string& pt = section.intPattern;
                const bool specialZero = section.exponential && value == 0;
                const int ilen = static_cast<int>(f.integer.size());
                int l = std::max(section.intMin, ilen);
                if (specialZero)
                    l = std::max(l, section.intMax);
                for (int i = l; i > 0; --i) {
                    char d = 0;
                    if (ilen - i >= 0)
                        d = f.integer[static_cast<std::size_t>(ilen - i)];
                    if (specialZero && !d)
                        d = '0';
                    char p = 0;
                    if (!d) {
                        const int pi = static_cast<int>(pt.size()) - i;
                        p = pi >= 0 ? pt[static_cast<std::size_t>(pi)] : pt[0];
                    }
                    if (d)
                        out += d;
                    else
                        appendPad(out, p);
                    if (section.grouping) {
                        const int n = (i - 1) - 3;
                        if (n >= 0 && !(n % 3)) {
                            if (d || p == '0')
                                out += l10n.thousands;
                            else
                                out += ' ';
                        }
                    }
                }
            } else {
                counterInt += digitsStart(out, f.integer, section.intPattern, tok.value, counterInt);
            }
            break;
        case TokenKind::FracDigits: {
            const int len = static_cast<int>(tok.value.size());
            for (int i = 0; i < len; ++i) {
                const int idx = i + counterFrac;
                if (idx < static_cast<int>(f.fraction.size()))
                    out += f.fraction[static_cast<std::size_t>(idx)];
                else
                    appendPad(out, tok.value[static_cast<std::size_t>(i)]);
            }
            counterFrac += len;
            break;
        }
        case TokenKind::ExpDigits:
            if (!counterMan && f.mantissaSign)
                out += f.mantissaSign;
            counterMan += digitsStart(out, f.mantissa, section.manPattern, tok.value, counterMan);
            break;
        case TokenKind::NumDigits:
            counterNum += digitsStart(out, f.numerator, section.numPattern, tok.value, counterNum);
            break;
        case TokenKind::DenDigits: {
            const int len = static_cast<int>(tok.value.size());
            for (int i = 0; i < len; ++i) {
                const int idx = i + counterDen;
                if (idx < static_cast<int>(f.denominator.size())) {
                    out += f.denominator[static_cast<std::size_t>(idx)];
                    continue;
                }
                const char c = tok.value[static_cast<std::size_t>(i)];
                if ((c > '0' && c <= '9') || (denominatorFixed && c == '0')) {
                    denominatorFixed = true;
                    out += ' ';
                } else if (!denominatorFixed && i == len - 1 && c == '0' && f.denominator.empty()) {
                    out += '1';
                } else {
                    appendPad(out, c);
                }
            }
            counterDen += len;
            break;
        }
        case TokenKind::Year4:
            if (dt.year < 0)
                out += '-';
            appendInt(out, dt.year < 0 ? -dt.year : dt.year, 4);
            break;
        case TokenKind::Year2:
            appendInt(out, dt.year % 100, 2);
            break;
        case TokenKind::BuddhistYear4:
            appendInt(out, dt.year + 543);
            break;
        case TokenKind::BuddhistYear2:
            appendInt(out, (dt.year + 543) % 100, 2);
            break;
        case TokenKind::Month:
            appendInt(out, dt.month, tok.pad ? 2 : 0);
            break;
        case TokenKind::MonthLetter:
            out += (section.hijri ? calendar::hijriMonthName(dt.month) : calendar::monthName(dt.month)).substr(0, 1);
            break;
        case TokenKind::MonthShort:
            out += section.hijri ? calendar::hijriMonthShortName(dt.month) : calendar::monthShortName(dt.month);
            break;
        case TokenKind::MonthLong:
            out += section.hijri ? calendar::hijriMonthName(dt.month) : calendar::monthName(dt.month);
            break;
        case TokenKind::WeekdayShort:
            out += calendar::weekdayShortName(dt.weekday);
            break;
        case TokenKind::WeekdayLong:
            out += calendar::weekdayName(dt.weekday);
            break;
        case TokenKind::Day:
            appendInt(out, dt.day, tok.pad ? 2 : 0);
            break;
        case TokenKind::Hour: {
            int h = dt.hour % section.clock;
            if (!h && section.clock < 24)
                h = section.clock;
            appendInt(out, h, tok.pad ? 2 : 0);
            break;
        }
        case TokenKind::Minute:
            appendInt(out, dt.minute, tok.pad ? 2 : 0);
            break;
        case TokenKind::Second:
            appendInt(out, dt.second, tok.pad ? 2 : 0);
            break;
        case TokenKind::SubSecond: {
            out += l10n.decimal;
            char buf[32];
            const auto res
                = std::to_chars(buf, buf + sizeof buf, dt.subsec, std::chars_format::fixed, section.secDecimals);
            const std::string_view s(buf, static_cast<std::size_t>(res.ptr - buf));
            if (s.size() > 2)
                out += s.substr(2, static_cast<std::size_t>(tok.width));
            break;
        }
        case TokenKind::AmPm:
            if (tok.pad && !tok.value.empty() && tok.value[0] == 'a')
                out += dt.hour < 12 ? 'a' : 'p'; // a/p keeps its case
            else if (tok.pad)
                out += dt.hour < 12 ? 'A' : 'P';
            else
                out += dt.hour < 12 ? "AM" : "PM";
            break;
        case TokenKind::ElapsedHours:
        case TokenKind::ElapsedMinutes:
        case TokenKind::ElapsedSeconds: {
            if (!isNumber)
                break;
            if (negativeElapsed) {
                out += '-';
                negativeElapsed = false;
            }
            const long long t = dt.time < 0 ? -dt.time : dt.time;
            long long n = 0;
            if (tok.kind == TokenKind::ElapsedHours)
                n = dt.date * 24 + t / 3600;
            else if (tok.kind == TokenKind::ElapsedMinutes)
                n = dt.date * 1440 + t / 60;
            else
                n = dt.date * 86400 + t;
            appendInt(out, n < 0 ? -n : n, tok.width);
            break;
        }
        }
    }
}

void renderText(std::string& out, std::string_view text, const FormatSection& section, const RenderContext& ctx)
{
    for (const FormatToken& tok : section.tokens) {
        switch (tok.kind) {
        case TokenKind::Literal:
            out += tok.value;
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
            if (!tok.isVolatile)
                out += '-';
            break;
        case TokenKind::Point:
            out += section.dateUnits ? std::string_view(tok.value) : std::string_view(ctx.locale.decimal);
            break;
        default:
            break;
        }
    }
}

} // namespace numfmt

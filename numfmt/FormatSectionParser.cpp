#include "numfmt/internal/FormatSectionParser.h"

#include "numfmt/NumberFormat.h"
#include "numfmt/internal/AsciiText.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace numfmt {

void failFormat(std::string_view code, const std::string& why)
{
    throw FormatError("Invalid number format \"" + std::string(code) + "\": " + why);
}

FormatToken makeToken(TokenKind kind)
{
    FormatToken p;
    p.kind = kind;
    return p;
}

namespace {

enum class Slot { Int, Frac, Man, Num, Den };

bool isNumOp(const LexToken& t, Slot slot)
{
    return t.kind == LexKind::Hash || t.kind == LexKind::Zero || t.kind == LexKind::QMark
        || (t.kind == LexKind::Digit && slot == Slot::Den);
}

int countNonHash(const std::string& s)
{
    return static_cast<int>(std::count_if(s.begin(), s.end(), [](char c) { return c != '#'; }));
}

FormatToken literal(std::string text)
{
    FormatToken p;
    p.kind = TokenKind::Literal;
    p.value = std::move(text);
    return p;
}

// The currency text of a [$…] tag, and whether it asks for the system's long date or time.
struct LocaleTag {
    std::string currency;
    int calendar = 0; // 1 Gregorian, 6 Hijri, 0 unsaid
    bool sysDate = false;
    bool sysTime = false;
};

LocaleTag parseLocaleTag(const std::string& value)
{
    LocaleTag tag;
    const auto dash = value.find('-');
    if (dash == std::string::npos) {
        tag.currency = value;
        return tag;
    }
    const std::string id = value.substr(dash + 1);
    const bool hex = id.size() >= 3 && id.size() <= 8 && std::all_of(id.begin(), id.end(), ascii::isHexDigit);
    if (hex) {
        unsigned long full = 0;
        std::from_chars(id.data(), id.data() + id.size(), full, 16);
        const unsigned long code = full & 0xFFFF;
        tag.calendar = static_cast<int>((full >> 16) & 0xFF);
        if (code == 0xF800) {
            tag.sysDate = true;
            return tag;
        }
        if (code == 0xF400) {
            tag.sysTime = true;
            return tag;
        }
    } else if (id == "x-sysdate") {
        tag.sysDate = true;
        return tag;
    } else if (id == "x-systime") {
        tag.sysTime = true;
        return tag;
    }
    tag.currency = value.substr(0, dash);
    return tag;
}

class SectionParser {
public:
    SectionParser(std::string_view code, const std::vector<LexToken>& tokens, std::size_t start)
        : m_code(code)
        , m_lexed(tokens)
        , m_start(start)
    {
    }

    SectionResult parse();

private:
    std::vector<std::string>& chunks(Slot slot);
    void addDateToken(FormatToken bit);
    void finish();

    std::string_view m_code;
    const std::vector<LexToken>& m_lexed;
    std::size_t m_start;
    FormatSection m_s;
    std::vector<std::string> m_int, m_frac, m_man, m_num, m_den;
    std::vector<std::size_t> m_dateTokens; // indexes into m_s.tokens
    bool m_haveSlash = false;
};

std::vector<std::string>& SectionParser::chunks(Slot slot)
{
    switch (slot) {
    case Slot::Int:
        return m_int;
    case Slot::Frac:
        return m_frac;
    case Slot::Man:
        return m_man;
    case Slot::Num:
        return m_num;
    case Slot::Den:
        return m_den;
    }
    return m_int;
}

void SectionParser::addDateToken(FormatToken bit)
{
    m_s.dateUnits |= bit.unit;
    m_dateTokens.push_back(m_s.tokens.size());
    m_s.tokens.push_back(std::move(bit));
}

SectionResult SectionParser::parse()
{
    Slot slot = Slot::Int;
    std::ptrdiff_t lastChunk = -1; // index into the section's tokens of the digits being extended
    const LexToken* last = nullptr;
    std::size_t index = m_start;
    bool haveLocale = false;
    for (; index < m_lexed.size(); ++index) {
        const LexToken& token = m_lexed[index];
        const LexKind type = token.kind;
        if (type == LexKind::Break)
            break;
        if (type == LexKind::General) {
            m_s.general = true;
            m_s.tokens.push_back(makeToken(TokenKind::General));
        } else if (isNumOp(token, slot)) {
            auto& pt = chunks(slot);
            if (last && (isNumOp(*last, slot) || last->kind == LexKind::Group) && lastChunk >= 0 && !pt.empty()) {
                pt.back() += token.value;
                m_s.tokens[static_cast<std::size_t>(lastChunk)].value += token.value;
            } else {
                pt.push_back(token.value);
                FormatToken p;
                p.kind = slot == Slot::Int ? TokenKind::IntDigits
                    : slot == Slot::Frac   ? TokenKind::FracDigits
                    : slot == Slot::Man    ? TokenKind::ExpDigits
                    : slot == Slot::Num    ? TokenKind::NumDigits
                                           : TokenKind::DenDigits;
                p.value = token.value;
                lastChunk = static_cast<std::ptrdiff_t>(m_s.tokens.size());
                m_s.tokens.push_back(std::move(p));
            }
        } else if (type == LexKind::Paren || type == LexKind::Digit) {
            m_s.tokens.push_back(literal(token.value));
        } else if (type == LexKind::Slash) {
            m_haveSlash = true;
            auto& pt = chunks(slot);
            if (!pt.empty()) {
                if (lastChunk < 0)
                    failFormat(m_code, "a fraction needs a numerator");
                m_s.fractions = true;
                m_num.push_back(pt.back());
                pt.pop_back();
                m_s.tokens[static_cast<std::size_t>(lastChunk)].kind = TokenKind::NumDigits;
                slot = Slot::Den;
                m_s.tokens.push_back(makeToken(TokenKind::Divide));
            } else {
                m_s.tokens.push_back(literal("/"));
            }
        } else if (type == LexKind::Comma) {
            m_s.tokens.push_back(literal(","));
        } else if (type == LexKind::Scale) {
            m_s.scale = std::pow(0.001, static_cast<double>(token.raw.size()));
        } else if (type == LexKind::Group) {
            if (slot == Slot::Int)
                m_s.grouping = true;
            if (slot == Slot::Den)
                failFormat(m_code, "the digits of a denominator cannot be grouped");
        } else if (type == LexKind::Space) {
            m_s.tokens.push_back(makeToken(TokenKind::Space));
        } else if (type == LexKind::Text) {
            m_s.text = true;
            m_s.tokens.push_back(makeToken(TokenKind::Text));
        } else if (type == LexKind::Plus) {
            m_s.tokens.push_back(makeToken(TokenKind::Plus));
        } else if (type == LexKind::Minus) {
            m_s.tokens.push_back(makeToken(TokenKind::Minus));
        } else if (type == LexKind::Duration) {
            const char c = ascii::lower(token.value[0]);
            FormatToken bit;
            bit.kind = c == 'h' ? TokenKind::ElapsedHours
                : c == 'm'      ? TokenKind::ElapsedMinutes
                                : TokenKind::ElapsedSeconds;
            bit.unit = c == 'h' ? kUnitHour : c == 'm' ? kUnitMinute : kUnitSecond;
            bit.width = static_cast<int>(token.value.size());
            addDateToken(std::move(bit));
        } else if (m_s.dateUnits && type == LexKind::Point && index + 1 < m_lexed.size()
                   && m_lexed[index + 1].kind == LexKind::Zero) {
            // .0 .00 .000 after a time: fractions of a second
            int dec = 1;
            ++index;
            while (dec < 3 && index + 1 < m_lexed.size() && m_lexed[index + 1].kind == LexKind::Zero) {
                ++dec;
                ++index;
            }
            static constexpr int kUnits[] = {kUnitSecond, kUnitDeciSecond, kUnitCentiSecond, kUnitMilliSecond};
            FormatToken bit;
            bit.kind = TokenKind::SubSecond;
            bit.unit = kUnits[dec];
            bit.width = dec;
            m_s.dateUnits |= bit.unit;
            m_s.dateEval = true;
            m_s.secDecimals = std::max(m_s.secDecimals, dec);
            m_s.tokens.push_back(std::move(bit));
        } else if (type == LexKind::Calendar) {
            if (!haveLocale)
                m_s.hijri = token.value[1] == '2';
        } else if (type == LexKind::DateTime) {
            std::string v = token.value;
            for (auto& ch : v)
                ch = ascii::lower(ch);
            const char first = v[0];
            FormatToken bit;
            bool haveBit = true;
            if (v == "y" || v == "yy") {
                bit.kind = TokenKind::Year2;
                bit.unit = kUnitYear;
            } else if (first == 'y' || first == 'e') {
                bit.kind = TokenKind::Year4;
                bit.unit = kUnitYear;
            } else if (v == "b" || v == "bb") {
                bit.kind = TokenKind::BuddhistYear2;
                bit.unit = kUnitYear;
            } else if (first == 'b') {
                bit.kind = TokenKind::BuddhistYear4;
                bit.unit = kUnitYear;
            } else if (v == "d" || v == "dd") {
                bit.kind = TokenKind::Day;
                bit.unit = kUnitDay;
                bit.pad = v == "dd";
            } else if (v == "ddd" || v == "aaa") {
                bit.kind = TokenKind::WeekdayShort;
                bit.unit = kUnitDay;
            } else if (first == 'd' || first == 'a') {
                bit.kind = TokenKind::WeekdayLong;
                bit.unit = kUnitDay;
            } else if (first == 'h') {
                bit.kind = TokenKind::Hour;
                bit.unit = kUnitHour;
                bit.pad = v.size() > 1;
            } else if (first == 'm') {
                haveBit = false;
                if (v.size() == 3 || v.size() >= 4) {
                    bit.kind = v.size() == 3 ? TokenKind::MonthShort
                        : v.size() == 5      ? TokenKind::MonthLetter
                                             : TokenKind::MonthLong;
                    bit.unit = kUnitMonth;
                    haveBit = true;
                }
                // m and mm mean minutes right after hours or seconds, else months for now
                if (!haveBit && !m_dateTokens.empty()) {
                    FormatToken& prev = m_s.tokens[m_dateTokens.back()];
                    if (!prev.used && (prev.unit & (kUnitHour | kUnitSecond))) {
                        prev.used = true;
                        bit.kind = TokenKind::Minute;
                        bit.unit = kUnitMinute;
                        bit.pad = v.size() > 1;
                        haveBit = true;
                    }
                }
                if (!haveBit) {
                    bit.kind = TokenKind::Month;
                    bit.unit = kUnitMonth;
                    bit.pad = v.size() > 1;
                    bit.indeterminate = true;
                    haveBit = true;
                }
            } else if (first == 's') {
                bit.kind = TokenKind::Second;
                bit.unit = kUnitSecond;
                bit.pad = v.size() > 1;
                if (!m_dateTokens.empty()) {
                    // a month field right before seconds was a minute field
                    FormatToken& prev = m_s.tokens[m_dateTokens.back()];
                    if (prev.unit & kUnitMinute) {
                        bit.used = true;
                    } else if (prev.indeterminate) {
                        prev.indeterminate = false;
                        prev.unit = kUnitMinute;
                        prev.kind = TokenKind::Minute;
                        bit.used = true;
                    }
                }
            } else {
                haveBit = false; // g: era names, shown as nothing
            }
            if (haveBit) {
                m_s.dateEval = true;
                addDateToken(std::move(bit));
            }
        } else if (type == LexKind::AmPm) {
            m_s.clock = 12;
            m_s.dateUnits |= kUnitHour;
            m_s.dateEval = true;
            FormatToken p = makeToken(TokenKind::AmPm);
            p.pad = token.value == "A/P";
            p.value = token.raw;
            m_s.tokens.push_back(std::move(p));
        } else if (type == LexKind::String || type == LexKind::Escaped || type == LexKind::Char) {
            m_s.tokens.push_back(literal(token.value));
        } else if (type == LexKind::Condition) {
            const std::string& v = token.value;
            std::size_t i = 0;
            Comparison op = Comparison::None;
            if (v.compare(0, 2, "<=") == 0) {
                op = Comparison::LessEqual;
                i = 2;
            } else if (v.compare(0, 2, "<>") == 0) {
                op = Comparison::NotEqual;
                i = 2;
            } else if (v.compare(0, 2, ">=") == 0) {
                op = Comparison::GreaterEqual;
                i = 2;
            } else if (v[0] == '<') {
                op = Comparison::Less;
                i = 1;
            } else if (v[0] == '>') {
                op = Comparison::Greater;
                i = 1;
            } else {
                op = Comparison::Equal;
                i = 1;
            }
            while (i < v.size() && ascii::isSpace(v[i]))
                ++i;
            double operand = 0;
            const auto res = std::from_chars(v.data() + i, v.data() + v.size(), operand);
            if (res.ec != std::errc())
                failFormat(m_code, "the condition [" + v + "] has no number");
            m_s.condition = op;
            m_s.operand = operand;
        } else if (type == LexKind::Locale) {
            const LocaleTag tag = parseLocaleTag(token.value);
            if (!tag.currency.empty())
                m_s.tokens.push_back(literal(tag.currency));
            m_s.sysDate = m_s.sysDate || tag.sysDate;
            m_s.sysTime = m_s.sysTime || tag.sysTime;
            if (tag.calendar == 1 || tag.calendar == 6)
                m_s.hijri = tag.calendar == 6;
            haveLocale = true;
        } else if (type == LexKind::Color) {
            m_s.color = token.value;
        } else if (type == LexKind::Percent) {
            m_s.scale = 100;
            m_s.percent = true;
            m_s.tokens.push_back(literal("%"));
        } else if (type == LexKind::Point) {
            FormatToken p = makeToken(TokenKind::Point);
            p.value = token.value;
            m_s.tokens.push_back(std::move(p));
            if (!m_s.dateUnits) {
                m_s.decFractions = true;
                slot = Slot::Frac;
            }
        } else if (type == LexKind::Exp) {
            m_s.exponential = true;
            m_s.expPlus = token.value == "+";
            slot = Slot::Man;
            FormatToken p = makeToken(TokenKind::ExpMark);
            p.value = token.raw.substr(0, 1);
            m_s.tokens.push_back(std::move(p));
        } else if (type == LexKind::Skip || type == LexKind::Fill) {
            FormatToken p = makeToken(type == LexKind::Skip ? TokenKind::Skip : TokenKind::Fill);
            p.value = token.value;
            m_s.tokens.push_back(std::move(p));
        } else if (type == LexKind::DbNum) {
            int n = 0;
            std::from_chars(token.value.data() + 5, token.value.data() + token.value.size(), n);
            if (n < 1 || n > 4)
                failFormat(m_code, "unknown modifier [" + token.value + "]");
        } else if (type == LexKind::NatNum || type == LexKind::Modifier) {
            failFormat(m_code, "unknown modifier [" + token.value + "]");
        } else if (type == LexKind::Error) {
            failFormat(m_code, "unexpected \"" + token.raw + "\"");
        } else {
            failFormat(m_code, "unexpected \"" + token.raw + "\"");
        }
        last = &token;
    }
    finish();
    return {std::move(m_s), index - m_start};
}

void SectionParser::finish()
{
    FormatSection& s = m_s;
    if ((s.fractions && s.decFractions) || (s.grouping && m_int.empty()) || (s.fractions && s.exponential)
        || (s.fractions && (m_den.empty() || m_num.empty())) || (m_haveSlash && !s.fractions && !s.dateUnits)
        || (s.exponential && ((m_int.size() + m_frac.size()) * m_man.size()) == 0)) {
        if (s.exponential)
            failFormat(m_code, "scientific notation needs digits before and after the E");
        if (m_haveSlash)
            failFormat(m_code, "a fraction needs digits on both sides of the slash");
        failFormat(m_code, "the digit placeholders do not fit together");
    }
    auto join = [](const std::vector<std::string>& v) {
        std::string out;
        for (const auto& x : v)
            out += x;
        return out;
    };
    const std::string intPattern = join(m_int);
    const std::string fracPattern = join(m_frac);
    s.intMax = static_cast<int>(intPattern.size());
    int minimum = 0;
    for (std::size_t i = 0; i < intPattern.size(); ++i) {
        const char ch = intPattern[intPattern.size() - 1 - i];
        if (ch == '?' || ascii::isDigit(ch))
            minimum = static_cast<int>(i) + 1;
    }
    s.intMin = minimum;
    s.fracMax = static_cast<int>(fracPattern.size());

    std::string numPat = join(m_num);
    std::string denPat = m_den.empty() ? std::string() : m_den.front();
    const bool padded = denPat.find('?') != std::string::npos || numPat.find('?') != std::string::npos;
    if (padded) {
        // a padded numerator pads the denominator too
        for (auto& ch : denPat)
            if (ascii::isDigit(ch))
                ch = '?';
        if (!denPat.empty() && denPat.back() == '#')
            denPat.back() = '?';
        s.numMin = countNonHash(numPat);
        if (!numPat.empty() && numPat.back() == '#')
            numPat.back() = '?';
    } else {
        s.numMin = countNonHash(numPat);
    }
    s.denMax = static_cast<int>(denPat.size());
    s.denMin = countNonHash(denPat);
    s.intPattern = intPattern;
    s.manPattern = join(m_man);
    s.numPattern = numPat;
    s.denPattern = denPat;
    if (!m_den.empty()) {
        std::string digits;
        for (char ch : join(m_den))
            if (ascii::isDigit(ch))
                digits += ch;
        if (!digits.empty() && digits.size() <= 9)
            std::from_chars(digits.data(), digits.data() + digits.size(), s.denominator);
    }
    s.integer = !intPattern.empty();
    s.intChunks = m_int.size();

    if (!s.integer && !s.exponential && !fracPattern.empty()) {
        // ".00" shows the integer part as "#" would
        auto it = std::find_if(s.tokens.begin(), s.tokens.end(),
                               [](const FormatToken& p) { return p.kind == TokenKind::Point; });
        FormatToken p;
        p.kind = TokenKind::IntDigits;
        p.value.assign(1, '#');
        s.tokens.insert(it, std::move(p));
        s.integer = true;
        s.intPattern.assign(1, '#');
        s.intChunks = 1;
        s.intMax = 1;
    }

    // a section of directives only ([Red]) shows the number as General
    if (s.tokens.empty() && m_start < m_lexed.size() && m_lexed[m_start].raw.size() > 1
        && m_lexed[m_start].raw[0] == '[' && m_lexed[m_start].raw[1] != '$') {
        s.general = true;
        s.tokens.push_back(makeToken(TokenKind::General));
    }

    if (s.fractions) {
        // literals around an empty fraction vanish with it
        for (std::size_t i = 0; i + 1 < s.tokens.size(); ++i) {
            FormatToken& p = s.tokens[i];
            if (p.kind != TokenKind::Literal && p.kind != TokenKind::Space)
                continue;
            const TokenKind next = s.tokens[i + 1].kind;
            if (next == TokenKind::NumDigits)
                p.rule = FractionRule::NumInt;
            else if (next == TokenKind::Divide)
                p.rule = FractionRule::Num;
            else if (next == TokenKind::DenDigits)
                p.rule = FractionRule::Den;
        }
    }
    if (s.grouping && m_int.size() > 1)
        s.grouping = false;
}

} // namespace

SectionResult parseFormatSection(std::string_view code, const std::vector<LexToken>& tokens, std::size_t start)
{
    return SectionParser(code, tokens, start).parse();
}

} // namespace numfmt

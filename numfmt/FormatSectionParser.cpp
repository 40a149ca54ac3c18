/*
 * Parses one section of a lexed format code into a FormatSection. SectionParser walks the tokens
 * from a start index up to the next Break and hands each one to addToken. Digit placeholders
 * collect into runs for the current slot (integer, decimal, exponent, numerator or denominator);
 * other tokens become render tokens, date fields or directives. The slot moves on at a point, an E
 * or a slash, and m_lastChunk lets one run grow inside a single token. finish then checks that the
 * placeholders fit, derives patterns and limits, and adds implied parts; failFormat throws
 * FormatError on any error.
 */
#include "numfmt/internal/FormatSectionParser.h"

#include "numfmt/NumberFormat.h"
#include "numfmt/internal/AsciiText.h"
#include "numfmt/internal/FormatDateParser.h"
#include "numfmt/internal/FormatDirectives.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace numfmt {

// Never returns: every caller relies on the throw to stop parsing.
void failFormat(std::string_view code, const std::string& why)
{
    throw FormatError("Invalid number format \"" + std::string(code) + "\": " + why);
}

namespace {

enum class Slot { Int, Frac, Man, Num, Den };

// Only in the denominator slot does a written digit count as a placeholder, so in "?/8" the 8
// joins the denominator run; anywhere else addToken keeps a Digit as a literal.
bool isNumOp(const LexToken& t, Slot slot)
{
    return t.kind == LexKind::Hash || t.kind == LexKind::Zero || t.kind == LexKind::QMark
        || (t.kind == LexKind::Digit && slot == Slot::Den);
}

// The count of placeholders that always show a digit. For "#0?" it is 2.
int countNonHash(const std::string& s)
{
    return static_cast<int>(std::count_if(s.begin(), s.end(), [](char c) { return c != '#'; }));
}

std::string join(const std::vector<std::string>& runs)
{
    std::string out;
    for (const auto& run : runs)
        out += run;
    return out;
}

FormatToken literal(std::string text)
{
    FormatToken token = makeToken(TokenKind::Literal);
    token.value = std::move(text);
    return token;
}

// Built for one call: parse moves m_s out, so a parser must not be used twice.
class SectionParser {
public:
    SectionParser(std::string_view code, const std::vector<LexToken>& lexed, std::size_t start)
        : m_code(code)
        , m_lexed(lexed)
        , m_start(start)
    {
    }

    SectionResult parse();

private:
    std::vector<std::string>& chunks(Slot slot);
    void addToken(const LexToken& token);
    void addDigits(const LexToken& token);
    void addSlash();
    void addPoint(const LexToken& token);
    void addExponent(const LexToken& token);
    void addCondition(const LexToken& token);
    void addLocaleTag(const LexToken& token);
    void addDirective(const LexToken& token);
    void addSubSecond();
    int numberSystem(const LexToken& token, std::size_t nameLength, int highest) const;
    void finish();
    void checkPlaceholders() const;
    void layOutDigits();
    void layOutFraction();
    void implyIntegerDigit();
    void markFractionLiterals();

    std::string_view m_code;
    // m_last points into this vector, so the tokens must outlive the parser.
    const std::vector<LexToken>& m_lexed;
    std::size_t m_start;
    std::size_t m_index = 0; // the token being read
    FormatSection m_s;
    // Initialised from m_s, so it must stay declared after m_s.
    FormatDateParser m_dates{m_s};
    // One entry per run of placeholders; separate runs matter for intChunks and for which run
    // becomes a numerator.
    std::vector<std::string> m_int, m_frac, m_man, m_num, m_den;
    Slot m_slot = Slot::Int; // where digit placeholders go
    // Set only by addDigits, so when it is non-negative it names a digit token.
    std::ptrdiff_t m_lastChunk = -1; // index into the section's tokens of the digits being extended
    // The previous token, which lets addDigits decide whether to extend the current run.
    const LexToken* m_last = nullptr;
    bool m_haveSlash = false;
    bool m_haveLocale = false;
    // Collected from [DBNum], [NatNum] and the locale tag, and combined only in finish.
    int m_dbNum = 0;
    int m_natNum = 0;
    int m_language = 0;
    int m_numeralShape = 0;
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
    // Reached only for a value outside the enum.
    return m_int;
}

SectionResult SectionParser::parse()
{
    // addSubSecond may advance m_index itself; the loop's increment then steps past the last zero
    // it consumed.
    for (m_index = m_start; m_index < m_lexed.size(); ++m_index) {
        const LexToken& token = m_lexed[m_index];
        if (token.kind == LexKind::Break)
            break;
        addToken(token);
        m_last = &token;
    }
    finish();
    // The count of tokens used leaves out the Break, which readSections steps over.
    return {std::move(m_s), m_index - m_start};
}

void SectionParser::addToken(const LexToken& token)
{
    // Placeholders are checked before the sub-second case, so in a date section a 0 not preceded
    // by a point still counts as a digit.
    if (isNumOp(token, m_slot)) {
        addDigits(token);
        return;
    }
    if (m_s.dateUnits && token.kind == LexKind::Point && m_index + 1 < m_lexed.size()
        && m_lexed[m_index + 1].kind == LexKind::Zero) {
        addSubSecond();
        return;
    }
    switch (token.kind) {
    case LexKind::General:
        m_s.general = true;
        m_s.tokens.push_back(makeToken(TokenKind::General));
        break;
    case LexKind::Paren:
    case LexKind::Digit:
    case LexKind::String:
    case LexKind::Escaped:
    case LexKind::Char:
        m_s.tokens.push_back(literal(token.value));
        break;
    case LexKind::Slash:
        addSlash();
        break;
    case LexKind::Comma:
        m_s.tokens.push_back(literal(","));
        break;
    case LexKind::Scale:
        // Each character of the token's raw text divides by 1000: ",," gives 0.001² = 1e-6. A
        // later % overwrites this scale, and a later comma run overwrites the %'s.
        m_s.scale = std::pow(0.001, static_cast<double>(token.raw.size()));
        break;
    // Outside the integer and denominator slots, a group comma is dropped without leaving a token.
    case LexKind::Group:
        if (m_slot == Slot::Int)
            m_s.grouping = true;
        if (m_slot == Slot::Den)
            failFormat(m_code, "the digits of a denominator cannot be grouped");
        break;
    case LexKind::Space:
        m_s.tokens.push_back(makeToken(TokenKind::Space));
        break;
    case LexKind::Text:
        m_s.text = true;
        m_s.tokens.push_back(makeToken(TokenKind::Text));
        break;
    case LexKind::Plus:
        m_s.tokens.push_back(makeToken(TokenKind::Plus));
        break;
    case LexKind::Minus:
        m_s.tokens.push_back(makeToken(TokenKind::Minus));
        break;
    case LexKind::Percent:
        m_s.scale = 100;
        m_s.percent = true;
        m_s.tokens.push_back(literal("%"));
        break;
    case LexKind::Point:
        addPoint(token);
        break;
    case LexKind::Exp:
        addExponent(token);
        break;
    case LexKind::Skip:
    case LexKind::Fill: {
        FormatToken t = makeToken(token.kind == LexKind::Skip ? TokenKind::Skip : TokenKind::Fill);
        t.value = token.value;
        m_s.tokens.push_back(std::move(t));
        break;
    }
    case LexKind::Duration:
        m_dates.addElapsed(token);
        break;
    case LexKind::DateTime:
        m_dates.addField(token);
        break;
    case LexKind::AmPm:
        m_dates.addAmPm(token);
        break;
    default:
        addDirective(token);
    }
}

// What a bracket or a calendar letter asks of the section.
void SectionParser::addDirective(const LexToken& token)
{
    switch (token.kind) {
    case LexKind::Calendar:
        // Letters after a locale tag are ignored, so the tag's calendar wins; letters before it
        // can still be overridden by the tag.
        if (!m_haveLocale)
            m_s.hijri = token.value[1] == '2';
        break;
    case LexKind::Condition:
        addCondition(token);
        break;
    case LexKind::Locale:
        addLocaleTag(token);
        break;
    case LexKind::Color:
        m_s.color = token.value;
        break;
    case LexKind::DbNum:
        m_dbNum = numberSystem(token, 5, 4);
        break;
    case LexKind::NatNum:
        m_natNum = numberSystem(token, 6, 12);
        break;
    case LexKind::Modifier:
        // failFormat throws, so the fall into default never runs.
        failFormat(m_code, "unknown modifier [" + token.value + "]");
    default:
        failFormat(m_code, "unexpected \"" + token.raw + "\"");
    }
}

// 0, # and ?: a new run of placeholders, or more of the run just before.
void SectionParser::addDigits(const LexToken& token)
{
    auto& runs = chunks(m_slot);
    // A placeholder extends the run when the token just before it was a placeholder or a group
    // comma. "#,##0" becomes the single run "###0" in one token, while "0 0" makes two runs.
    if (m_last && (isNumOp(*m_last, m_slot) || m_last->kind == LexKind::Group) && m_lastChunk >= 0 && !runs.empty()) {
        runs.back() += token.value;
        m_s.tokens[static_cast<std::size_t>(m_lastChunk)].value += token.value;
        return;
    }
    runs.push_back(token.value);
    FormatToken t;
    t.kind = m_slot == Slot::Int ? TokenKind::IntDigits
        : m_slot == Slot::Frac   ? TokenKind::FracDigits
        : m_slot == Slot::Man    ? TokenKind::ExpDigits
        : m_slot == Slot::Num    ? TokenKind::NumDigits
                                 : TokenKind::DenDigits;
    t.value = token.value;
    m_lastChunk = static_cast<std::ptrdiff_t>(m_s.tokens.size());
    m_s.tokens.push_back(std::move(t));
}

// After digits, a slash makes them a numerator; elsewhere it is a literal.
void SectionParser::addSlash()
{
    // Set even for a literal slash, so checkPlaceholders rejects a slash outside fractions and
    // dates.
    m_haveSlash = true;
    auto& runs = chunks(m_slot);
    // With no digits before it in this slot, as in "d/m", the slash is only text.
    if (runs.empty()) {
        m_s.tokens.push_back(literal("/"));
        return;
    }
    if (m_lastChunk < 0)
        failFormat(m_code, "a fraction needs a numerator");
    m_s.fractions = true;
    // Only the last run becomes the numerator. In "# ?/8" the "?" moves to m_num and its token is
    // retagged, while "#" stays the integer.
    m_num.push_back(runs.back());
    runs.pop_back();
    m_s.tokens[static_cast<std::size_t>(m_lastChunk)].kind = TokenKind::NumDigits;
    m_slot = Slot::Den;
    m_s.tokens.push_back(makeToken(TokenKind::Divide));
}

void SectionParser::addPoint(const LexToken& token)
{
    FormatToken t = makeToken(TokenKind::Point);
    t.value = token.value;
    m_s.tokens.push_back(std::move(t));
    // In a date section the point stays a token and does not open a decimal slot.
    if (!m_s.dateUnits) {
        m_s.decFractions = true;
        m_slot = Slot::Frac;
    }
}

void SectionParser::addExponent(const LexToken& token)
{
    m_s.exponential = true;
    m_s.expPlus = token.value == "+";
    m_slot = Slot::Man;
    FormatToken t = makeToken(TokenKind::ExpMark);
    // Only the first raw character is kept as the shown mark.
    t.value = token.raw.substr(0, 1);
    m_s.tokens.push_back(std::move(t));
}

void SectionParser::addCondition(const LexToken& token)
{
    const auto condition = parseCondition(token.value);
    if (!condition)
        failFormat(m_code, "the condition [" + token.value + "] has no number");
    m_s.condition = condition->comparison;
    m_s.operand = condition->operand;
}

void SectionParser::addLocaleTag(const LexToken& token)
{
    const LocaleTag tag = parseLocaleTag(token.value);
    if (!tag.currency.empty())
        m_s.tokens.push_back(literal(tag.currency));
    m_s.sysDate = m_s.sysDate || tag.sysDate;
    m_s.sysTime = m_s.sysTime || tag.sysTime;
    // Only calendar values 1 and 6 decide hijri; any other value leaves the section's current
    // setting.
    if (tag.calendar == 1 || tag.calendar == 6)
        m_s.hijri = tag.calendar == 6;
    if (tag.language)
        m_language = tag.language;
    if (tag.numeralShape)
        m_numeralShape = tag.numeralShape;
    // Blocks any later calendar letter in addDirective.
    m_haveLocale = true;
}

// [DBNum2], [NatNum12]: the number after the name, within its range.
int SectionParser::numberSystem(const LexToken& token, std::size_t nameLength, int highest) const
{
    int n = -1;
    // With no digits after the name, n stays -1 and fails. The ranges are DBNum 1 to 4 and NatNum
    // 0 to 12: [DBNum0] fails, while [NatNum0] is accepted.
    std::from_chars(token.value.data() + nameLength, token.value.data() + token.value.size(), n);
    if (n < 0 || n > highest || (n == 0 && nameLength == 5))
        failFormat(m_code, "unknown modifier [" + token.value + "]");
    return n;
}

// .0 .00 .000 after a time: fractions of a second
void SectionParser::addSubSecond()
{
    int decimals = 1;
    // The first zero is consumed here, and at most two more follow, so ".0000" takes three
    // decimals and leaves the fourth zero for the next token.
    ++m_index;
    while (decimals < 3 && m_index + 1 < m_lexed.size() && m_lexed[m_index + 1].kind == LexKind::Zero) {
        ++decimals;
        ++m_index;
    }
    m_dates.addSubSecond(decimals);
}

void SectionParser::finish()
{
    // checkPlaceholders reads the raw runs before any layout. layOutDigits must come before
    // implyIntegerDigit, which reads the integer flag and fracMax it sets.
    checkPlaceholders();
    layOutDigits();
    layOutFraction();
    implyIntegerDigit();
    // a section of directives only ([Red]) shows the number as General
    if (m_s.tokens.empty() && m_start < m_lexed.size() && m_lexed[m_start].raw.size() > 1
        && m_lexed[m_start].raw[0] == '[' && m_lexed[m_start].raw[1] != '$') {
        m_s.general = true;
        m_s.tokens.push_back(makeToken(TokenKind::General));
    }
    if (m_s.fractions)
        markFractionLiterals();
    // Grouping is kept only when the integer placeholders form one run.
    if (m_s.grouping && m_int.size() > 1)
        m_s.grouping = false;
    m_s.numerals = numeralStyleFor(m_dbNum, m_natNum, m_language, m_numeralShape);
}

void SectionParser::checkPlaceholders() const
{
    const FormatSection& s = m_s;
    // The checks reject: a fraction with decimals or an exponent; a group comma with no integer
    // run left (a slash may have moved it into the numerator); a fraction missing a side; a stray
    // slash; and an exponent without mantissa digits or without digits before it. The messages are
    // tried in that priority order.
    if ((s.fractions && s.decFractions) || (s.grouping && m_int.empty()) || (s.fractions && s.exponential)
        || (s.fractions && (m_den.empty() || m_num.empty())) || (m_haveSlash && !s.fractions && !s.dateUnits)
        || (s.exponential && ((m_int.size() + m_frac.size()) * m_man.size()) == 0)) {
        if (s.exponential)
            failFormat(m_code, "scientific notation needs digits before and after the E");
        if (m_haveSlash)
            failFormat(m_code, "a fraction needs digits on both sides of the slash");
        failFormat(m_code, "the digit placeholders do not fit together");
    }
}

// The integer, decimal and exponent runs, and how many digits each shows at least.
void SectionParser::layOutDigits()
{
    FormatSection& s = m_s;
    s.intPattern = join(m_int);
    s.intMax = static_cast<int>(s.intPattern.size());
    s.intMin = 0;
    // intMin counts from the right up to the leftmost 0, ? or digit. "#00" gives 2, and "0#" also
    // gives 2, because a # to the right of a 0 is counted too.
    for (std::size_t i = 0; i < s.intPattern.size(); ++i) {
        const char ch = s.intPattern[s.intPattern.size() - 1 - i];
        if (ch == '?' || ascii::isDigit(ch))
            s.intMin = static_cast<int>(i) + 1;
    }
    s.fracMax = static_cast<int>(join(m_frac).size());
    s.manPattern = join(m_man);
    s.integer = !s.intPattern.empty();
    s.intChunks = m_int.size();
}

// The numerator and denominator runs, and a denominator written in digits ("?/8").
void SectionParser::layOutFraction()
{
    FormatSection& s = m_s;
    std::string numPat = join(m_num);
    // Only the first denominator run shapes the pattern, but every denominator run feeds the
    // written denominator below.
    std::string denPat = m_den.empty() ? std::string() : m_den.front();
    // In "# #?/##" the numerator has a ?, so the denominator's last # becomes ? ("#?"). numMin is
    // taken before this change: 1 for "#?".
    const bool padded = denPat.find('?') != std::string::npos || numPat.find('?') != std::string::npos;
    s.numMin = countNonHash(numPat);
    if (padded) {
        // a padded numerator pads the denominator too
        for (auto& ch : denPat)
            if (ascii::isDigit(ch))
                ch = '?';
        if (!denPat.empty() && denPat.back() == '#')
            denPat.back() = '?';
        if (!numPat.empty() && numPat.back() == '#')
            numPat.back() = '?';
    }
    s.denMax = static_cast<int>(denPat.size());
    s.denMin = countNonHash(denPat);
    s.numPattern = std::move(numPat);
    s.denPattern = std::move(denPat);
    if (!m_den.empty()) {
        std::string digits;
        for (char ch : join(m_den))
            if (ascii::isDigit(ch))
                digits += ch;
        // At most nine digits, so the value fits in an int. A longer denominator leaves
        // denominator at 0, and the closest-fraction path is used.
        if (!digits.empty() && digits.size() <= 9)
            std::from_chars(digits.data(), digits.data() + digits.size(), s.denominator);
    }
}

// ".00" shows the integer part as "#" would
void SectionParser::implyIntegerDigit()
{
    FormatSection& s = m_s;
    // fracMax > 0 happens only after addPoint has moved the slot, so a Point token is always there
    // to insert before.
    if (s.integer || s.exponential || s.fracMax == 0)
        return;
    auto it = std::find_if(s.tokens.begin(), s.tokens.end(),
                           [](const FormatToken& t) { return t.kind == TokenKind::Point; });
    FormatToken t;
    t.kind = TokenKind::IntDigits;
    t.value.assign(1, '#');
    s.tokens.insert(it, std::move(t));
    s.integer = true;
    s.intPattern.assign(1, '#');
    s.intChunks = 1;
    s.intMax = 1;
}

// Literals around an empty fraction vanish with it.
void SectionParser::markFractionLiterals()
{
    auto& tokens = m_s.tokens;
    // Only the token directly before a fraction part is tagged; the last token has no successor
    // and is never tagged.
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
        FormatToken& t = tokens[i];
        if (t.kind != TokenKind::Literal && t.kind != TokenKind::Space)
            continue;
        const TokenKind next = tokens[i + 1].kind;
        if (next == TokenKind::NumDigits)
            t.rule = FractionRule::NumInt;
        else if (next == TokenKind::Divide)
            t.rule = FractionRule::Num;
        else if (next == TokenKind::DenDigits)
            t.rule = FractionRule::Den;
    }
}

} // namespace

SectionResult parseFormatSection(std::string_view code, const std::vector<LexToken>& tokens, std::size_t start)
{
    return SectionParser(code, tokens, start).parse();
}

} // namespace numfmt

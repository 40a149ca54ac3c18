/*
 * Splits a number format code into LexTokens, each with a kind, a value and the raw text it
 * consumed. lexFormatCode walks the pattern and classifies comma runs itself. For every other
 * position, matchToken tries symbols, letter runs, brackets and quoted text, in that order, before
 * falling back to parentheses, refused letters or a plain character. The position always advances
 * by the raw length. A comma whose role depends on later tokens is kept pending until a
 * placeholder or a section break settles it.
 */
#include "numfmt/internal/FormatLexer.h"

#include "numfmt/internal/AsciiText.h"

namespace numfmt {

namespace {

using ascii::lower;
using ascii::startsWithNoCase;

// A digit placeholder here is ?, # or any of 0-9.
bool isNumOpChar(char c) { return c == '?' || c == '#' || ascii::isDigit(c); }

// Length in bytes of the UTF-8 sequence starting at s[i] (1 for a broken one).
std::size_t charLength(std::string_view s, std::size_t i)
{
    // The lead byte gives the length: 0xF0 and up is four bytes, 0xE0 three, 0xC0 two. A stray
    // continuation byte counts as one.
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = 1;
    if (c >= 0xF0)
        n = 4;
    else if (c >= 0xE0)
        n = 3;
    else if (c >= 0xC0)
        n = 2;
    // A sequence cut off by the end of the text, or with a bad continuation byte, counts as one
    // byte, so the lexer still moves forward.
    if (i + n > s.size())
        return 1;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
            return 1;
    return n;
}

// Letters the spreadsheet refuses outside quotes (E without a sign, N and their accented forms).
bool isRefusedLetter(std::string_view rest)
{
    static constexpr std::string_view kRefused[]
        = {"E",        "N",        "n",        "\xC3\x88", "\xC3\x89", "\xC3\x8A", "\xC3\x8B", "\xC3\xA8", "\xC3\xA9",
           "\xC3\xAA", "\xC3\xAB", "\xC4\x92", "\xC4\x93", "\xC4\x94", "\xC4\x95", "\xC4\x96", "\xC4\x97", "\xC4\x98",
           "\xC4\x99", "\xC4\x9A", "\xC4\x9B", "\xC8\x84", "\xC8\x85", "\xC8\x86", "\xC8\x87", "\xC8\xA8", "\xC8\xA9",
           "\xC3\x91", "\xC3\xB1", "\xC5\x83", "\xC5\x84", "\xC5\x85", "\xC5\x86", "\xC5\x87", "\xC5\x88", "\xC7\xB8",
           "\xC7\xB9", "[",        "\"",       "*",        "/",        "\\",       "_"};
    // Entries are matched as prefixes of rest, so multi-byte entries match whole sequences. An
    // unclosed quote, a bracket no matcher accepts, or a trailing backslash, underscore or
    // asterisk also ends up here as an Error token.
    for (auto r : kRefused)
        if (rest.substr(0, r.size()) == r)
            return true;
    return false;
}

// [<=-1.5] style condition: returns the bracket's length, or 0.
std::size_t matchCondition(std::string_view s)
{
    // At least an opening bracket, an operator and one more character are needed.
    if (s.size() < 3 || s[0] != '[')
        return 0;
    std::size_t i = 1;
    // The operator accepted is <, <=, <>, >, >= or =. For example, [<=-1.5] stops at the ] at
    // index 7, so its length is 8.
    if (s[i] == '<') {
        ++i;
        if (i < s.size() && (s[i] == '=' || s[i] == '>'))
            ++i;
    } else if (s[i] == '>') {
        ++i;
        if (i < s.size() && s[i] == '=')
            ++i;
    } else if (s[i] == '=') {
        ++i;
    } else {
        return 0;
    }
    while (i < s.size() && ascii::isSpace(s[i]))
        ++i;
    if (i < s.size() && s[i] == '-')
        ++i;
    const std::size_t start = i;
    while (i < s.size() && (s[i] == '.' || ascii::isDigit(s[i])))
        ++i;
    // At least one digit or point is needed, then the closing bracket. A plus sign or an exponent
    // is not accepted.
    if (i == start || i >= s.size() || s[i] != ']')
        return 0;
    return i + 1;
}

// [Red], [Color 10] and the like: returns the bracket's length, or 0.
std::size_t matchColor(std::string_view s)
{
    static constexpr std::string_view kNames[]
        = {"black", "blue", "cyan", "green", "magenta", "red", "white", "yellow"};
    // Names match case-insensitively after the bracket, and the ] must follow at once: [Red] has
    // length 5.
    for (auto name : kNames)
        if (startsWithNoCase(s.substr(1), name) && s.size() > name.size() + 1 && s[name.size() + 1] == ']')
            return name.size() + 2;
    // Index 6 is just past [color. Spaces and at least one digit must follow before the ], so both
    // [Color 10] and [Color10] match.
    if (startsWithNoCase(s.substr(1), "color")) {
        std::size_t i = 6;
        while (i < s.size() && ascii::isSpace(s[i]))
            ++i;
        const std::size_t start = i;
        while (i < s.size() && ascii::isDigit(s[i]))
            ++i;
        if (i > start && i < s.size() && s[i] == ']')
            return i + 1;
    }
    return 0;
}

// [DBNum1] / [NatNum1]: returns the bracket's length, or 0.
std::size_t matchNumberSystem(std::string_view s, std::string_view name)
{
    if (!startsWithNoCase(s.substr(1), name))
        return 0;
    std::size_t i = 1 + name.size();
    const std::size_t start = i;
    // Only one or two digits may follow the name, so [DBNum123] is rejected because the third
    // digit stands where ] must be.
    while (i < s.size() && i - start < 2 && ascii::isDigit(s[i]))
        ++i;
    if (i == start || i >= s.size() || s[i] != ']')
        return 0;
    return i + 1;
}

LexToken makeLex(LexKind kind, std::string_view raw, std::string_view value)
{
    // Arguments come raw first, then value, but they are stored value first, then raw, matching
    // the brace order used for commas in lexFormatCode.
    return LexToken{kind, std::string(value), std::string(raw)};
}

// General and the one-character symbols; empty raw when `rest` starts with neither.
LexToken matchSymbol(std::string_view rest)
{
    // General matches in any case, and its value keeps the original letters.
    if (startsWithNoCase(rest, "general"))
        return makeLex(LexKind::General, rest.substr(0, 7), rest.substr(0, 7));
    static constexpr struct {
        char c;
        LexKind kind;
    } kSymbols[] = {{'#', LexKind::Hash},  {'0', LexKind::Zero},  {'?', LexKind::QMark},  {'/', LexKind::Slash},
                    {';', LexKind::Break}, {'@', LexKind::Text},  {'+', LexKind::Plus},   {'-', LexKind::Minus},
                    {'.', LexKind::Point}, {' ', LexKind::Space}, {'%', LexKind::Percent}};
    // A 0 becomes a Zero token here, so only 1-9 reach the Digit case in matchLetters.
    for (const auto& symbol : kSymbols)
        if (rest[0] == symbol.c)
            return makeLex(symbol.kind, rest.substr(0, 1), rest.substr(0, 1));
    return {};
}

// AM/PM, digits, calendars, the exponent mark and runs of date letters.
LexToken matchLetters(std::string_view rest, bool afterDigits)
{
    const char c = rest[0];
    // Only all upper-case or all lower-case AM/PM matches. The short A/P form always gets the
    // value A/P.
    if (rest.substr(0, 5) == "AM/PM" || rest.substr(0, 5) == "am/pm")
        return makeLex(LexKind::AmPm, rest.substr(0, 5), rest.substr(0, 5));
    if (rest.substr(0, 3) == "A/P" || rest.substr(0, 3) == "a/p")
        return makeLex(LexKind::AmPm, rest.substr(0, 3), "A/P");
    if (c >= '1' && c <= '9')
        return makeLex(LexKind::Digit, rest.substr(0, 1), rest.substr(0, 1));
    // B1 and B2 name calendars. A lone B at the very end is an Error, and any other B starts a run
    // of date letters.
    if ((c == 'B' || c == 'b') && rest.size() > 1 && (rest[1] == '1' || rest[1] == '2'))
        return makeLex(LexKind::Calendar, rest.substr(0, 2), rest.substr(0, 2));
    if (c == 'B' && rest.size() == 1)
        return makeLex(LexKind::Error, "B", "B");
    // Scientific notation; a lower-case e before any digit placeholder is a year.
    if ((c == 'E' || (c == 'e' && afterDigits)) && rest.size() > 1 && (rest[1] == '+' || rest[1] == '-'))
        return makeLex(LexKind::Exp, rest.substr(0, 2), rest.substr(1, 1));
    // After the exponent check, a run of one date letter in any case becomes one token, such as
    // yyyy or hh. An E without a sign matches nothing here and becomes an Error later.
    const char l = lower(c);
    std::size_t n = 0;
    if (l == 'h' || l == 'm' || l == 's' || l == 'y' || l == 'b' || l == 'd' || l == 'g') {
        while (n < rest.size() && lower(rest[n]) == l)
            ++n;
    } else if (c == 'e') {
        while (n < rest.size() && rest[n] == 'e')
            ++n;
    } else if (l == 'a') {
        while (n < rest.size() && lower(rest[n]) == 'a')
            ++n;
        // Runs of a need at least three letters (aaa, aaaa); a shorter run matches nothing here.
        if (n < 3)
            n = 0;
    }
    if (n)
        return makeLex(LexKind::DateTime, rest.substr(0, n), rest.substr(0, n));
    return {};
}

// A bracketed directive: elapsed time, condition, number system, locale, colour
// or a one-character modifier. Empty raw for a bracket that is none of these.
LexToken matchBracket(std::string_view rest)
{
    // [h] [mm] [ss]: elapsed time
    if (rest.size() > 2) {
        // An elapsed-time bracket repeats one of h, m or s up to the ]; its value is the letters
        // without the brackets, and [hm] does not match.
        const char l = lower(rest[1]);
        if (l == 'h' || l == 'm' || l == 's') {
            std::size_t i = 1;
            while (i < rest.size() && lower(rest[i]) == l)
                ++i;
            if (i < rest.size() && rest[i] == ']')
                return makeLex(LexKind::Duration, rest.substr(0, i + 1), rest.substr(1, i - 1));
        }
    }
    // Each bracket value drops the two bracket characters, so it holds the text between them.
    if (const auto n = matchCondition(rest))
        return makeLex(LexKind::Condition, rest.substr(0, n), rest.substr(1, n - 2));
    if (const auto n = matchNumberSystem(rest, "dbnum"))
        return makeLex(LexKind::DbNum, rest.substr(0, n), rest.substr(1, n - 2));
    if (const auto n = matchNumberSystem(rest, "natnum"))
        return makeLex(LexKind::NatNum, rest.substr(0, n), rest.substr(1, n - 2));
    // A locale runs from [$ to the first ], and its value starts after the $: [$-F800] gives
    // -F800.
    if (rest.size() > 1 && rest[1] == '$') {
        const auto close = rest.find(']');
        if (close != std::string_view::npos)
            return makeLex(LexKind::Locale, rest.substr(0, close + 1), rest.substr(2, close - 2));
    }
    if (const auto n = matchColor(rest))
        return makeLex(LexKind::Color, rest.substr(0, n), rest.substr(1, n - 2));
    // Any one UTF-8 character in brackets, such as [x], is a one-character modifier; [] is
    // excluded.
    if (rest.size() >= 3 && rest[1] != ']') {
        const auto len = charLength(rest, 1);
        if (rest.size() > 1 + len && rest[1 + len] == ']')
            return makeLex(LexKind::Modifier, rest.substr(0, len + 2), rest.substr(1, len));
    }
    return {};
}

// \x, "text", _x and *x: the characters they quote.
LexToken matchQuoted(std::string_view rest)
{
    const char c = rest[0];
    // A backslash quotes one whole UTF-8 character, so raw and value cover all of its bytes.
    if (c == '\\' && rest.size() > 1) {
        const auto len = charLength(rest, 1);
        return makeLex(LexKind::Escaped, rest.substr(0, 1 + len), rest.substr(1, len));
    }
    // An unclosed quote yields no match here.
    if (c == '"') {
        const auto close = rest.find('"', 1);
        if (close != std::string_view::npos)
            return makeLex(LexKind::String, rest.substr(0, close + 1), rest.substr(1, close - 1));
    }
    if ((c == '_' || c == '*') && rest.size() > 1) {
        std::size_t len = charLength(rest, 1);
        // The character after _ or * may itself be escaped. Then it takes the backslash as well,
        // and the value keeps it: *\x has the value \x.
        if (rest[1] == '\\' && rest.size() > 2)
            len = 1 + charLength(rest, 2);
        return makeLex(c == '_' ? LexKind::Skip : LexKind::Fill, rest.substr(0, 1 + len), rest.substr(1, len));
    }
    return {};
}

// One token at the start of `rest` (not a comma).
LexToken matchToken(std::string_view rest, bool afterDigits)
{
    // Order matters: "general" must be tried before the letter runs, where g would start a date
    // run, and 0 must be caught as a Zero token first.
    if (LexToken t = matchSymbol(rest); !t.raw.empty())
        return t;
    if (LexToken t = matchLetters(rest, afterDigits); !t.raw.empty())
        return t;
    if (rest[0] == '[') {
        if (LexToken t = matchBracket(rest); !t.raw.empty())
            return t;
    }
    if (LexToken t = matchQuoted(rest); !t.raw.empty())
        return t;
    // The fallbacks always consume at least one byte, so the loop in lexFormatCode ends.
    const auto len = charLength(rest, 0);
    if (rest[0] == '(' || rest[0] == ')')
        return makeLex(LexKind::Paren, rest.substr(0, 1), rest.substr(0, 1));
    if (isRefusedLetter(rest))
        return makeLex(LexKind::Error, rest.substr(0, len), rest.substr(0, len));
    return makeLex(LexKind::Char, rest.substr(0, len), rest.substr(0, len));
}

} // namespace

std::vector<LexToken> lexFormatCode(std::string_view pattern)
{
    std::vector<LexToken> tokens;
    // Holds the indices of comma tokens given Scale for now whose role later tokens decide.
    std::vector<std::size_t> unresolvedCommas;
    // Only #, 0 and ? set this flag; a Digit token for 1-9 leaves it as it is.
    bool afterDigits = false; // a digit placeholder came earlier in this section
    std::size_t i = 0;
    while (i < pattern.size()) {
        const std::string_view rest = pattern.substr(i);
        // A run of commas forms one token: its raw text is the whole run and its value is a single
        // comma.
        if (rest[0] == ',') {
            // A comma between digits groups thousands; after the last digit it scales by 1000.
            std::size_t n = 0;
            while (n < rest.size() && rest[n] == ',')
                ++n;
            // behind is the byte just before the run and ahead the byte just after it; a NUL byte
            // marks either end of the pattern.
            const char behind = i > 0 ? pattern[i - 1] : '\0';
            const char ahead = n < rest.size() ? rest[n] : '\0';
            bool maybeGroup = false;
            bool maybeScale = false;
            // After a placeholder a comma may group or scale; after a point it can only scale.
            if (isNumOpChar(behind)) {
                maybeGroup = true;
                maybeScale = true;
            } else if (behind == '.') {
                maybeScale = true;
            }
            // Grouping is ruled out when the comma run ends the pattern or the section.
            if (maybeGroup && (ahead == '\0' || ahead == ';'))
                maybeGroup = false;
            // Scaling is ruled out when a placeholder follows directly, as in #,##0, where the
            // comma groups.
            if (maybeScale && isNumOpChar(ahead))
                maybeScale = false;
            LexToken t{LexKind::Comma, ",", std::string(rest.substr(0, n))};
            // 0, at the end is a Scale. In 0,) both roles stay possible, so the token is a
            // provisional Scale. With neither role, as in a,b, the kind stays Comma.
            if (maybeGroup && !maybeScale) {
                t.kind = LexKind::Group;
            } else if (!maybeGroup && maybeScale) {
                t.kind = LexKind::Scale;
            } else if (maybeGroup && maybeScale) {
                // decided by what follows: a later digit makes it a group separator
                t.kind = LexKind::Scale;
                unresolvedCommas.push_back(tokens.size());
            }
            tokens.push_back(std::move(t));
            i += n;
            continue;
        }
        LexToken t = matchToken(rest, afterDigits);
        if (t.kind == LexKind::Break)
            afterDigits = false;
        else if (t.kind == LexKind::Hash || t.kind == LexKind::Zero || t.kind == LexKind::QMark)
            afterDigits = true;
        // A section break settles pending commas as Scale.
        if (!unresolvedCommas.empty() && t.raw == ";")
            unresolvedCommas.clear();
        // A later one-character placeholder or digit in the same section turns every pending comma
        // into a Group.
        if (!unresolvedCommas.empty() && t.raw.size() == 1 && isNumOpChar(t.raw[0])) {
            for (auto idx : unresolvedCommas)
                tokens[idx].kind = LexKind::Group;
            unresolvedCommas.clear();
        }
        // The advance is taken from t.raw before t is moved into the vector.
        i += t.raw.size();
        tokens.push_back(std::move(t));
    }
    return tokens;
}

} // namespace numfmt

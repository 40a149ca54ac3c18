/*
 * Turns a format code into a shared ParsedFormat with four section slots. The lexed tokens are cut
 * at each Break, and every piece is parsed by parseFormatSection; readSections then checks how the
 * sections combine. If any section has a condition, arrangeConditional keeps the written order;
 * otherwise arrangeBySign places them as positive, negative, zero and text, copying the first
 * section where one is missing. Each slot then gets its meaning, and the format records whether it
 * shows dates or its own digits, along with the plain layout that plainLayoutOf finds for the
 * code.
 */
#include "numfmt/internal/FormatParser.h"

#include "numfmt/internal/FormatLexer.h"
#include "numfmt/internal/FormatMeaning.h"
#include "numfmt/internal/FormatSectionParser.h"

#include <algorithm>

namespace numfmt {

namespace {

// A Minus token flagged volatile: renderText writes nothing for it, so it marks where a number's
// sign goes without ever showing in text.
FormatToken volatileMinus()
{
    FormatToken p = makeToken(TokenKind::Minus);
    p.isVolatile = true;
    return p;
}

void addVolatileMinusUnlessNegativeOnly(FormatSection& s)
{
    // A section takes only negatives when its operand is below zero with <, <= or =, or is zero
    // with <. For example, [<0] and [=-5] get no sign, while [<=0] and [>=-5] do, because they can
    // receive zero or positives.
    const bool exception = (s.operand < 0
                            && (s.condition == Comparison::Less || s.condition == Comparison::LessEqual
                                || s.condition == Comparison::Equal))
        || (s.operand == 0 && s.condition == Comparison::Less);
    if (!exception) {
        s.tokens.insert(s.tokens.begin(), volatileMinus());
        s.volatileSign = true;
    }
}

// Integer placeholders or at least one decimal place; a fraction's placeholders alone do not
// count.
bool hasDigits(const FormatSection& s) { return !s.intPattern.empty() || s.fracMax > 0; }

FormatSection generalSection()
{
    FormatSection s;
    s.general = true;
    s.generated = true;
    s.tokens.push_back(makeToken(TokenKind::General));
    return s;
}

FormatSection plainTextSection()
{
    FormatSection s;
    s.text = true;
    s.generated = true;
    s.tokens.push_back(makeToken(TokenKind::Text));
    return s;
}

// The sections as the code writes them, each checked on its own.
struct WrittenSections {
    std::vector<FormatSection> sections;
    int conditions = 0;
    int textIndex = -1; // the section with @, if any
};

// The loop ends when no Break follows a section, at four sections, or at three conditions; a Break
// still left then fails. A trailing Break, as in "0;", still reads one more, possibly empty,
// section.
WrittenSections readSections(std::string_view code, const std::vector<LexToken>& tokens)
{
    WrittenSections written;
    std::vector<FormatSection>& sections = written.sections;
    std::size_t pos = 0;
    bool more = false;
    do {
        SectionResult r = parseFormatSection(code, tokens, pos);
        FormatSection& s = r.section;
        // General and date sections take only literals, signs and date fields.
        if ((s.dateUnits || s.general) && (hasDigits(s) || s.scale != 1 || s.text))
            failFormat(code, "a date, time or General section cannot hold digit placeholders, % or @");
        if (s.condition != Comparison::None)
            ++written.conditions;
        if (s.text) {
            if (written.textIndex >= 0)
                failFormat(code, "only one section may show text (@)");
            // The index into `sections` that arrangeBySign uses to pull the text section out.
            written.textIndex = static_cast<int>(sections.size());
        }
        sections.push_back(std::move(s));
        pos += r.used;
        more = pos < tokens.size() && tokens[pos].kind == LexKind::Break;
        if (more)
            ++pos;
    } while (more && sections.size() < 4 && written.conditions < 3);
    if (more)
        failFormat(code, "a format has at most four sections");
    if (written.conditions > 2)
        failFormat(code, "a format has at most two conditions");
    // A fourth section can exist only without its text limit tripping, since a second @ already
    // failed above.
    if (sections.size() > 3 && (hasDigits(sections[3]) || sections[3].dateUnits))
        failFormat(code, "the fourth section is for text and cannot show a number");
    return written;
}

// With conditions, the sections keep their order; each writes the sign of a
// negative number unless it only takes negatives.
void arrangeConditional(std::vector<FormatSection>& sections, ParsedFormat& out)
{
    // An unconditioned first section takes the positives, as [>0].
    if (sections[0].condition == Comparison::None) {
        sections[0].condition = Comparison::Greater;
        sections[0].operand = 0;
    }
    const std::size_t n = sections.size();
    // n keeps the written count, so the branch below still takes the n < 3 path with two sections.
    if (n == 1)
        sections.push_back(generalSection());
    if (n < 3) {
        addVolatileMinusUnlessNegativeOnly(sections[0]);
        if (sections[1].condition != Comparison::None) {
            addVolatileMinusUnlessNegativeOnly(sections[1]);
        } else {
            // an unconditioned second section takes the rest: a sign when it can receive negatives
            const Comparison c = sections[0].condition;
            // The rest after [=5] or [>=0] includes negatives and so gets a sign. The rest after
            // [>-3] is at most -3, and after [<0] it is at least zero, so neither gets one.
            if (c == Comparison::Equal
                || (sections[0].operand >= 0 && (c == Comparison::Greater || c == Comparison::GreaterEqual))) {
                sections[1].tokens.insert(sections[1].tokens.begin(), volatileMinus());
                sections[1].volatileSign = true;
            }
        }
    } else {
        for (auto& s : sections)
            addVolatileMinusUnlessNegativeOnly(s);
    }
    // sectionCount stays the written count (two for a single section), while slot 3 still gets the
    // text fallback.
    out.sectionCount = static_cast<int>(std::min<std::size_t>(sections.size(), 4));
    for (std::size_t i = 0; i < sections.size() && i < 4; ++i)
        out.sections[i] = std::move(sections[i]);
    if (sections.size() < 4)
        out.sections[3] = plainTextSection();
}

// Without conditions: positive, negative, zero and text; a missing number
// section copies the first (the negative one with a sign), a missing text section shows the text.
void arrangeBySign(std::vector<FormatSection>& sections, int textIndex, ParsedFormat& out)
{
    FormatSection textSection;
    bool haveTextSection = false;
    // With fewer than four sections the @ section is moved out wherever it stands; with four, the
    // fourth is the text one. "0;@" leaves ["0"] here, which then becomes 0, -0, 0 and @.
    if (textIndex >= 0 && sections.size() < 4) {
        textSection = std::move(sections[static_cast<std::size_t>(textIndex)]);
        haveTextSection = true;
        sections.erase(sections.begin() + textIndex);
    } else if (sections.size() == 4) {
        textSection = sections[3];
        haveTextSection = true;
        sections.pop_back();
    }
    // Only "@" was written, so the numbers are shown as General.
    if (sections.empty())
        sections.push_back(generalSection());
    if (sections.size() < 2) {
        // A copied negative section shows a volatile minus in front, so -5 with "0" shows "-5".
        FormatSection negative = sections[0];
        negative.generated = true;
        negative.tokens.insert(negative.tokens.begin(), volatileMinus());
        negative.volatileSign = true;
        sections.push_back(std::move(negative));
    }
    if (sections.size() < 3) {
        FormatSection zero = sections[0];
        zero.generated = true;
        sections.push_back(std::move(zero));
    }
    sections.push_back(haveTextSection ? std::move(textSection) : plainTextSection());
    // The zero section, with no condition, takes whatever the first two refuse.
    sections[0].condition = Comparison::Greater;
    sections[0].operand = 0;
    sections[1].condition = Comparison::Less;
    sections[1].operand = 0;
    sections[2].condition = Comparison::None;
    out.sectionCount = 4;
    for (std::size_t i = 0; i < 4; ++i)
        out.sections[i] = std::move(sections[i]);
}

} // namespace

std::shared_ptr<const ParsedFormat> parseFormatCode(std::string_view code)
{
    auto out = std::make_shared<ParsedFormat>();
    out->code = std::string(code);
    // an empty code shows numbers as General does
    const std::vector<LexToken> tokens = lexFormatCode(code.empty() ? std::string_view("General") : code);
    WrittenSections written = readSections(code, tokens);
    if (written.conditions > 0)
        arrangeConditional(written.sections, *out);
    else
        arrangeBySign(written.sections, written.textIndex, *out);
    // All four slots are visited, including the generated ones.
    for (FormatSection& s : out->sections) {
        if (s.dateUnits)
            out->isDateTime = true;
        s.meaning = sectionMeaning(s);
        if (s.meaning.dateTime || s.meaning.literalDigits)
            out->datesOrOwnDigits = true;
    }
    out->plain = plainLayoutOf(code);
    return out;
}

} // namespace numfmt

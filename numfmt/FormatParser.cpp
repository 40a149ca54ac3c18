#include "numfmt/internal/FormatParser.h"

#include "numfmt/internal/FormatLexer.h"
#include "numfmt/internal/FormatSectionParser.h"

#include <algorithm>

namespace numfmt {

namespace {

FormatPart volatileMinus()
{
    FormatPart p = makePart(PartKind::Minus);
    p.isVolatile = true;
    return p;
}

void addVolatileMinusUnlessNegativeOnly(FormatSection& s)
{
    const bool exception = (s.operand < 0
                            && (s.condition == Comparison::Less || s.condition == Comparison::LessEqual
                                || s.condition == Comparison::Equal))
        || (s.operand == 0 && s.condition == Comparison::Less);
    if (!exception) {
        s.parts.insert(s.parts.begin(), volatileMinus());
        s.volatileSign = true;
    }
}

bool hasDigits(const FormatSection& s) { return !s.intPattern.empty() || s.fracMax > 0; }

FormatSection generalSection()
{
    FormatSection s;
    s.general = true;
    s.generated = true;
    s.parts.push_back(makePart(PartKind::General));
    return s;
}

FormatSection textSection()
{
    FormatSection s;
    s.text = true;
    s.generated = true;
    s.parts.push_back(makePart(PartKind::Text));
    return s;
}

} // namespace

std::shared_ptr<const ParsedFormat> parseFormatCode(std::string_view code)
{
    auto out = std::make_shared<ParsedFormat>();
    out->code = std::string(code);
    // an empty code shows numbers as General does
    const std::vector<LexToken> tokens = lexFormatCode(code.empty() ? std::string_view("General") : code);

    std::vector<FormatSection> parts;
    std::size_t pos = 0;
    int conditions = 0;
    int textIndex = -1;
    bool more = false;
    do {
        SectionResult r = parseFormatSection(code, tokens, pos);
        FormatSection& s = r.section;
        if ((s.dateUnits || s.general) && (hasDigits(s) || s.scale != 1 || s.text))
            failFormat(code, "a date, time or General section cannot hold digit placeholders, % or @");
        if (s.condition != Comparison::None)
            ++conditions;
        if (s.text) {
            if (textIndex >= 0)
                failFormat(code, "only one section may show text (@)");
            textIndex = static_cast<int>(parts.size());
        }
        parts.push_back(std::move(s));
        pos += r.used;
        more = pos < tokens.size() && tokens[pos].kind == LexKind::Break;
        if (more)
            ++pos;
    } while (more && parts.size() < 4 && conditions < 3);
    if (more)
        failFormat(code, "a format has at most four sections");
    if (conditions > 2)
        failFormat(code, "a format has at most two conditions");
    if (parts.size() > 3 && (hasDigits(parts[3]) || parts[3].dateUnits))
        failFormat(code, "the fourth section is for text and cannot show a number");

    const bool conditional = conditions > 0;
    if (conditional) {
        if (parts[0].condition == Comparison::None) {
            parts[0].condition = Comparison::Greater;
            parts[0].operand = 0;
        }
        const std::size_t n = parts.size();
        if (n == 1)
            parts.push_back(generalSection());
        if (n < 3) {
            addVolatileMinusUnlessNegativeOnly(parts[0]);
            if (parts[1].condition != Comparison::None) {
                addVolatileMinusUnlessNegativeOnly(parts[1]);
            } else {
                // an unconditioned second section takes the rest: a sign when it can receive negatives
                const Comparison c = parts[0].condition;
                if (c == Comparison::Equal
                    || (parts[0].operand >= 0 && (c == Comparison::Greater || c == Comparison::GreaterEqual))) {
                    parts[1].parts.insert(parts[1].parts.begin(), volatileMinus());
                    parts[1].volatileSign = true;
                }
            }
        } else {
            for (auto& s : parts)
                addVolatileMinusUnlessNegativeOnly(s);
        }
        out->sectionCount = static_cast<int>(std::min<std::size_t>(parts.size(), 4));
        for (std::size_t i = 0; i < parts.size() && i < 4; ++i)
            out->sections[i] = std::move(parts[i]);
        if (parts.size() < 4)
            out->sections[3] = textSection();
    } else {
        FormatSection textPart;
        bool haveTextPart = false;
        if (textIndex >= 0 && parts.size() < 4) {
            textPart = std::move(parts[static_cast<std::size_t>(textIndex)]);
            haveTextPart = true;
            parts.erase(parts.begin() + textIndex);
        } else if (textIndex >= 0) {
            textPart = parts[3];
            haveTextPart = true;
            parts.pop_back();
        } else if (parts.size() == 4) {
            textPart = parts[3];
            haveTextPart = true;
            parts.pop_back();
        }
        if (parts.empty())
            parts.push_back(generalSection());
        if (parts.size() < 2) {
            FormatSection negative = parts[0];
            negative.generated = true;
            negative.parts.insert(negative.parts.begin(), volatileMinus());
            negative.volatileSign = true;
            parts.push_back(std::move(negative));
        }
        if (parts.size() < 3) {
            FormatSection zero = parts[0];
            zero.generated = true;
            parts.push_back(std::move(zero));
        }
        parts.push_back(haveTextPart ? std::move(textPart) : textSection());
        parts[0].condition = Comparison::Greater;
        parts[0].operand = 0;
        parts[1].condition = Comparison::Less;
        parts[1].operand = 0;
        parts[2].condition = Comparison::None;
        out->sectionCount = 4;
        for (std::size_t i = 0; i < 4; ++i)
            out->sections[i] = std::move(parts[i]);
    }
    for (int i = 0; i < 4; ++i)
        if (out->sections[static_cast<std::size_t>(i)].dateUnits)
            out->isDateTime = true;
    return out;
}

} // namespace numfmt

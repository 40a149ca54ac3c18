#include "numfmt/internal/FormatMeaning.h"

#include "numfmt/internal/AsciiText.h"

#include <algorithm>
#include <cmath>

namespace numfmt {

namespace {

bool hasDigit(const std::string& text) { return std::any_of(text.begin(), text.end(), ascii::isDigit); }

// A minus of the format's own, or parentheses, that the numeric test reads as a sign.
bool isSignMark(const FormatToken& token)
{
    if (token.kind == TokenKind::Minus)
        return true;
    return token.kind == TokenKind::Literal
        && (token.value.find('-') != std::string::npos || token.value.find('(') != std::string::npos);
}

} // namespace

DisplayMeaning sectionMeaning(const FormatSection& section)
{
    DisplayMeaning meaning;
    meaning.dateTime = section.dateUnits != 0 || section.sysDate || section.sysTime;
    if (meaning.dateTime)
        return meaning; // its digits are fields of a date, not a number
    bool showsSign = section.volatileSign;
    for (const FormatToken& token : section.tokens) {
        if (token.kind == TokenKind::Literal && hasDigit(token.value))
            meaning.literalDigits = true;
        showsSign = showsSign || isSignMark(token);
    }
    // A number shown in a text section is written as General, with its sign.
    meaning.signDropped = !showsSign && !section.text;
    if (section.scale < 1)
        meaning.thousandsScale = static_cast<int>(std::lround(-std::log10(section.scale) / 3));
    else if (section.scale > 1)
        meaning.percentScale = 1;
    return meaning;
}

} // namespace numfmt

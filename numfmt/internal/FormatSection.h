#pragma once

// The compiled form of one section of a number-format code (its tokens and
// the digit layout they share), and of a whole code (ParsedFormat). Built by
// FormatParser, read by FormatRenderer.

#include "numfmt/NumberFormat.h"
#include "numfmt/internal/FormatNumerals.h"
#include "numfmt/internal/FormatPlain.h"

#include <array>
#include <string>
#include <vector>

namespace numfmt {

enum class TokenKind : unsigned char {
    Literal, // text as is
    Space, // a blank that may vanish next to an empty fraction
    Point, // the decimal separator
    General,
    ExpMark, // "E" or "e"
    Minus, // a literal "-", or the sign of a negative number when isVolatile
    Plus,
    Text, // @
    Fill, // *x: nothing in a wide column
    Skip, // _x: one blank
    Divide, // the slash of a fraction
    IntDigits,
    FracDigits,
    ExpDigits,
    NumDigits,
    DenDigits,
    Year4,
    Year2,
    BuddhistYear4,
    BuddhistYear2,
    Month,
    MonthLetter,
    MonthShort,
    MonthLong,
    WeekdayShort,
    WeekdayLong,
    Day,
    Hour,
    Minute,
    Second,
    SubSecond,
    AmPm,
    ElapsedHours,
    ElapsedMinutes,
    ElapsedSeconds,
};

// Where a literal or blank sits relative to the tokens of a fraction.
enum class FractionRule : unsigned char { None, NumInt, Num, Den };

struct FormatToken {
    TokenKind kind = TokenKind::Literal;
    FractionRule rule = FractionRule::None;
    bool isVolatile = false; // Minus: only shown for a negative number
    bool pad = false; // two-digit date/time field; AmPm: A/P
    int width = 0; // elapsed fields: minimum digits; SubSecond: decimals
    int unit = 0; // date unit bit, while parsing
    bool used = false; // parsing: minute/month disambiguation
    bool indeterminate = false;
    std::string value; // literal text, or the placeholder characters
};

inline FormatToken makeToken(TokenKind kind)
{
    FormatToken token;
    token.kind = kind;
    return token;
}

// Date/time unit bits of FormatSection::dateUnits.
enum DateUnit : int {
    kUnitYear = 1 << 1,
    kUnitMonth = 1 << 2,
    kUnitDay = 1 << 3,
    kUnitHour = 1 << 4,
    kUnitMinute = 1 << 5,
    kUnitSecond = 1 << 6,
    kUnitDeciSecond = 1 << 7,
    kUnitCentiSecond = 1 << 8,
    kUnitMilliSecond = 1 << 9,
};

enum class Comparison : unsigned char { None, Less, LessEqual, Greater, GreaterEqual, Equal, NotEqual };

struct FormatSection {
    std::vector<FormatToken> tokens;
    double scale = 1;
    bool percent = false;
    bool text = false;
    bool fractions = false;
    bool grouping = false;
    bool exponential = false;
    bool expPlus = false;
    bool integer = false;
    bool decFractions = false;
    bool general = false;
    bool generated = false; // filled in for a section the code leaves out
    bool volatileSign = false; // starts with the sign of a negative number
    bool hijri = false; // dates in the Hijri calendar
    bool sysDate = false;
    bool sysTime = false;
    int dateUnits = 0;
    bool dateEval = false;
    int secDecimals = 0;
    int clock = 24;
    int intMax = 0;
    int intMin = 0;
    int fracMax = 0;
    int numMin = 0;
    int denMin = 0;
    int denMax = 0;
    int denominator = 0; // a fixed denominator, 0 for none
    std::string intPattern;
    std::string manPattern;
    std::string numPattern;
    std::string denPattern;
    std::size_t intChunks = 0;
    Comparison condition = Comparison::None;
    double operand = 0;
    std::string color;
    const NumeralStyle* numerals = nullptr; // native digits, nullptr for ASCII
    DisplayMeaning meaning; // signDropped: for any negative value the section takes
};

struct ParsedFormat {
    std::string code;
    // positive, negative, zero (or the conditional sections), text
    std::array<FormatSection, 4> sections;
    int sectionCount = 0; // sections in use; a conditional code may leave the text section out
    bool isDateTime = false;
    bool datesOrOwnDigits = false; // a section's meaning has dateTime or literalDigits
    PlainLayout plain; // shown without the sections when set
};

} // namespace numfmt

#pragma once

// Splits a number-format code into tokens (placeholders, literals, date
// fields, bracketed directives). Section breaks stay in the stream.

#include <string>
#include <string_view>
#include <vector>

namespace numfmt {

enum class LexKind : unsigned char {
    General,
    Hash,
    Zero,
    QMark,
    Slash,
    Break,
    Text,
    Plus,
    Minus,
    Point,
    Space,
    Percent,
    AmPm,
    Digit,
    Calendar,
    Error,
    DateTime,
    Duration,
    Condition,
    DbNum,
    NatNum,
    Locale,
    Color,
    Modifier,
    Escaped,
    String,
    Skip,
    Exp,
    Fill,
    Paren,
    Char,
    Group,
    Scale,
    Comma,
};

struct LexToken {
    LexKind kind = LexKind::Char;
    std::string value; // the meaningful text (the text of a string, the char of an escape)
    std::string raw; // the code's own characters
};

std::vector<LexToken> lexFormatCode(std::string_view code);

} // namespace numfmt

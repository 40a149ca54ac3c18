#pragma once

#include <string>
#include <string_view>

// Cell and shared-string texts write a character XML cannot hold (a carriage
// return, a control character) as _xHHHH_, four hex digits of a UTF-16 code
// unit; _x005F_ stands for an underscore that would otherwise start one.
namespace xlsx {

// The text as shown: every _xHHHH_ turned into its character (UTF-8).
std::string decodeEscapedCharacters(std::string_view text);

// The text as stored: each underscore that would read as the start of an
// escape is itself escaped, so the text reads back unchanged.
std::string escapeCharacters(std::string_view text);

} // namespace xlsx

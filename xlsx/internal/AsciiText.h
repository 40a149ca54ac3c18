#pragma once

#include <charconv>
#include <string>
#include <string_view>

// Text helpers shared by the workbook engine and its package layer. Part
// names, attribute values and cell XML are compared as ASCII, never through
// the C locale, so the same bytes read alike whatever locale the program runs in.
namespace xlsx {

// The four blanks of XML: space, tab, line feed, carriage return.
inline bool isXmlSpace(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; }

inline char asciiLower(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; }

inline std::string asciiLower(std::string_view text)
{
    std::string out(text);
    for (char& ch : out)
        ch = asciiLower(ch);
    return out;
}

inline bool equalIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    return true;
}

// An xsd:boolean attribute value.
inline bool isXmlTrue(std::string_view value) { return value == "1" || value == "true"; }
inline bool isXmlFalse(std::string_view value) { return value == "0" || value == "false"; }

// The whole text as a decimal int, or `fallback`.
inline int toIntOr(std::string_view text, int fallback)
{
    int value = fallback;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : fallback;
}

} // namespace xlsx

/*
 * Decodes and encodes the _xHHHH_ escapes that workbook text uses for UTF-16 code units. Decoding
 * yields UTF-8 and joins surrogate pairs; encoding escapes the underscore of any literal text that
 * would read as an escape, so a round trip gives the text back.
 */
#include "xlsx/internal/EscapedCharacters.h"

namespace xlsx {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The code unit of an escape starting at text[i], or -1 when none starts there.
long escapeAt(std::string_view text, std::size_t i)
{
    // An escape is exactly seven characters: "_x", four hex digits of either case, then "_".
    if (i + 7 > text.size() || text[i] != '_' || text[i + 1] != 'x' || text[i + 6] != '_')
        return -1;
    long unit = 0;
    for (std::size_t k = i + 2; k < i + 6; ++k) {
        const int v = hexValue(text[k]);
        if (v < 0)
            return -1;
        unit = unit * 16 + v;
    }
    return unit;
}

// 0xE9 takes two bytes: 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
void appendUtf8(std::string& out, unsigned long c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

std::string decodeEscapedCharacters(std::string_view text)
{
    // Text without "_x" holds no escape and is copied as it is.
    if (text.find("_x") == std::string_view::npos)
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const long unit = escapeAt(text, i);
        if (unit < 0) {
            out += text[i++];
            continue;
        }
        i += 7;
        unsigned long c = static_cast<unsigned long>(unit);
        // A high surrogate joins a low one only when that escape follows at once: "_xD83D__xDE00_"
        // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        const long low = unit >= 0xD800 && unit < 0xDC00 ? escapeAt(text, i) : -1;
        if (low >= 0xDC00 && low < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + static_cast<unsigned long>(low - 0xDC00);
            i += 7;
        } else if (unit >= 0xD800 && unit < 0xE000) {
            c = 0xFFFD; // half a pair stands for nothing
        }
        appendUtf8(out, c);
    }
    return out;
}

std::string escapeCharacters(std::string_view text)
{
    if (text.find("_x") == std::string_view::npos)
        return std::string(text);
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // "_x0041_" becomes "_x005F_x0041_", which decodes back to "_x0041_".
        if (escapeAt(text, i) >= 0)
            out += "_x005F";
        out += text[i];
    }
    return out;
}

} // namespace xlsx

#pragma once

// Native numerals: the digits of another script that [DBNum1]..[DBNum4] and
// [NatNum1]..[NatNum12] ask for in a section tagged Chinese, Japanese or
// Korean ([$-804], [$-404], [$-411], [$-412]…), or that a locale tag's
// numeral byte asks for ([$-3000401]). Elsewhere digits stay ASCII.

#include <cstddef>
#include <string>
#include <string_view>

namespace numfmt {

struct NumeralStyle; // one script's digits, units and rules; static data

// The style of a section's [DBNum] (1..4) or [NatNum] (1..12) directive for a
// Windows language id (the low 16 bits of a locale tag), or else of the tag's
// numeral byte (its high 8 bits: 02 Arabic-Indic digits, 0D Thai…); nullptr for ASCII.
const NumeralStyle* numeralStyleFor(int dbNum, int natNum, int languageId, int numeralShape);

// The Windows language id of a locale tag's name ("zh-CN", "ja"…), 0 for none known.
int languageIdForName(std::string_view name);

enum class NumeralForm : unsigned char {
    Digits, // each digit on its own: decimals, years, exponents
    Counted, // a whole number spelled with its units (一万二千三百二十三); later digits on their own
    Date, // a month or day count, spelled without a leading one before ten (十二)
};

// Rewrites the ASCII digits of out[start..] in the style; other characters
// stay, except thousands separators between the digits of a counted number.
void applyNumerals(std::string& out, std::size_t start, const NumeralStyle& style, NumeralForm form,
                   std::string_view thousands);

} // namespace numfmt

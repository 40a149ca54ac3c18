/*
 * Decodes the text of two bracketed directives: a locale tag of the form currency-id becomes
 * currency, language, calendar, numeral shape and system date or time flags, and a condition such
 * as <=-1.5 becomes a comparison and a numeric operand.
 */
#include "numfmt/internal/FormatDirectives.h"

#include "numfmt/internal/AsciiText.h"
#include "numfmt/internal/FormatNumerals.h"

#include <algorithm>
#include <charconv>

namespace numfmt {

LocaleTag parseLocaleTag(const std::string& value)
{
    LocaleTag tag;
    // Without a dash the whole value is the currency, and every other field keeps its default.
    const auto dash = value.find('-');
    if (dash == std::string::npos) {
        tag.currency = value;
        return tag;
    }
    const std::string id = value.substr(dash + 1);
    // An id of three to eight hex digits packs the fields: the low 16 bits are the language, the
    // next 8 the calendar, the next 7 the numeral shape. For example, -3000401 gives language
    // 0x0401, calendar 0 and shape 3.
    const bool hex = id.size() >= 3 && id.size() <= 8 && std::all_of(id.begin(), id.end(), ascii::isHexDigit);
    if (hex) {
        unsigned long full = 0;
        std::from_chars(id.data(), id.data() + id.size(), full, 16);
        const unsigned long code = full & 0xFFFF;
        tag.calendar = static_cast<int>((full >> 16) & 0xFF);
        tag.language = static_cast<int>(code);
        tag.numeralShape = static_cast<int>((full >> 24) & 0x7F);
        // The system date and time codes return before the currency is set.
        if (code == 0xF800) {
            tag.sysDate = true;
            return tag;
        }
        if (code == 0xF400) {
            tag.sysTime = true;
            return tag;
        }
    } else if (id == "x-sysdate") {
        tag.sysDate = true;
        return tag;
    } else if (id == "x-systime") {
        tag.sysTime = true;
        return tag;
    } else {
        // Any other name goes through languageIdForName, which gives 0 for a name it does not
        // know.
        tag.language = languageIdForName(id);
    }
    tag.currency = value.substr(0, dash);
    return tag;
}

std::optional<SectionCondition> parseCondition(const std::string& v)
{
    SectionCondition condition;
    std::size_t i = 0;
    // Two-character operators are tested before one-character ones, so <= is not read as <.
    if (v.compare(0, 2, "<=") == 0) {
        condition.comparison = Comparison::LessEqual;
        i = 2;
    } else if (v.compare(0, 2, "<>") == 0) {
        condition.comparison = Comparison::NotEqual;
        i = 2;
    } else if (v.compare(0, 2, ">=") == 0) {
        condition.comparison = Comparison::GreaterEqual;
        i = 2;
    } else if (!v.empty() && v[0] == '<') {
        condition.comparison = Comparison::Less;
        i = 1;
    } else if (!v.empty() && v[0] == '>') {
        condition.comparison = Comparison::Greater;
        i = 1;
    } else {
        condition.comparison = Comparison::Equal;
        i = 1;
    }
    while (i < v.size() && ascii::isSpace(v[i]))
        ++i;
    if (i > v.size())
        return std::nullopt;
    // The operand must begin right after the spaces; if nothing parses there, there is no
    // condition.
    const auto res = std::from_chars(v.data() + i, v.data() + v.size(), condition.operand);
    if (res.ec != std::errc())
        return std::nullopt;
    return condition;
}

} // namespace numfmt

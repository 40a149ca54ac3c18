#pragma once

// The bracketed directives of a section that carry data: a condition such as
// [<=-1.5], and a locale tag such as [$€-407] or [$-F800].

#include "numfmt/internal/FormatSection.h"

#include <optional>
#include <string>

namespace numfmt {

// The currency text of a [$…] tag, and whether it asks for the system's long date or time.
struct LocaleTag {
    std::string currency;
    int calendar = 0; // 1 Gregorian, 6 Hijri, 0 unsaid
    int language = 0; // Windows language id, 0 unsaid
    int numeralShape = 0; // the digits to show (02 Arabic-Indic…), 0 unsaid
    bool sysDate = false;
    bool sysTime = false;
};

// `value`: the text between "[$" and "]".
LocaleTag parseLocaleTag(const std::string& value);

struct SectionCondition {
    Comparison comparison = Comparison::None;
    double operand = 0;
};

// `value`: the text between the brackets; nothing when it holds no number.
std::optional<SectionCondition> parseCondition(const std::string& value);

} // namespace numfmt

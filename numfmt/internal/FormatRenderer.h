#pragma once

// Lays out one value with one compiled section of a format code: the value
// scaled and rounded into digit fields, fraction fields, date fields, then
// each token of the section written out.

#include "numfmt/NumberFormat.h"
#include "numfmt/internal/FormatSection.h"

#include <string>
#include <string_view>

namespace numfmt {

struct RenderContext {
    const NumberLocale& locale;
    DateSystem dateSystem;
};

// What a date outside the calendar's range shows.
inline constexpr std::string_view kDateOverflow = "######";

void renderNumber(std::string& out, double value, const FormatSection& section, const RenderContext& ctx);
void renderText(std::string& out, std::string_view text, const FormatSection& section, const RenderContext& ctx);

} // namespace numfmt

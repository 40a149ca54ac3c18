#pragma once

// Compiles one section of a tokenized format code (up to its ";").

#include "numfmt/internal/FormatLexer.h"
#include "numfmt/internal/FormatSection.h"

#include <string>
#include <string_view>
#include <vector>

namespace numfmt {

struct SectionResult {
    FormatSection section;
    std::size_t used = 0; // tokens consumed, the break excluded
};

SectionResult parseFormatSection(std::string_view code, const std::vector<LexToken>& tokens, std::size_t start);

// Throws FormatError naming the code and the fault.
[[noreturn]] void failFormat(std::string_view code, const std::string& why);

} // namespace numfmt

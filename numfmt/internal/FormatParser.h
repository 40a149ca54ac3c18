#pragma once

// Compiles a number-format code into a ParsedFormat. Throws FormatError
// with a message naming the fault for a code the spreadsheet would refuse.

#include "numfmt/internal/FormatSection.h"

#include <memory>
#include <string_view>

namespace numfmt {

std::shared_ptr<const ParsedFormat> parseFormatCode(std::string_view code);

} // namespace numfmt

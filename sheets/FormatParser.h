#pragma once

// Compiles a number-format code into a ParsedFormat. Throws FormatError
// with a message naming the fault for a code the spreadsheet would refuse.

#include "sheets/FormatSection.h"

#include <memory>
#include <string_view>

namespace sheets {

std::shared_ptr<const ParsedFormat> parseFormatCode(std::string_view code);

} // namespace sheets

#pragma once

#include "numfmt/NumberFormat.h"

#include <optional>
#include <string>

namespace quill::host {

// A LibreOffice number-format code ("FormatString" of its format in the
// language `language`) as numfmt::NumberFormat, for what its shown number
// stands for. None where numfmt would not read it as LibreOffice shows it:
// the keywords of another language, or an unknown code. Without a format the
// rounding still compares the shown number with the value, which leaves a
// cell alone unless the shown number stands for the value itself.
std::optional<numfmt::NumberFormat> ParseOfficeFormat(const std::string& code, const std::string& language);

} // namespace quill::host

#pragma once

#include <string>
#include <string_view>

namespace xlsx {

struct WorkbookContext;

// Reads the styles part: appends its cell styles (cellXfs) and custom number
// formats to the context. Throws WorkbookError "<what>: …" on damaged XML.
void readStylesPart(std::string_view xml, const std::string& what, WorkbookContext& context);

} // namespace xlsx

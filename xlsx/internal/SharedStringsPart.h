#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace xlsx {

// Reads the shared strings part: appends the text of each string item, rich
// text runs joined, phonetic runs left out. Throws WorkbookError "<what>: …"
// on damaged XML.
void readSharedStringsPart(std::string_view xml, const std::string& what, std::vector<std::string>& strings);

} // namespace xlsx

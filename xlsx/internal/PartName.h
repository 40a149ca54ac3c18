#pragma once

#include <string>
#include <string_view>

namespace xlsx {

// The part a relationship target points to, from the folder of its source
// part ("" for the package's own relationships): percent escapes decoded,
// backslashes read as slashes, "." and ".." folded, no leading "/".
std::string resolvePartName(const std::string& sourcePart, std::string_view target);

// The relationships part of a part: "xl/_rels/workbook.xml.rels" for "xl/workbook.xml".
std::string relationshipsPartOf(const std::string& partName);

} // namespace xlsx

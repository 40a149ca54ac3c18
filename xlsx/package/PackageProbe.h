#pragma once

#include <string>

namespace xlsx {

// What a file that is not an Office Open XML workbook is, for the message
// (an .xls, an encrypted workbook, …); empty when it looks like a zip package.
std::string describeNonPackage(const std::string& path);

} // namespace xlsx

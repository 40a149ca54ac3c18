#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quill::cli {

// Does `name` match a wildcard pattern ("*" any run, "?" any one character),
// ignoring case? "*.*" matches every name, with a dot or without.
bool MatchesWildcard(std::string_view name, std::string_view pattern);

// The files a folder stands for, as "Add All Excel Files In Folder" finds
// them: the folder's own files first, then those of its sub-folders level by
// level (grouped by parent, in listing order); files matching "*." + extension,
// names beginning with "~" skipped, hidden files listed, hidden sub-folders
// (names beginning with ".") and folder links not searched. Nothing is sorted.
std::vector<std::string> FilesInFolder(const std::string& folder, const std::string& extension);

// Each argument in order: a folder becomes its files (above), anything else
// stays as given (a missing file then fails when it is opened).
std::vector<std::string> ExpandPaths(const std::vector<std::string>& arguments, const std::string& extension);

} // namespace quill::cli

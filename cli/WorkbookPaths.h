#pragma once

#include "appcore/FolderWalk.h"

#include <string>
#include <vector>

namespace quill::cli {

// Each argument in order: a folder becomes the files a folder add takes from
// its tree (FolderWalk::ForEachFileInTree with the pattern "*." + extension),
// anything else stays as given (a missing file then fails when it is opened).
std::vector<std::string> ExpandPaths(const std::vector<std::string>& arguments, const std::string& extension,
                                     FolderWalk::LinkedFolders linked = FolderWalk::LinkedFolders::Follow);

} // namespace quill::cli

#pragma once

#include "appcore/FolderWalk.h"

#include <string>
#include <vector>

namespace quill::cli {

// The files to round, and the folders given that held none.
struct ExpandedPaths {
    std::vector<std::string> files;
    std::vector<std::string> emptyFolders;
};

// Each argument in order: a folder becomes the files a folder add takes from
// its tree (FolderWalk::ForEachFileInTree with the pattern "*." + extension),
// anything else stays as given (a missing file then fails when it is opened).
// Paths keep the names they were reached by: a symbolic link stays the link's
// path, so that the back end rounds its target and leaves the link in place.
ExpandedPaths ExpandPaths(const std::vector<std::string>& arguments, const std::string& extension,
                          FolderWalk::LinkedFolders linked = FolderWalk::LinkedFolders::Follow);

} // namespace quill::cli

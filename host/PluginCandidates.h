#pragma once

#include <string>
#include <vector>

namespace quill::host {

// Where a library of the program's own that it loads at run time is looked
// for, in order: beside the program (a build folder), then in lib/quillmere
// beside the program's bin folder (an installed program).
std::vector<std::string> PluginCandidates(const std::string& fileName);

} // namespace quill::host

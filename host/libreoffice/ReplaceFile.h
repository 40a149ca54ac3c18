#pragma once

#include <string>

namespace quill::host {

// The last step of a save: `written`, a complete new copy in the same folder
// as `original`, takes the original's place in one rename, with the
// original's permission bits. Throws HostError (the original is then as it was).
void ReplaceFile(const std::string& original, const std::string& written);

} // namespace quill::host

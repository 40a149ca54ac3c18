#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace userfile {

// Whether a folder entry is the temporary file of a replacement, live or left behind by a
// killed run. Its names start with ".quillmere-saving-", hold no other dot, and so end in
// no workbook's extension; a walk whose pattern takes every name ("*.*") skips them here.
bool isOwnTemporaryName(std::string_view name);

// A fresh name that isOwnTemporaryName accepts: ".quillmere-saving-<pid>-<8 hex digits>",
// also for a scratch file of our own beside a user's file.
std::string newTemporaryName();

// Removes the temporary files in `folder` whose writer is provably gone, and returns how
// many it removed. A writer holds a lock on its temporary until it ends, and the system
// drops that lock when its process dies, however it dies; a temporary whose lock can be
// taken is stale. Anything that cannot be proven stale (locks not supported there, a file
// this user may not open) stays. Opening a user's file does this once per folder and process.
std::size_t removeStaleTemporaries(const std::string& folder);

} // namespace userfile

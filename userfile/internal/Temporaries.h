#pragma once

#include <cstddef>
#include <string>

namespace userfile {

// Marks a temporary as live for as long as `fd` stays open. False when another process
// holds a lock on it (a cleanup that is about to remove it): make another one. Where the
// file system has no locks it goes on unmarked, and no cleanup can prove it stale either.
bool lockTemporary(int fd);

std::size_t removeStaleTemporariesAt(int folder);

// The cleanup for a folder, once per process: every file opened there would repeat it.
void removeStaleTemporariesOnce(int folder, const std::string& folderPath);

} // namespace userfile

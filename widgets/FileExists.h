#pragma once

#include <QString>

namespace quill {

// True when the platform reports a time of last change for the path. Never fails.
// A path that ends in a separator names a folder, never a file, and gives false.
bool FileExists(const QString& path);

} // namespace quill

#pragma once

#include <string>

namespace quill::undo {

// The SHA-256 of a file's whole content as 64 lowercase hex digits: through an open
// descriptor (read from offset 0, the descriptor's own offset untouched), or by path.
// Throw UndoError when the file cannot be read.
std::string Sha256OfDescriptor(int fd);
std::string Sha256OfFile(const std::string& path);

} // namespace quill::undo

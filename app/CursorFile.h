#pragma once

#include <QCursor>
#include <QString>

#include <optional>

namespace quill {

// A mouse cursor read from a Windows cursor file (.cur), with the hot spot the
// file gives; nothing when the file cannot be read as a cursor.
std::optional<QCursor> loadCursorFile(const QString& path);

} // namespace quill

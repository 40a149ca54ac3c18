#pragma once

#include <optional>
#include <string>

namespace xlsx {

// The settings of an OpenDocument file: its view settings (the active sheet,
// cursor positions, zoom, frozen panes) and its configuration settings. In a
// zipped file they are the part settings.xml; in a flat file the
// office:settings element.

// The file's settings, or nothing when it has none. Throws WorkbookError for a damaged package.
std::optional<std::string> ReadOpenDocumentSettings(const std::string& path);

// Puts `settings` (as read from a file of the same kind) in place of the
// file's own, rewriting the file where it is by way of `scratch`, a path in the same
// folder that the caller names (so that folder walks know to skip it). Throws WorkbookError.
void ReplaceOpenDocumentSettings(const std::string& path, const std::string& settings, const std::string& scratch);

} // namespace xlsx

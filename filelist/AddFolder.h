#pragma once

#include "appcore/Dialogs.h"

#include <QString>

// Folder browsing for "Add All Excel Files In Folder"; the walk over the chosen
// folder is appcore/FolderWalk.
namespace quill::AddFolder {

// The folder browser; the empty text when the user cancelled.
QString BrowseForFolder(Dialogs& dialogs, const QString& prompt);

} // namespace quill::AddFolder

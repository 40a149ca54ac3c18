/*
 * Hands the prompt to the dialogs' folder browser and returns its answer.
 */
#include "filelist/AddFolder.h"

namespace quill::AddFolder {

QString BrowseForFolder(Dialogs& dialogs, const QString& prompt) { return dialogs.browseForFolder(prompt); }

} // namespace quill::AddFolder

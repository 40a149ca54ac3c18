#pragma once

#include "appcore/Dialogs.h"

#include <QString>
#include <QStringList>

// Folder browsing and listing, shared by "Add All Excel Files In Folder", drag and
// drop and the samples. Paths here use "/" as separator (Qt's form on every
// platform); callers turn them into native paths when they list them.
namespace quill::AddFolder {

// The folder browser; the empty text when the user cancelled.
QString BrowseForFolder(Dialogs& dialogs, const QString& prompt);

// Appends to folders (each ending in "/") their sub-folders, in level order: all
// direct sub-folders of the given folders, grouped by parent, in listing order,
// then the next level (down to the last with recurse). Hidden sub-folders and names
// holding "?" are not searched; a symbolic link that leads back into its own
// path is not followed. Pending window events run during the walk.
void CollectSubfolders(QStringList& folders, bool recurse);

// The names of the files of one folder that match pattern (see WildcardPattern),
// hidden files included, in the order the file system lists them. A folder that
// is missing or cannot be read gives no names.
QStringList ListFiles(const QString& folder, const QString& pattern);

// folder + "/" + name, without doubling a separator that folder already ends in
// (so the root "/" gives "/name").
QString JoinPath(const QString& folder, const QString& name);

// A folder as the first element of a folder list: tidied, ending in "/".
QString FolderElement(const QString& folder);

} // namespace quill::AddFolder

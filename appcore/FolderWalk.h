#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The folder walk shared by "Add All Excel Files In Folder", drag and drop, the
// samples and the command line. Paths here use "/" as separator (Qt's form on
// every platform); callers turn them into native paths when they list them.
//
// The rules: a walk goes level by level; hidden sub-folders and sub-folders
// whose name holds "?" are not searched; a sub-folder reached through a
// symbolic link is searched unless it leads back into its own path (or the
// caller asks to skip linked folders); files are listed in the order the file
// system gives, hidden ones included; a folder add leaves out names that begin
// with "~" (lock files and temporary copies of open workbooks).
namespace quill::FolderWalk {

// Whether sub-folders reached through a symbolic link are searched.
enum class LinkedFolders { Follow, Skip };

// Appends to folders (each ending in "/") their sub-folders, in level order: all
// direct sub-folders of the given folders, grouped by parent, in listing order,
// then the next level (down to the last with recurse). Pending window events run
// during the walk.
void CollectSubfolders(QStringList& folders, bool recurse, LinkedFolders linked = LinkedFolders::Follow);

// The names of the files of one folder that match pattern (see WildcardPattern),
// hidden files included, in the order the file system lists them. A folder that
// is missing or cannot be read gives no names.
QStringList ListFiles(const QString& folder, const QString& pattern);

// True for a name that a folder add leaves out: one that begins with "~".
bool SkipsName(const QString& name);

// Calls visit with the path of every file a folder add takes from the tree
// under folder: the folder's own files, then those of its sub-folders level by
// level, each folder's matching names in listing order, skipped names left out.
// Pending window events run during the walk.
void ForEachFileInTree(const QString& folder, const QString& pattern, const std::function<void(const QString&)>& visit,
                       LinkedFolders linked = LinkedFolders::Follow);

// folder + "/" + name, without doubling a separator that folder already ends in
// (so the root "/" gives "/name").
QString JoinPath(const QString& folder, const QString& name);

// A folder as the first element of a folder list: tidied, ending in "/".
QString FolderElement(const QString& folder);

} // namespace quill::FolderWalk

#include "appcore/FolderWalk.h"

#include "appcore/EventYield.h"
#include "appcore/WildcardPattern.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace quill::FolderWalk {

namespace {

// True when the linked folder target is already one of the folders on the way
// from the file-system root down to parent: following it would never end.
bool leadsBack(const QString& parent, const QString& target)
{
    QDir ancestor(parent);
    do {
        if (ancestor.canonicalPath() == target)
            return true;
    } while (ancestor.cdUp());
    return false;
}

// The direct sub-folders of one folder element, appended to found in listing order.
void listSubfolders(const QString& element, QStringList& found, LinkedFolders linked, EventYield& yield)
{
    // Without QDir::Hidden the listing leaves hidden entries out, so hidden folders are never searched.
    QDirIterator entries(element, QDir::Dirs | QDir::NoDotAndDotDot);
    yield();
    while (entries.hasNext()) {
        entries.next();
        yield();
        const QString name = entries.fileName();
        if (name.contains(QLatin1Char('?')))
            continue;
        const QFileInfo info = entries.fileInfo();
        if (info.isSymLink() && (linked == LinkedFolders::Skip || leadsBack(element, info.canonicalFilePath())))
            continue;
        found.append(JoinPath(element, name) + QLatin1Char('/'));
    }
}

} // namespace

void CollectSubfolders(QStringList& folders, bool recurse, LinkedFolders linked)
{
    EventYield yield;
    QStringList found;
    // Level by level: the same order as walking each level's sub-folders in turn.
    QStringList level = folders;
    while (!level.isEmpty()) {
        const qsizetype levelStart = found.size();
        for (const QString& element : std::as_const(level))
            listSubfolders(element, found, linked, yield);
        if (!recurse)
            break;
        level = found.mid(levelStart);
    }
    folders.reserve(folders.size() + found.size());
    for (const QString& folder : std::as_const(found)) {
        yield();
        folders.append(folder);
    }
}

QStringList ListFiles(const QString& folder, const QString& pattern)
{
    const WildcardPattern match(pattern);
    QStringList names;
    QDirIterator entries(FolderElement(folder), QDir::Files | QDir::Hidden);
    while (entries.hasNext()) {
        entries.next();
        const QString name = entries.fileName();
        if (match.matches(name))
            names.append(name);
    }
    return names;
}

bool SkipsName(const QString& name) { return name.startsWith(QLatin1Char('~')); }

void ForEachFileInTree(const QString& folder, const QString& pattern, const std::function<void(const QString&)>& visit,
                       LinkedFolders linked)
{
    QStringList folders{FolderElement(folder)};
    CollectSubfolders(folders, true, linked);
    EventYield yield;
    for (const QString& element : std::as_const(folders)) {
        const QString current = element.chopped(1);
        for (const QString& name : ListFiles(current, pattern)) {
            yield();
            if (!SkipsName(name))
                visit(JoinPath(current, name));
        }
    }
}

QString JoinPath(const QString& folder, const QString& name)
{
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

QString FolderElement(const QString& folder)
{
    QString element = QDir::cleanPath(QDir::fromNativeSeparators(folder));
    if (!element.endsWith(QLatin1Char('/')))
        element += QLatin1Char('/');
    return element;
}

} // namespace quill::FolderWalk

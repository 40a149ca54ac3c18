#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace quill::test {

// A folder tree in a temporary folder, removed with the object.
class TestTree {
public:
    TestTree();

    // Creates an empty file (and its folders) at a path relative to the root.
    void file(const QString& relative);
    void folder(const QString& relative);
    QString path(const QString& relative = {}) const;
    // The native path of a file below the root, as the list shows it.
    QString entry(const QString& relative) const;

    // names, ordered as the file system lists the folder (readdir order, not sorted).
    QStringList inListingOrder(const QString& relativeFolder, const QStringList& names) const;
    // The native entries of the given files of one folder, in listing order.
    QStringList entries(const QString& relativeFolder, const QStringList& names) const;

    // The usual tree: hidden files and folders, lock files, "?" in names, several levels.
    static void buildStandard(TestTree& tree);

private:
    QTemporaryDir m_dir;
};

} // namespace quill::test

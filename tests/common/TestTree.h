#pragma once

// A folder tree for the folder-walk tests, in a TemporaryFolder.

#include "tests/common/TemporaryFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>

namespace quill::test {

class TestTree {
public:
    // Creates an empty file (and its folders) at a path relative to the root.
    void file(const QString& relative)
    {
        const QString full = path(relative);
        QDir().mkpath(QFileInfo(full).absolutePath());
        QFile out(full);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly)) << full.toStdString();
    }
    void folder(const QString& relative) { ASSERT_TRUE(QDir().mkpath(path(relative))); }

    QString path(const QString& relative = {}) const
    {
        const QString root = QString::fromStdString(m_root.path().string());
        return relative.isEmpty() ? root : root + QLatin1Char('/') + relative;
    }
    // The native path of a file below the root, as the list shows it.
    QString entry(const QString& relative) const { return QDir::toNativeSeparators(path(relative)); }

    // names, ordered as the file system lists the folder (readdir order, not sorted).
    QStringList inListingOrder(const QString& relativeFolder, const QStringList& names) const
    {
        QStringList listed;
        QDirIterator it(path(relativeFolder), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            it.next();
            listed.append(it.fileName());
        }
        QStringList ordered = names;
        std::sort(ordered.begin(), ordered.end(),
                  [&](const QString& a, const QString& b) { return listed.indexOf(a) < listed.indexOf(b); });
        for (const QString& name : names)
            EXPECT_TRUE(listed.contains(name)) << name.toStdString() << " not in " << relativeFolder.toStdString();
        return ordered;
    }
    // The native entries of the given files of one folder, in listing order.
    QStringList entries(const QString& relativeFolder, const QStringList& names) const
    {
        QStringList result;
        for (const QString& name : inListingOrder(relativeFolder, names))
            result.append(entry(relativeFolder.isEmpty() ? name : relativeFolder + QLatin1Char('/') + name));
        return result;
    }

    // The usual tree: hidden files and folders, lock files, "?" in names, several levels.
    static void buildStandard(TestTree& tree)
    {
        for (const char* name : {"a.xlsx", "b.XLS", "notes.txt", ".hidden.xlsx", "~$a.xlsx", "Book~1.xlsx",
                                 "what?.xlsx", "noext", "sub1/c.xlsx", "sub1/deep/d.xlsm", "sub1/deep/deeper/e.xlsx",
                                 "sub2/f.xltx", "sub2/g.txt", ".hiddendir/h.xlsx", "odd?dir/i.xlsx", "sub2/~$f.xltx"})
            tree.file(QString::fromUtf8(name));
        tree.folder(QStringLiteral("empty"));
    }

private:
    TemporaryFolder m_root;
};

} // namespace quill::test

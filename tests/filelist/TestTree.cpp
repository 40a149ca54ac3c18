/*
 * Builds files and folders inside the QTemporaryDir each TestTree owns, and turns relative names
 * into the absolute and native paths the list shows. inListingOrder and entries predict the order
 * of a directory walk, which comes from the file system rather than from sorting. buildStandard
 * creates the fixed tree that the add, drop and sample tests share.
 */
#include "TestTree.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>

namespace quill::test {

// A temporary folder that could not be created is reported at construction, before any path is
// built on it.
TestTree::TestTree() { EXPECT_TRUE(m_dir.isValid()); }

void TestTree::file(const QString& relative)
{
    const QString full = path(relative);
    // mkpath creates every missing parent, so a name such as sub1/deep/deeper/e.xlsx needs no
    // earlier folder() call.
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile out(full);
    // Opening for writing creates the empty file, and the QFile closes it when it goes out of
    // scope.
    ASSERT_TRUE(out.open(QIODevice::WriteOnly)) << full.toStdString();
}

void TestTree::folder(const QString& relative) { ASSERT_TRUE(QDir().mkpath(path(relative))); }

QString TestTree::path(const QString& relative) const
{
    // An empty name gives the root itself with no trailing slash; "a" gives the root followed by
    // "/a".
    return relative.isEmpty() ? m_dir.path() : m_dir.path() + QLatin1Char('/') + relative;
}

QString TestTree::entry(const QString& relative) const { return QDir::toNativeSeparators(path(relative)); }

QStringList TestTree::inListingOrder(const QString& relativeFolder, const QStringList& names) const
{
    QStringList listed;
    // Hidden and system entries are listed too, so names such as .hidden.xlsx get a position.
    QDirIterator it(path(relativeFolder), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        listed.append(it.fileName());
    }
    QStringList ordered = names;
    // A name missing from the listing gets indexOf -1 and sorts first; the loop below then reports
    // it.
    std::sort(ordered.begin(), ordered.end(),
              [&](const QString& a, const QString& b) { return listed.indexOf(a) < listed.indexOf(b); });
    for (const QString& name : names)
        EXPECT_TRUE(listed.contains(name)) << name.toStdString() << " not in " << relativeFolder.toStdString();
    return ordered;
}

QStringList TestTree::entries(const QString& relativeFolder, const QStringList& names) const
{
    QStringList result;
    for (const QString& name : inListingOrder(relativeFolder, names))
        result.append(entry(relativeFolder.isEmpty() ? name : relativeFolder + QLatin1Char('/') + name));
    return result;
}

void TestTree::buildStandard(TestTree& tree)
{
    for (const char* name : {"a.xlsx", "b.XLS", "notes.txt", ".hidden.xlsx", "~$a.xlsx", "Book~1.xlsx", "what?.xlsx",
                             "noext", "sub1/c.xlsx", "sub1/deep/d.xlsm", "sub1/deep/deeper/e.xlsx", "sub2/f.xltx",
                             "sub2/g.txt", ".hiddendir/h.xlsx", "odd?dir/i.xlsx", "sub2/~$f.xltx"})
        tree.file(QString::fromUtf8(name));
    tree.folder(QStringLiteral("empty"));
}

} // namespace quill::test

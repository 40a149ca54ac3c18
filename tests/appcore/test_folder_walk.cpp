/*
 * Tests wildcard matching and folder walking against temporary folder trees. WildcardPattern
 * ignores case, reads "?" as exactly one character, and lets a trailing ".*" match names with no
 * dot. ListFiles returns matching file names, hidden ones included, in the order the tree's own
 * listing gives. CollectSubfolders appends subfolders level by level to the list it is handed, and
 * does not follow links that lead back into the walked path. Expected lists come from
 * TestTree::inListingOrder and from FolderElement, so they match the walk's own ordering and path
 * form.
 */
#include "appcore/FolderWalk.h"
#include "appcore/WildcardPattern.h"
#include "tests/common/TestTree.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace quill;
using quill::test::TestTree;

namespace {

// Gives a folder of the tree in the form FolderElement produces, so that expected lists compare
// equal to what CollectSubfolders appends.
QString root(const TestTree& tree, const QString& relative = {})
{
    return FolderWalk::FolderElement(tree.path(relative));
}

} // namespace

TEST(WildcardPattern, MatchesLikeTheDesktopListing)
{
    const WildcardPattern excel(QStringLiteral("*.xl*"));
    EXPECT_TRUE(excel.matches(QStringLiteral("a.xlsx")));
    EXPECT_TRUE(excel.matches(QStringLiteral("B.XLS")));
    EXPECT_TRUE(excel.matches(QStringLiteral("report.v2.xlsm")));
    // The star may match nothing, so a name that is only the extension still matches.
    EXPECT_TRUE(excel.matches(QStringLiteral(".xlsx")));
    // Without a dot, the pattern's literal "." has nothing to match.
    EXPECT_FALSE(excel.matches(QStringLiteral("xlsx")));
    EXPECT_FALSE(excel.matches(QStringLiteral("a.txt")));

    const WildcardPattern one(QStringLiteral("*.xl?"));
    EXPECT_TRUE(one.matches(QStringLiteral("a.xls")));
    // "?" stands for exactly one character, so "xlsx" has one character too many for "xl?".
    EXPECT_FALSE(one.matches(QStringLiteral("a.xlsx")));

    // Typed extensions are used as typed: a leading dot or blank is part of the pattern.
    EXPECT_TRUE(WildcardPattern(QStringLiteral("*..xls")).matches(QStringLiteral("a..xls")));
    EXPECT_FALSE(WildcardPattern(QStringLiteral("*..xls")).matches(QStringLiteral("a.xls")));
    EXPECT_FALSE(WildcardPattern(QStringLiteral("*. xls")).matches(QStringLiteral("a.xls")));
    EXPECT_TRUE(WildcardPattern(QStringLiteral("*.txt")).matches(QStringLiteral("notes.TXT")));
    // The pattern must reach the end of the name, so a trailing ".bak" breaks the match.
    EXPECT_FALSE(WildcardPattern(QStringLiteral("*.txt")).matches(QStringLiteral("notes.txt.bak")));
    EXPECT_TRUE(WildcardPattern(QStringLiteral("a?.csv")).matches(QStringLiteral("a1.csv")));
    EXPECT_FALSE(WildcardPattern(QStringLiteral("a?.csv")).matches(QStringLiteral("a12.csv")));
}

// "*.*" is wider than its letters: it also takes names without any dot, and "book.*" takes plain
// "book".
TEST(WildcardPattern, StarDotStarMatchesNamesWithAndWithoutDot)
{
    const WildcardPattern all(QStringLiteral("*.*"));
    // Names holding "~$", a leading dot or a literal "?" are ordinary names to the pattern.
    for (const char* name : {"noext", "a.b", ".hidden", "~$lock.xlsx", "x.", "what?"})
        EXPECT_TRUE(all.matches(QString::fromUtf8(name))) << name;
    EXPECT_TRUE(WildcardPattern(QStringLiteral("book.*")).matches(QStringLiteral("book")));
}

TEST(ListFiles, ListsMatchingFilesInListingOrderWithHiddenOnes)
{
    TestTree tree;
    TestTree::buildStandard(tree);
    // A folder whose name matches the pattern must still be left out, because ListFiles lists
    // files only.
    tree.folder(QStringLiteral("archive.xlsx"));

    // The order comes from the tree's own listing rather than a fixed sort, so the test holds
    // wherever listing order differs.
    const QStringList expected = tree.inListingOrder({},
                                                     {QStringLiteral("a.xlsx"), QStringLiteral("b.XLS"),
                                                      QStringLiteral(".hidden.xlsx"), QStringLiteral("~$a.xlsx"),
                                                      QStringLiteral("Book~1.xlsx"), QStringLiteral("what?.xlsx")});
    EXPECT_EQ(FolderWalk::ListFiles(tree.path(), QStringLiteral("*.xl*")), expected);
    // With or without the trailing separator.
    EXPECT_EQ(FolderWalk::ListFiles(tree.path() + QLatin1Char('/'), QStringLiteral("*.xl*")), expected);

    const QStringList all = FolderWalk::ListFiles(tree.path(), QStringLiteral("*.*"));
    // Eight names: the six workbooks above plus notes.txt and noext, with no folder among them.
    EXPECT_EQ(all.size(), 8);
    EXPECT_TRUE(all.contains(QStringLiteral("noext")));
    EXPECT_FALSE(all.contains(QStringLiteral("sub1")));

    EXPECT_EQ(FolderWalk::ListFiles(tree.path(), QStringLiteral("*.txt")), QStringList{QStringLiteral("notes.txt")});
}

TEST(CollectSubfolders, LevelOrderWithoutHiddenOrQuestionMarkFolders)
{
    TestTree tree;
    TestTree::buildStandard(tree);
    QStringList folders{root(tree)};
    // The list is grown in place, so the root handed in stays first.
    FolderWalk::CollectSubfolders(folders, true);

    QStringList expected{root(tree)};
    for (const QString& name :
         tree.inListingOrder({}, {QStringLiteral("sub1"), QStringLiteral("sub2"), QStringLiteral("empty")}))
        expected.append(root(tree, name));
    // Level order: every first-level folder comes before sub1/deep, and that comes before
    // sub1/deep/deeper. Hidden folders and those with "?" in their names never appear.
    expected.append(root(tree, QStringLiteral("sub1/deep")));
    expected.append(root(tree, QStringLiteral("sub1/deep/deeper")));
    EXPECT_EQ(folders, expected);
}

TEST(CollectSubfolders, LinkBackIntoItsOwnPathIsNotFollowed)
{
    TestTree tree;
    tree.file(QStringLiteral("a/x.xlsx"));
    tree.file(QStringLiteral("elsewhere/y.xlsx"));
    // a/up points at the tree root, which holds a, so following it would walk a again.
    ASSERT_TRUE(QFile::link(tree.path(), tree.path(QStringLiteral("a/up"))));
    ASSERT_TRUE(QFile::link(tree.path(QStringLiteral("elsewhere")), tree.path(QStringLiteral("a/side"))));
    ASSERT_TRUE(QFile::link(tree.path(QStringLiteral("a")), tree.path(QStringLiteral("elsewhere/back"))));

    QStringList folders{root(tree, QStringLiteral("a"))};
    FolderWalk::CollectSubfolders(folders, true);
    // a/side leads to elsewhere, whose link back to a would start the circle again.
    EXPECT_EQ(folders, (QStringList{root(tree, QStringLiteral("a")), root(tree, QStringLiteral("a/side"))}));

    // Asked to, the walk leaves every linked folder out.
    folders = QStringList{root(tree, QStringLiteral("a"))};
    // With LinkedFolders::Skip, a/side is dropped as well, leaving only the starting folder.
    FolderWalk::CollectSubfolders(folders, true, FolderWalk::LinkedFolders::Skip);
    EXPECT_EQ(folders, QStringList{root(tree, QStringLiteral("a"))});
}

TEST(FolderWalk, JoinPathNeverDoublesTheSeparator)
{
    // An empty folder is treated as the root, so the result still starts with a single separator.
    EXPECT_EQ(FolderWalk::JoinPath(QString(), QStringLiteral("a.xlsx")), QStringLiteral("/a.xlsx"));
    EXPECT_EQ(FolderWalk::JoinPath(QStringLiteral("/"), QStringLiteral("a.xlsx")), QStringLiteral("/a.xlsx"));
    EXPECT_EQ(FolderWalk::JoinPath(QStringLiteral("/data"), QStringLiteral("a.xlsx")), QStringLiteral("/data/a.xlsx"));
    EXPECT_EQ(FolderWalk::FolderElement(QStringLiteral("/")), QStringLiteral("/"));
    // Doubled separators collapse to one, and a trailing separator is kept.
    EXPECT_EQ(FolderWalk::FolderElement(QStringLiteral("/data//sub/")), QStringLiteral("/data/sub/"));
}

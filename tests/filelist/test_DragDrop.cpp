/*
 * Exercises drag and drop by sending Qt drag-enter and drop events to the list's viewport. The
 * tests check what gets added: dropped files as given, dropped folders expanded file by file and
 * level by level, and nothing for data without local files. Each test builds the standard tree in
 * its own TestTree.
 */
#include "CommandFixture.h"
#include "tests/common/TestTree.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

using namespace quill;
using namespace quill::test;

namespace {

// Paths become file URLs, the form a file manager drops. The caller hands ownership to
// dragAndDrop, which deletes the data.
QMimeData* filesData(const QStringList& paths)
{
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    data->setUrls(urls);
    return data;
}

} // namespace

class DragDropTest : public CommandTest {
protected:
    // Drags the data over the list and drops it, as the window system would; true when
    // the list accepted the drag.
    bool dragAndDrop(QMimeData* data)
    {
        const QPoint centre = list.viewport()->rect().center();
        // The drop is sent only if the enter event was accepted. The data is deleted last because
        // both events refer to it.
        QDragEnterEvent enter(centre, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list.viewport(), &enter);
        if (enter.isAccepted()) {
            QDropEvent drop(centre, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(list.viewport(), &drop);
        }
        delete data;
        return enter.isAccepted();
    }

    // Every file of the standard tree a dropped folder contributes, level by level.
    QStringList standardFolderEntries(const TestTree& t) const
    {
        // Unlike the whole-folder command, a dropped folder takes files of every extension, so
        // notes.txt and noext appear. ~$a.xlsx, .hiddendir and odd?dir still add nothing.
        QStringList expected
            = t.entries({},
                        {QStringLiteral("a.xlsx"), QStringLiteral("b.XLS"), QStringLiteral("notes.txt"),
                         QStringLiteral(".hidden.xlsx"), QStringLiteral("Book~1.xlsx"), QStringLiteral("what?.xlsx"),
                         QStringLiteral("noext")});
        for (const QString& sub : t.inListingOrder({}, {QStringLiteral("sub1"), QStringLiteral("sub2")}))
            expected += sub == QStringLiteral("sub1")
                ? t.entries(sub, {QStringLiteral("c.xlsx")})
                : t.entries(sub, {QStringLiteral("f.xltx"), QStringLiteral("g.txt")});
        expected.append(t.entry(QStringLiteral("sub1/deep/d.xlsm")));
        expected.append(t.entry(QStringLiteral("sub1/deep/deeper/e.xlsx")));
        return expected;
    }

    TestTree tree;
};

TEST_F(DragDropTest, DataWithoutLocalFilesCannotBeDropped)
{
    auto* text = new QMimeData;
    text->setText(QStringLiteral("/some/path.xlsx"));
    EXPECT_FALSE(dragAndDrop(text));

    auto* web = new QMimeData;
    web->setUrls({QUrl(QStringLiteral("https://example.com/book.xlsx"))});
    EXPECT_FALSE(dragAndDrop(web));
    // Null data is refused as well.
    EXPECT_FALSE(commands.ListView1_OLEDragOver(nullptr));
    EXPECT_EQ(list.count(), 0);
}

TEST_F(DragDropTest, DroppedFilesAreAppendedUnchanged)
{
    TestTree::buildStandard(tree);
    // Dropped files are not filtered or checked: the ~$ lock file and a path that does not exist
    // are added as given.
    const QStringList dropped{tree.path(QStringLiteral("notes.txt")), tree.path(QStringLiteral("~$a.xlsx")),
                              tree.path(QStringLiteral("a.xlsx")), QStringLiteral("/gone/missing.xlsx")};
    EXPECT_TRUE(dragAndDrop(filesData(dropped)));
    EXPECT_EQ(entries(), dropped);
}

TEST_F(DragDropTest, DroppedFolderAddsEveryFileOfItsTreeLevelByLevel)
{
    TestTree::buildStandard(tree);
    EXPECT_TRUE(dragAndDrop(filesData({tree.path()})));
    EXPECT_EQ(entries(), standardFolderEntries(tree));

    // Again, in a second drop: every file twice.
    EXPECT_TRUE(dragAndDrop(filesData({tree.path()})));
    EXPECT_EQ(entries(), standardFolderEntries(tree) + standardFolderEntries(tree));
}

TEST_F(DragDropTest, MixedDropFollowsTheOrderOfTheDrop)
{
    TestTree::buildStandard(tree);
    EXPECT_TRUE(dragAndDrop(filesData({tree.path(QStringLiteral("sub2")), tree.path(QStringLiteral("a.xlsx")),
                                       tree.path(QStringLiteral("sub1")), tree.path(QStringLiteral("empty")),
                                       tree.path(QStringLiteral(".hiddendir"))})));
    // The drop's own order decides: sub2's files, then a.xlsx, then sub1's tree.
    QStringList expected = tree.entries(QStringLiteral("sub2"), {QStringLiteral("f.xltx"), QStringLiteral("g.txt")});
    expected.append(tree.entry(QStringLiteral("a.xlsx")));
    expected.append(tree.entry(QStringLiteral("sub1/c.xlsx")));
    expected.append(tree.entry(QStringLiteral("sub1/deep/d.xlsm")));
    expected.append(tree.entry(QStringLiteral("sub1/deep/deeper/e.xlsx")));
    // The empty folder adds nothing; the hidden folder is one entry of its own.
    expected.append(tree.entry(QStringLiteral(".hiddendir")));
    EXPECT_EQ(entries(), expected);
}

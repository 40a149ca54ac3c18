/*
 * Runs the samples command with the program folder under usr/share and XDG_DATA_HOME pointed into
 * the temporary tree. It checks that the listed entry and the opened folder are the copy under
 * data/Quillmere/Samples, and that the shared file still exists.
 */
#include "CommandFixture.h"
#include "tests/common/TestTree.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QUrl>

using namespace quill;
using namespace quill::test;

// An installed program lists and opens the user's own copy of its samples, never the shared ones.
TEST_F(CommandTest, InstalledSamplesAreCopiedToTheUserAndListedFromThere)
{
    TestTree tree;
    tree.file(QStringLiteral("usr/share/quillmere/Samples/One.xlsx"));
    // The previous value, including being unset, is restored right after the click so later tests
    // see the usual data folder.
    const QByteArray savedDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", tree.path(QStringLiteral("data")).toLocal8Bit());
    FileListCommands installed{list, dialogs, settings, pointer, tree.path(QStringLiteral("usr/share/quillmere"))};
    dialogs.yesNoAnswers = {true};
    installed.PushButton3_Click();
    if (savedDataHome.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", savedDataHome);

    EXPECT_EQ(entries(), QStringList{tree.entry(QStringLiteral("data/Quillmere/Samples/One.xlsx"))});
    EXPECT_TRUE(QFile::exists(tree.path(QStringLiteral("usr/share/quillmere/Samples/One.xlsx"))));
    EXPECT_EQ(dialogs.openedUrls,
              QList<QUrl>{QUrl::fromLocalFile(tree.path(QStringLiteral("data/Quillmere/Samples")) + QLatin1Char('/'))});
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

/*
 * Tests the add commands of FileListCommands against FakeDialogs and a temporary TestTree.
 * PushButton1_Click adds the paths picked in an open dialog, PushButton5_Click asks for an
 * extension and a folder and walks that folder, and PushButton7_Click clears the list. The tests
 * check the prompts, the entries and their order, the stored extension and the pointer states.
 * They also check that each failure becomes one Application Error message while the command goes
 * on; commands built over FailingFileList and RefusingSettings cover those paths.
 */
#include "CommandFixture.h"
#include "appcore/ErrorReport.h"
#include "tests/common/TestTree.h"

#include <QDir>
#include <QTimer>

using namespace quill;
using namespace quill::test;

namespace {

// Compared word for word with the prompt, including its \r\r breaks, so any change to the wording
// must be made here too.
const QString kExtensionPrompt = QStringLiteral(
    "Enter file extension to load:\r\r(* for all files, txt for all txt files, doc for all doc files, etc.)");

QString storedExtension()
{
    return SettingsStore().GetSetting(kSettingsApp, kSettingsSection, QStringLiteral("Extension"),
                                      QStringLiteral("<none>"));
}

// The entries a whole-folder add of the standard tree gives with "xl*": level by level,
// listing order within a folder, "~" names skipped, hidden files kept.
QStringList standardExcelEntries(const TestTree& tree)
{
    // Root files in listing order. b.XLS shows that case is ignored, and .hidden.xlsx, Book~1.xlsx
    // and what?.xlsx are kept. ~$a.xlsx, notes.txt and noext are left out.
    QStringList expected
        = tree.entries({},
                       {QStringLiteral("a.xlsx"), QStringLiteral("b.XLS"), QStringLiteral(".hidden.xlsx"),
                        QStringLiteral("Book~1.xlsx"), QStringLiteral("what?.xlsx")});
    // Second level: sub1 and sub2 in the order the root lists them. .hiddendir, odd?dir and empty
    // add nothing, and sub2 gives f.xltx but neither g.txt nor ~$f.xltx.
    for (const QString& sub : tree.inListingOrder({}, {QStringLiteral("sub1"), QStringLiteral("sub2")}))
        expected += sub == QStringLiteral("sub1") ? tree.entries(sub, {QStringLiteral("c.xlsx")})
                                                  : tree.entries(sub, {QStringLiteral("f.xltx")});
    // Deeper levels follow only after the whole second level, so d.xlsm comes after sub2's file
    // and e.xlsx comes last.
    expected.append(tree.entry(QStringLiteral("sub1/deep/d.xlsm")));
    expected.append(tree.entry(QStringLiteral("sub1/deep/deeper/e.xlsx")));
    return expected;
}

} // namespace

class AddFilesTest : public CommandTest {
protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        settings.SaveSetting(kSettingsApp, kSettingsSection, QStringLiteral("Extension"), QStringLiteral("<none>"));
    }
};

TEST_F(AddFilesTest, OpenDialogAppendsPickedPathsInOrderAfterExisting)
{
    list.append(QStringLiteral("/data/first.xlsx"));
    dialogs.openAnswers
        = {{QStringLiteral("/data/b.xlsx"), QStringLiteral("/data/a.xlsx"), QStringLiteral("/data/first.xlsx")},
           {QStringLiteral("/data/typed-but-missing.xlsx")}};
    // Nothing is deduplicated or checked on disk: a path already listed and one that does not
    // exist are appended as picked, in the dialog's order.
    commands.PushButton1_Click();
    commands.PushButton1_Click();

    ASSERT_EQ(dialogs.asked.size(), 2);
    EXPECT_EQ(dialogs.asked[0].text, QStringLiteral("Add File(s) - Hold Ctrl to select multiple files"));
    EXPECT_EQ(dialogs.asked[0].extra, QStringLiteral("Excel Files (*.xl*)"));
    EXPECT_EQ(
        entries(),
        (QStringList{QStringLiteral("/data/first.xlsx"), QStringLiteral("/data/b.xlsx"), QStringLiteral("/data/a.xlsx"),
                     QStringLiteral("/data/first.xlsx"), QStringLiteral("/data/typed-but-missing.xlsx")}));
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(AddFilesTest, OpenDialogCancelAddsNothing)
{
    // One empty selection, which is what Cancel returns; an empty queue would instead fail the
    // test as unscripted.
    dialogs.openAnswers = {{}};
    commands.PushButton1_Click();
    EXPECT_EQ(list.count(), 0);
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(AddFilesTest, FailuresAreReportedWithTheirLineAndTheCommandGoesOn)
{
    // The dialog call itself throws. The message is compared with ErrorReport::compose of the same
    // text, routine string and number.
    dialogs.openFailure = QStringLiteral("The dialog could not be shown");
    commands.PushButton1_Click();
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0].text,
              ErrorReport::compose(QStringLiteral("The dialog could not be shown"),
                                   QStringLiteral("in Quillmere11/7/2013.Form1.PushButton1_Click "), 108));
    EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("Application Error"));
    EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Exclamation);

    // An append that fails in the middle of several: reported at 132, the others still added.
    FailingFileList failing;
    // The append of b.xlsx fails, while a.xlsx and c.xlsx from the same pick are still added. The
    // second click's lone b.xlsx fails again, giving two messages that name different places in
    // PushButton1_Click.
    failing.failOn = QStringLiteral("b.xlsx");
    FileListCommands onFailing(failing, dialogs, settings, pointer, programFolder);
    // Cleared so the indexes below count only the messages from onFailing.
    dialogs.messages.clear();
    dialogs.openAnswers = {{QStringLiteral("/d/a.xlsx"), QStringLiteral("/d/b.xlsx"), QStringLiteral("/d/c.xlsx")},
                           {QStringLiteral("/d/b.xlsx")}};
    onFailing.PushButton1_Click();
    onFailing.PushButton1_Click();
    EXPECT_EQ(entriesOf(failing), (QStringList{QStringLiteral("/d/a.xlsx"), QStringLiteral("/d/c.xlsx")}));
    ASSERT_EQ(dialogs.messages.size(), 2);
    EXPECT_TRUE(dialogs.messages[0].text.contains(QStringLiteral("PushButton1_Click at line 132\r\r")));
    EXPECT_TRUE(dialogs.messages[1].text.contains(QStringLiteral("PushButton1_Click at line 118\r\r")));
}

TEST_F(AddFilesTest, WholeFolderAddsMatchingFilesLevelByLevel)
{
    TestTree tree;
    TestTree::buildStandard(tree);
    dialogs.inputAnswers = {QStringLiteral("xl*")};
    dialogs.folderAnswers = {tree.path()};
    commands.PushButton5_Click();

    ASSERT_EQ(dialogs.asked.size(), 2);
    EXPECT_EQ(dialogs.asked[0].text, kExtensionPrompt);
    EXPECT_EQ(dialogs.asked[0].extra, QStringLiteral("xl*"));
    EXPECT_EQ(dialogs.asked[1].text, QStringLiteral("Please select folder:"));
    EXPECT_EQ(entries(), standardExcelEntries(tree));
    EXPECT_EQ(storedExtension(), QStringLiteral("xl*"));
    // The pointer turns busy once for the walk and is restored after it.
    EXPECT_EQ(pointer.history, (QList<PointerState>{PointerState::Busy, PointerState::Default}));
    EXPECT_TRUE(dialogs.messages.isEmpty());

    // The same folder again lists every file twice.
    dialogs.inputAnswers = {QStringLiteral("xl*")};
    // A trailing slash must give the same walk, so a second identical copy is appended.
    dialogs.folderAnswers = {tree.path() + QLatin1Char('/')};
    commands.PushButton5_Click();
    EXPECT_EQ(entries(), standardExcelEntries(tree) + standardExcelEntries(tree));
}

TEST_F(AddFilesTest, WholeFolderExtensionIsUsedAsTyped)
{
    TestTree tree;
    TestTree::buildStandard(tree);
    // With the extension used as typed, ".xls" matches only this name, which has two dots before
    // xls.
    tree.file(QStringLiteral("sub2/x..xls"));

    // One answer per run: * takes everything, TXT matches the .txt files whatever their case, .xls
    // matches x..xls only, and csv matches nothing.
    dialogs.inputAnswers = {QStringLiteral("*"), QStringLiteral("TXT"), QStringLiteral(".xls"), QStringLiteral("csv")};
    dialogs.folderAnswers = {tree.path(), tree.path(), tree.path(), tree.path()};
    commands.PushButton5_Click();
    // Every file except "~" names, hidden folders and folders with "?".
    EXPECT_EQ(list.count(), 13);
    EXPECT_TRUE(entries().contains(tree.entry(QStringLiteral("noext"))));
    EXPECT_FALSE(entries().contains(tree.entry(QStringLiteral("sub2/~$f.xltx"))));

    // Emptied between runs so each check sees one run only.
    list.clearEntries();
    commands.PushButton5_Click();
    EXPECT_EQ(entries(),
              tree.entries({}, {QStringLiteral("notes.txt")})
                  + tree.entries(QStringLiteral("sub2"), {QStringLiteral("g.txt")}));

    list.clearEntries();
    commands.PushButton5_Click();
    EXPECT_EQ(entries(), QStringList{tree.entry(QStringLiteral("sub2/x..xls"))});

    // No match anywhere: nothing added, nothing shown, the last extension stored.
    list.clearEntries();
    commands.PushButton5_Click();
    EXPECT_EQ(list.count(), 0);
    EXPECT_TRUE(dialogs.messages.isEmpty());
    EXPECT_EQ(storedExtension(), QStringLiteral("csv"));
}

TEST_F(AddFilesTest, WholeFolderCancelAtEachPrompt)
{
    // Cancel (or an empty answer) at the extension: nothing stored, no folder asked.
    dialogs.inputAnswers = {QString()};
    commands.PushButton5_Click();
    EXPECT_EQ(dialogs.asked.size(), 1);
    EXPECT_EQ(storedExtension(), QStringLiteral("<none>"));

    // Cancel at the folder: the extension is stored, the pointer never busy.
    dialogs.inputAnswers = {QStringLiteral("xlsx")};
    dialogs.folderAnswers = {QString()};
    commands.PushButton5_Click();
    EXPECT_EQ(storedExtension(), QStringLiteral("xlsx"));
    // An empty history shows that Busy is set only after a folder has been chosen.
    EXPECT_TRUE(pointer.history.isEmpty());
    EXPECT_EQ(list.count(), 0);
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(AddFilesTest, WholeFolderGoesOnAfterFailuresAndResetsThePointer)
{
    TestTree tree;
    TestTree::buildStandard(tree);
    // Saving the extension fails, and so does the append of c.xlsx. Both are reported, and every
    // other file is still added.
    RefusingSettings refusing;
    FailingFileList failing;
    failing.failOn = QStringLiteral("c.xlsx");
    FileListCommands onFailing(failing, dialogs, refusing, pointer, programFolder);
    dialogs.inputAnswers = {QStringLiteral("xl*")};
    dialogs.folderAnswers = {tree.path()};
    onFailing.PushButton5_Click();

    ASSERT_EQ(dialogs.messages.size(), 2);
    EXPECT_TRUE(dialogs.messages[0].text.startsWith(QStringLiteral("The settings file is read-only\r\n")));
    EXPECT_TRUE(dialogs.messages[0].text.contains(QStringLiteral("PushButton5_Click at line 104\r\r")));
    EXPECT_TRUE(dialogs.messages[1].text.contains(QStringLiteral("PushButton5_Click at line 128\r\r")));
    QStringList expected = standardExcelEntries(tree);
    expected.removeAll(tree.entry(QStringLiteral("sub1/c.xlsx")));
    EXPECT_EQ(entriesOf(failing), expected);
    // The pointer is back to Default despite the failures.
    EXPECT_EQ(pointer.state(), PointerState::Default);
}

TEST_F(AddFilesTest, WholeFolderLetsWindowEventsRunDuringTheWalk)
{
    TestTree tree;
    TestTree::buildStandard(tree);
    dialogs.inputAnswers = {QStringLiteral("xl*")};
    dialogs.folderAnswers = {tree.path()};
    bool ranWhileBusy = false;
    // A zero-delay timer fires only when the event loop runs, so it records Busy only if the walk
    // processes events while the pointer is busy.
    QTimer::singleShot(0, [&] { ranWhileBusy = pointer.state() == PointerState::Busy; });
    commands.PushButton5_Click();
    EXPECT_TRUE(ranWhileBusy);
}

TEST_F(AddFilesTest, ClearListEmptiesAtOnceAndReportsItsFailure)
{
    // Clearing an empty list is not an error.
    commands.PushButton7_Click();
    EXPECT_EQ(list.count(), 0);
    list.append(QStringLiteral("/a.xlsx"));
    list.append(QStringLiteral("/a.xlsx"));
    commands.PushButton7_Click();
    EXPECT_EQ(list.count(), 0);
    EXPECT_TRUE(dialogs.messages.isEmpty());

    FailingFileList failing;
    FileListCommands onFailing(failing, dialogs, settings, pointer, programFolder);
    // Here the clear itself throws. The expected text is built with compose from its message,
    // routine and number.
    onFailing.PushButton7_Click();
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0].text,
              ErrorReport::compose(QStringLiteral("Cannot clear the list"),
                                   QStringLiteral("in Quillmere11/7/2013.Form1.PushButton7_Click "), 100));
}

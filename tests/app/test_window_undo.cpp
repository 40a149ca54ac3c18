// Runs from the window on real workbooks, taken back with "Undo Last Run", and a close
// during a run, which ends the program with every file whole.
#include "tests/app/AppTestSupport.h"
#include "tests/common/ScriptedDialogs.h"
#include "tests/common/TemporaryFolder.h"
#include "tests/common/WorkbookFixture.h"

#include "app/ProgramEnd.h"
#include "filelist/FileList.h"
#include "host/embedded/EmbeddedHost.h"
#include "splash/Splash.h"
#include "undo/RunRecord.h"
#include "undo/RunRestore.h"
#include "undo/RunStore.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeySequence>
#include <QMenu>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace quill {
namespace {

using test::FixtureBook;
using test::FixtureSheet;
using test::Num;

// Set only for the child process, to the folder of workbooks it runs over; the ended marker is
// written there too.
constexpr const char* kCloseChildFolder = "QUILLMERE_TEST_CLOSE_DURING_RUN";
// The parent's state folder, which the child points XDG_STATE_HOME at so its run record lands
// where the parent reads it.
constexpr const char* kCloseChildState = "QUILLMERE_TEST_CLOSE_DURING_RUN_STATE";

// Numbers 1.23456 * row in column A of one sheet.
void writeWorkbook(const std::string& path, int rows)
{
    // Row r of column A holds 1.23456 * r.
    FixtureSheet sheet{"Data", {}};
    for (int row = 1; row <= rows; ++row)
        sheet.cells.push_back(Num(row, 1, 1.23456 * row));
    test::WriteWorkbook(path, FixtureBook{{sheet}});
}

// Reopens the file with a fresh host and returns the text in column A at row of the first sheet.
std::string cellText(const std::string& path, std::int64_t row)
{
    host::EmbeddedHost reader;
    const auto application = reader.createInstance();
    application->open(path);
    return application->workbook(1)->worksheets()[0]->cells(row, 1)->text();
}

// Builds the real main window from its services, with endProgram as what the window calls to end
// the program, and returns it loaded.
std::unique_ptr<Form1> realForm(Dialogs& dialogs, SettingsStore& settings, host::SpreadsheetHost& host,
                                const QString& programFolder, std::function<void(int)> endProgram)
{
    auto form = std::make_unique<Form1>(
        Form1Services{dialogs, settings, host, programFolder, [] { return 50; }, std::move(endProgram)});
    // The splash wait is replaced by one that returns at once.
    form->splash().setWait([](double) {});
    form->Form_Load();
    return form;
}

// Each test keeps its runs in a state folder of its own; the window reads it when made.
class WindowUndoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Settings are cleared and the state folder set before any window is made, because the
        // window reads its runs when it is built.
        apptest::clearSettings();
        ::setenv("XDG_STATE_HOME", state.path().c_str(), 1);
    }
    // Run records are kept under Quillmere/runs in the state folder.
    std::string runsFolder() const { return state.file("Quillmere/runs"); }

    test::TemporaryFolder state;
    test::TemporaryFolder files;
    SettingsStore settings;
    test::ScriptedDialogs dialogs;
    host::EmbeddedHost host;
};

TEST_F(WindowUndoTest, UndoLastRunIsInTheListMenuAndOnCtrlZ)
{
    // The program end does nothing here; only the child test below ends its process.
    const auto form = realForm(dialogs, settings, host, QString::fromStdString(files.path()), [](int) {});
    EXPECT_EQ(form->undoAction()->text(), QStringLiteral("Undo Last Run"));
    EXPECT_EQ(form->undoAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_TRUE(form->actions().contains(form->undoAction()));
    EXPECT_TRUE(form->listMenu()->actions().contains(form->undoAction()));
    EXPECT_EQ(form->ListView1->contextMenuPolicy(), Qt::CustomContextMenu);
    form->undoAction()->trigger();
    // With no recorded run, undo only reports that there is nothing to undo.
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("Nothing to undo.")});
}

TEST_F(WindowUndoTest, UndoAfterAWindowRunRestoresTheOriginalsByteForByte)
{
    const std::string a = files.file("a.xlsx"), b = files.file("b.xlsx");
    writeWorkbook(a, 20);
    writeWorkbook(b, 20);
    const std::string beforeA = test::FileBytes(a), beforeB = test::FileBytes(b);
    const auto form = realForm(dialogs, settings, host, QString::fromStdString(files.path()), [](int) {});
    form->ListView1->append(QString::fromStdString(a));
    form->ListView1->append(QString::fromStdString(b));
    form->PushButton2_Click();
    // The run must end with Done before its record is checked.
    ASSERT_EQ(dialogs.texts(), QStringList{QStringLiteral("Done.")});
    ASSERT_EQ(cellText(a, 1), "1.23");

    // One record for the one run, holding its source, scope and digits as text.
    const std::vector<undo::RunRecord> runs = undo::RunStore(runsFolder()).runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].description.from, "window");
    EXPECT_EQ(runs[0].description.scope, "Entire workbook");
    EXPECT_EQ(runs[0].description.digits, "3");
    // The scripted dialogs answer the confirmation with yes.
    dialogs.yesNoAnswers = {true};
    form->UndoLastRun_Click();
    // The question names the number of changed workbooks and the run's start time as formatted by
    // FormatRunTime.
    EXPECT_EQ(dialogs.questions(),
              QStringList{QStringLiteral("Restore the 2 workbooks changed by the run of %1?")
                              .arg(QString::fromStdString(undo::FormatRunTime(runs[0].startedMs)))});
    EXPECT_EQ(dialogs.texts().back(), QStringLiteral("Restored 2 workbooks."));
    // Bytes rather than cell values: the originals come back exactly.
    EXPECT_EQ(test::FileBytes(a), beforeA);
    EXPECT_EQ(test::FileBytes(b), beforeB);
    // Undone: nothing is left to undo.
    form->UndoLastRun_Click();
    EXPECT_EQ(dialogs.texts().back(), QStringLiteral("Nothing to undo."));
}

TEST_F(WindowUndoTest, UndoAnsweredNoChangesNothingAndAChangedFileIsReported)
{
    const std::string a = files.file("a.xlsx"), b = files.file("b.xlsx");
    writeWorkbook(a, 5);
    writeWorkbook(b, 5);
    const std::string beforeA = test::FileBytes(a);
    const auto form = realForm(dialogs, settings, host, QString::fromStdString(files.path()), [](int) {});
    form->ListView1->append(QString::fromStdString(a));
    form->ListView1->append(QString::fromStdString(b));
    form->PushButton2_Click();
    const std::string roundedB = test::FileBytes(b);

    // Answering no leaves the rounded file as it is.
    dialogs.yesNoAnswers = {false};
    form->UndoLastRun_Click();
    EXPECT_EQ(test::FileBytes(b), roundedB);

    writeWorkbook(b, 7); // changed since the run
    dialogs.yesNoAnswers = {true};
    // b now differs from what the run saved, so only a is restored and b is reported in a warning.
    form->UndoLastRun_Click();
    const test::ScriptedDialogs::Message& report = dialogs.messages.back();
    EXPECT_EQ(report.icon, MessageIcon::Exclamation);
    EXPECT_TRUE(report.text.startsWith(QStringLiteral("Restored 1 of 2 workbooks. Not restored:")))
        << report.text.toStdString();
    EXPECT_TRUE(report.text.contains(
        QString::fromStdString("Cannot restore " + b + ": it was changed since the run; left as it is")));
    EXPECT_EQ(test::FileBytes(a), beforeA);
    // Row 7 of the rewritten b holds 1.23456 * 7 = 8.64192, unrounded, so undo left it alone.
    EXPECT_EQ(cellText(b, 7), "8.64192");
}

// The child: the real window runs over the files named in its folder and is closed as soon
// as the first file is saved; only the close can end it. Run by the test below.
TEST(WindowCloseChild, ClosedDuringARun)
{
    // Without the variable this is an ordinary test run, and the test skips.
    const char* folder = std::getenv(kCloseChildFolder);
    if (!folder)
        GTEST_SKIP() << "runs as the child of WindowUndoTest.CloseDuringARunEndsTheProgramWithEveryFileWhole";
    // What a back end with a process of its own registers; the end of the program must run it.
    // It also removes this process's own throwaway folders, which the quick end leaves.
    static const std::string ended = std::string(folder) + "/ended";
    static const std::vector<std::string> throwaway{std::getenv("XDG_CONFIG_HOME"), std::getenv("XDG_STATE_HOME")};
    // Handlers registered here run only when the program ends through quick_exit, so the ended
    // file exists afterwards only if that is how the process ended.
    std::at_quick_exit([] {
        std::ofstream(ended) << "cleaned up";
        for (const std::string& path : throwaway) {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    });
    ::setenv("XDG_STATE_HOME", std::getenv(kCloseChildState), 1);

    SettingsStore settings;
    test::ScriptedDialogs dialogs;
    host::EmbeddedHost host;
    // endProgramAtOnce is given as the program end, so closing the window is what is expected to
    // end the process.
    const auto form = realForm(dialogs, settings, host, QString::fromLatin1(folder), endProgramAtOnce);
    form->show();
    std::vector<std::string> paths;
    for (const char* name : {"1.xlsx", "2.xlsx", "3.xlsx", "4.xlsx"}) {
        paths.push_back(std::string(folder) + "/" + name);
        form->ListView1->append(QString::fromStdString(paths.back()));
    }
    // The first file's inode before the run; a different inode later means the path names a new
    // file, which is taken as the first save.
    struct stat first { };
    ASSERT_EQ(::stat(paths[0].c_str(), &first), 0);
    QTimer watch;
    // Polled on every event pass during the run; the window is closed once the first file has been
    // replaced.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        struct stat now { };
        if (::stat(paths[0].c_str(), &now) == 0 && now.st_ino != first.st_ino)
            form->close();
    });
    watch.start(0);
    form->PushButton2_Click();
    // Reached only if PushButton2_Click returned, which means the close did not end the process.
    ADD_FAILURE() << "the run went to its end: the close did not end the program";
}

TEST_F(WindowUndoTest, CloseDuringARunEndsTheProgramWithEveryFileWhole)
{
    std::vector<std::string> paths, before;
    for (const char* name : {"1.xlsx", "2.xlsx", "3.xlsx", "4.xlsx"}) {
        paths.push_back(files.file(name));
        // 2000 rows each, so the run is still busy with later files when the close comes.
        writeWorkbook(paths.back(), 2000);
        before.push_back(test::FileBytes(paths.back()));
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kCloseChildFolder), QString::fromStdString(files.path()));
    environment.insert(QString::fromLatin1(kCloseChildState), QString::fromStdString(state.path()));
    // The offscreen platform lets the child create windows without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    // The child is this same test binary, filtered to the child test, which reads the variables
    // set above.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=WindowCloseChild.*")});
    // Waits up to 300000 ms, five minutes.
    ASSERT_TRUE(child.waitForFinished(300000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    EXPECT_TRUE(std::filesystem::exists(files.file("ended"))) << "the end of the program ran no cleanup";

    // The first file whole and rounded; the one being walked and those after it untouched.
    EXPECT_EQ(cellText(paths[0], 2000), "2470"); // 2469.12
    // From the second file on, each one is byte-identical to before.
    for (std::size_t i = 1; i < paths.size(); ++i)
        EXPECT_EQ(test::FileBytes(paths[i]), before[i]) << paths[i];
    // rfind at position 0 is a prefix test: no file in the folder may start with
    // .quillmere-saving-.
    for (const auto& entry : std::filesystem::directory_iterator(files.path()))
        EXPECT_EQ(entry.path().filename().string().rfind(".quillmere-saving-", 0), std::string::npos);

    // The run cut short is recorded with the file it changed, and undo takes it back.
    const undo::RunStore runs(runsFolder());
    // The interrupted run is the one to undo, and it lists only the first file as changed.
    const std::optional<undo::RunRecord> last = undo::LastRunToUndo(runs);
    ASSERT_TRUE(last);
    ASSERT_EQ(last->changed().size(), 1u);
    EXPECT_EQ(last->changed()[0]->path, paths[0]);
    // The undo reports no errors and brings the first file back byte for byte.
    EXPECT_TRUE(undo::UndoRun(runs, last->id).errors().empty());
    EXPECT_EQ(test::FileBytes(paths[0]), before[0]);
}

} // namespace
} // namespace quill

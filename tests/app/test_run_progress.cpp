// A run as the window shows it: the progress window over real workbooks, Stop, and the
// main window's commands held off while the run lets window events through.
#include "tests/app/AppTestSupport.h"
#include "tests/common/ScriptedDialogs.h"
#include "tests/common/TestTree.h"
#include "tests/common/WorkbookFixture.h"

#include "app/ProgressWindow.h"
#include "app/RunProgress.h"
#include "filelist/FileList.h"
#include "host/embedded/EmbeddedHost.h"
#include "rounding/BatchRun.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace quill {
namespace {

using test::FixtureBook;
using test::FixtureSheet;
using test::Num;

// Calls `check` whenever the run lets window events through.
class WhileRunning {
public:
    // The zero-interval timer repeats, so check runs on every pass through the event loop while
    // this object lives; the passes happen only while something processes events, here the run
    // itself.
    explicit WhileRunning(std::function<void()> check)
    {
        QObject::connect(&m_timer, &QTimer::timeout, std::move(check));
        m_timer.start(0);
    }

private:
    QTimer m_timer;
};

// Writes real workbooks into a test folder and runs BatchRun over them with scripted dialogs, so
// the progress window follows actual file work.
class RunProgressTest : public ::testing::Test {
protected:
    // One sheet of `rows` numbers 1.23456 * row in column A.
    QString workbook(const QString& name, int rows)
    {
        FixtureSheet sheet{"Data", {}};
        for (int row = 1; row <= rows; ++row)
            sheet.cells.push_back(Num(row, 1, 1.23456 * row));
        const QString path = folder.path(name);
        // The path is also recorded in files, which run() reads as the list to round.
        test::WriteWorkbook(path.toStdString(), FixtureBook{{sheet}});
        files.push_back(path);
        return path;
    }

    void run(RunProgress& progress)
    {
        BatchInputs in;
        // itemCount and itemText follow the window's 1-based list, so item i is files[i - 1].
        in.itemCount = [this] { return static_cast<int>(files.size()); };
        in.itemText = [this](int i) { return files.at(static_cast<std::size_t>(i - 1)); };
        // The expected saved values below (1.23456 to 1.23, 3703.68 to 3700) fit three significant
        // digits.
        in.digits = [] { return DigitsChoice{false, 3}; };
        in.scope = [] { return ScopeMode::EntireWorkbook; };
        // progress is passed as the observer, so the run reports file starts and walk steps to it.
        BatchRun(host, dialogs, pointer).PushButton2_Click(in, &progress);
    }

    // Reopens the file with a fresh host and returns the text in column A at row of the first
    // sheet.
    std::string saved(const QString& path, std::int64_t row)
    {
        host::EmbeddedHost reader;
        const auto application = reader.createInstance();
        application->open(path.toStdString());
        return application->workbook(1)->worksheets()[0]->cells(row, 1)->text();
    }

    QWidget mainWindow; // stands for the main window the progress window belongs to
    test::TestTree folder;
    std::vector<QString> files;
    test::ScriptedDialogs dialogs;
    PlainWindowPointer pointer;
    host::EmbeddedHost host;
};

TEST_F(RunProgressTest, ShowsEachFileAndABarOverTheRunAndClosesBeforeDone)
{
    // The first file is large, so the run lasts long enough for the window to show and be sampled.
    workbook(QStringLiteral("first.xlsx"), 3000);
    workbook(QStringLiteral("second.xlsx"), 10);
    workbook(QStringLiteral("third.xlsx"), 10);
    mainWindow.show();
    // A delay of 0 lets the window show at once; the short-run test below keeps the default.
    RunProgress progress(mainWindow, 0);
    QStringList seen;
    std::vector<int> bar;
    const WhileRunning sample([&] {
        const ProgressWindow* window = progress.window();
        if (!window || !window->isVisible())
            return;
        const QString shown = window->countLabel()->text() + QLatin1Char('|') + window->nameLabel()->text();
        // Only changes are kept, so each file's label appears once however often it is sampled.
        if (seen.isEmpty() || seen.back() != shown)
            seen << shown;
        bar.push_back(window->bar()->value());
    });
    bool visibleAtDone = true;
    // Read when Done is shown, to prove the window is already hidden by then.
    dialogs.onMessage = [&] { visibleAtDone = progress.window()->isVisible(); };

    run(progress);

    EXPECT_EQ(seen,
              (QStringList{QStringLiteral("Rounding file 1 of 3|first.xlsx"),
                           QStringLiteral("Rounding file 2 of 3|second.xlsx"),
                           QStringLiteral("Rounding file 3 of 3|third.xlsx")}));
    ASSERT_FALSE(bar.empty());
    // The bar never goes back during the run and ends at kBarSteps.
    EXPECT_TRUE(std::is_sorted(bar.begin(), bar.end()));
    EXPECT_EQ(bar.back(), ProgressWindow::kBarSteps);
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("Done.")});
    EXPECT_FALSE(visibleAtDone);

    const ProgressWindow* window = progress.window();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Quillmere"));
    EXPECT_EQ(window->parentWidget(), &mainWindow);
    EXPECT_EQ(window->windowType(), Qt::Tool);
    EXPECT_FALSE(window->isModal());
    // Row 3000 holds 1.23456 * 3000 = 3703.68, which is saved as 3700.
    EXPECT_EQ(saved(files[0], 3000), "3700"); // 3703.68
}

TEST_F(RunProgressTest, TheBarMovesWithinAFileAsItsCellsAreWalked)
{
    RunProgress progress(mainWindow, 0);
    // File 1 of 2 has started, so its walk fills only part of the bar.
    progress.fileStarted(1, 2, "/w/big.xlsx");
    WalkProgress walked;
    walked.firstRow = 1;
    walked.lastRow = 100;
    walked.row = 51; // half the rows of the only sheet
    progress.walked(walked);
    // Half of the walk's share of the first of two files.
    EXPECT_EQ(progress.window()->bar()->value(), 200);
    walked.row = 100;
    progress.walked(walked);
    // Reaching the last row moves the bar further, but not as far as 500.
    EXPECT_GT(progress.window()->bar()->value(), 200);
    EXPECT_LT(progress.window()->bar()->value(), 500);
}

TEST_F(RunProgressTest, StopDuringTheSecondOfFourFilesSavesItWholeAndLeavesTheRestUntouched)
{
    // Four files of 1500 rows leave time for the Stop click while the second file is walked.
    for (const char* name : {"a.xlsx", "b.xlsx", "c.xlsx", "d.xlsx"})
        workbook(QString::fromLatin1(name), 1500);
    std::vector<std::string> before;
    for (const QString& path : files)
        before.push_back(test::FileBytes(path.toStdString()));
    mainWindow.show();
    RunProgress progress(mainWindow, 0);
    const WhileRunning stopAtTheSecond([&] {
        ProgressWindow* window = progress.window();
        // Stop is clicked as soon as the label shows the second of four files.
        if (window && window->isVisible() && window->countLabel()->text() == QStringLiteral("Rounding file 2 of 4"))
            window->stopButton()->click();
    });

    run(progress);

    EXPECT_EQ(saved(files[0], 1), "1.23");
    // 1.23456 * 1500 = 1851.84 is saved as 1850: the file being walked when Stop came is finished
    // and saved.
    EXPECT_EQ(saved(files[1], 1500), "1850"); // 1851.84
    EXPECT_EQ(test::FileBytes(files[2].toStdString()), before[2]);
    EXPECT_EQ(test::FileBytes(files[3].toStdString()), before[3]);
    // A stopped run still ends with Done.
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("Done.")});
    // After the run the Stop button is disabled.
    EXPECT_FALSE(progress.window()->stopButton()->isEnabled());
}

TEST_F(RunProgressTest, ClosingTheProgressWindowActsAsStop)
{
    mainWindow.show();
    RunProgress progress(mainWindow, 0);
    progress.fileStarted(1, 3, "/w/a.xlsx");
    ASSERT_TRUE(progress.window()->isVisible());
    EXPECT_FALSE(progress.stopRequested());
    // Closing the window sets the stop flag but leaves the window shown.
    progress.window()->close();
    EXPECT_TRUE(progress.stopRequested());
    EXPECT_TRUE(progress.window()->isVisible()); // until the current file is done
}

TEST_F(RunProgressTest, AShortRunShowsNoWindow)
{
    workbook(QStringLiteral("small.xlsx"), 3);
    // Three rows finish within the default delay, so the window never shows.
    RunProgress progress(mainWindow); // the usual half second
    run(progress);
    EXPECT_FALSE(progress.window()->isVisible());
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("Done.")});
}

using FormDuringARun = apptest::FormTest;

// Runs the real form on the stub host with two files. While the run lets events through, a second
// Start, a Clear List mouse click and undo are each tried, and none may take effect.
TEST_F(FormDuringARun, OtherCommandsAndASecondStartAreIgnoredWhileTheRunGoes)
{
    // createFails false lets the host make instances, and each added file opens as a one-cell
    // sheet.
    host.createFails = false;
    host.addFile("/w/a.xlsx", {{"Sheet1", {{{1, 1}, "1.2345"}}}});
    host.addFile("/w/b.xlsx", {{"Sheet1", {{{1, 1}, "1.2345"}}}});
    auto form = loadedForm();
    form->show();
    form->ListView1->append(QStringLiteral("/w/a.xlsx"));
    form->ListView1->append(QStringLiteral("/w/b.xlsx"));
    const int createdBefore = host.created; // the start-up checks may make one
    int runningSeen = 0;
    const WhileRunning meddle([&] {
        if (!form->isRunning())
            return;
        ++runningSeen;
        form->PushButton2->click(); // Start again
        // A press and release are sent to the button, so the click goes through the widget's own
        // event handling rather than click().
        const QPoint at = form->PushButton7->rect().center(); // "Clear List", by a real click
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent click(type, at, form->PushButton7->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(form->PushButton7, &click);
        }
        form->undoAction()->trigger();
    });

    form->PushButton2_Click();

    EXPECT_GT(runningSeen, 0);
    EXPECT_FALSE(form->isRunning());
    // Two instances, one per file of a single run: the second Start made none.
    EXPECT_EQ(host.created - createdBefore, 2); // one run of two files
    EXPECT_EQ(form->ListView1->count(), 2);
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("Done.")});
    EXPECT_TRUE(dialogs.questions().isEmpty()); // no undo asked in the middle
    // Afterwards the commands work again.
    form->PushButton7_Click();
    // Once the run is over Clear List works and empties the list.
    EXPECT_EQ(form->ListView1->count(), 0);
}

} // namespace
} // namespace quill

/*
 * Drives BatchRun::PushButton2_Click over a list of files held in an in-memory host, with scripted
 * dialogs, a recording pointer and optional observer, block picker and run store. Each test fills
 * host files and the files list, then checks the host journal of instance calls, the cells saved,
 * the dialog messages and the error reports. Error reports are told apart from other messages by
 * ErrorReport::kTitle and carry statement numbers that reportedLines collects. Together the tests
 * show that each file gets its own instance, which is opened, walked, saved once and quit, that a
 * failing step is reported without ending the run, and that the run always closes with "Done." and
 * a default pointer.
 */
#include "tests/common/MemoryHost.h"
#include "tests/common/ScriptedDialogs.h"

#include "appcore/ErrorReport.h"
#include "host/PresenceChecks.h"
#include "rounding/BatchRun.h"
#include "rounding/RunObserver.h"
#include "tests/common/TemporaryFolder.h"
#include "undo/RunStore.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace quill {

using test::MemoryCells;
using test::ScriptedDialogs;

namespace {

constexpr ScopeMode EntireWorkbook = ScopeMode::EntireWorkbook;
constexpr ScopeMode ActiveSheet = ScopeMode::ActiveSheet;
constexpr ScopeMode Block = ScopeMode::Block;

DigitsChoice fixedDigits(double count) { return {false, count}; }
// The true flag asks the user for x, so the count here is ignored.
const DigitsChoice kAskForX{true, 0};

// Answers the block prompt as the test says.
class ScriptedPicker final : public host::BlockPicker {
public:
    // The test sets this function to decide the block for each prompt; a null result acts as
    // Cancel.
    std::function<std::shared_ptr<host::Range>(const host::Workbook&)> answer;
    std::shared_ptr<host::Range> pickBlock(const host::Workbook& workbook, const std::string&) override
    {
        return answer(workbook);
    }
};

class RecordingPointer final : public WindowPointer {
public:
    // The state reported is the last one set, or Default if nothing has been set, so tests can
    // read the pointer's final state from sets alone.
    PointerState state() const override { return sets.empty() ? PointerState::Default : sets.back(); }
    void set(PointerState state) override { sets.push_back(state); }
    std::vector<PointerState> sets;
};

// Records what a run tells the window, and asks it to stop once a given file has started.
class RecordingObserver final : public RunObserver {
public:
    void fileStarted(int position, int count, const std::string& path) override
    {
        events.push_back("started " + std::to_string(position) + "/" + std::to_string(count) + " " + path);
        // Stopping is only requested here, and the run honours it after the current file finishes,
        // as the stop test shows.
        if (position == stopAt)
            stop = true;
    }
    void walked(const WalkProgress& progress) override { shares.push_back(progress.fraction()); }
    void fileFinished(int position, int) override { events.push_back("finished " + std::to_string(position)); }
    bool stopRequested() const override { return stop; }
    void runFinished() override { events.emplace_back("run finished"); }

    int stopAt = 0;
    bool stop = false;
    std::vector<std::string> events;
    std::vector<double> shares;
};

class BatchRunTest : public ::testing::Test {
protected:
    BatchInputs inputs(DigitsChoice digits, ScopeMode scope)
    {
        BatchInputs in;
        in.itemCount = [this] { return static_cast<int>(files.size()); };
        // Items are numbered from 1, so item i maps to files[i - 1], and at() throws if the run
        // asks past the end.
        in.itemText = [this](int i) { return files.at(static_cast<std::size_t>(i - 1)); };
        in.digits = [digits] { return digits; };
        in.scope = [scope] { return scope; };
        return in;
    }

    void run(DigitsChoice digits, ScopeMode scope)
    {
        BatchRun(host, dialogs, pointer).PushButton2_Click(inputs(digits, scope));
    }

    std::vector<int> reportedLines() const { return dialogs.reportedLines(); }
    // Only messages titled as error reports are counted; the post-increment compares before
    // counting, so index 0 returns the first report, and an empty QString comes back when there
    // are fewer reports.
    QString report(std::size_t index) const
    {
        std::size_t seen = 0;
        for (const ScriptedDialogs::Message& shown : dialogs.messages)
            if (shown.title == ErrorReport::kTitle && seen++ == index)
                return shown.text;
        return {};
    }
    QString lastMessage() const { return dialogs.messages.empty() ? QString() : dialogs.messages.back().text; }

    std::vector<QString> files;
    test::MemoryHost host;
    ScriptedDialogs dialogs;
    RecordingPointer pointer;
};

// At three digits 1.234 becomes 1.23 and 98765 becomes 98800, while "text" must survive every run
// untouched.
MemoryCells numbers() { return {{{1, 1}, "1.234"}, {{2, 2}, "98765"}, {{2, 3}, "text"}}; }

TEST_F(BatchRunTest, EmptyListOnlySaysNoFilesAdded)
{
    run(fixedDigits(3), ActiveSheet);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("No files added."));
    EXPECT_TRUE(dialogs.messages[0].title.isEmpty());
    EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::None);
    // With nothing to do the run creates no instance and never touches the pointer.
    EXPECT_EQ(host.created, 0);
    EXPECT_TRUE(pointer.sets.empty());
}

TEST_F(BatchRunTest, RunningApplicationAnsweredNoStopsBeforeAnything)
{
    host.addFile("/w/a.xlsx", {{"Sheet1", numbers()}});
    files = {QStringLiteral("/w/a.xlsx")};
    // A running desktop spreadsheet triggers a yes/no question first; answering no ends the run
    // before the digit prompt and before any instance is created.
    host.runningName = kDesktopSpreadsheetName;
    dialogs.yesNoAnswers = {false};
    run(kAskForX, ActiveSheet);
    EXPECT_EQ(dialogs.questions(), QStringList{kExcelOpenQuestion});
    EXPECT_TRUE(dialogs.inputPrompts().isEmpty());
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(host.created, 0);
    EXPECT_EQ(pointer.sets, (std::vector<PointerState>{PointerState::Busy, PointerState::Default}));
}

TEST_F(BatchRunTest, DigitPromptAsksUntilTheAnswerIsNumericAndKeepsFractions)
{
    host.addFile("/w/a.xlsx", {{"Sheet1", numbers()}});
    files = {QStringLiteral("/w/a.xlsx")};
    dialogs.inputAnswers = {QString(), QStringLiteral("abc"), QStringLiteral("2.5")};
    run(kAskForX, ActiveSheet);
    // The empty answer and "abc" are refused and asked again, so the prompt appears three times
    // before "2.5" is accepted.
    EXPECT_EQ(dialogs.inputPrompts(), QStringList(3, QStringLiteral("Enter x:")));
    // 2.5 digits: two mantissa digits, two decimals.
    EXPECT_EQ(host.sheetOf("/w/a.xlsx").at({1, 1}), "1.20");
    EXPECT_EQ(host.sheetOf("/w/a.xlsx").at({2, 2}), "99000");
    EXPECT_TRUE(reportedLines().empty());
}

TEST_F(BatchRunTest, ThreeFilesEachGetTheirOwnInstanceAndOneSave)
{
    for (const char* name : {"/w/a.xlsx", "/w/b.xlsx", "/w/c.xlsx"}) {
        // Sheet index 1, "Data", is made active, so only its cells are rounded.
        host.addFile(name, {{"Sheet1", {{{1, 1}, "0.5"}}}, {"Data", numbers()}}, 1);
        files.push_back(QString::fromLatin1(name));
    }
    run(fixedDigits(3), ActiveSheet);
    // The journal numbers instances in creation order; each file runs create, open, save and quit
    // before the next file's instance is created.
    EXPECT_EQ(host.journal,
              (std::vector<std::string>{"create#1", "open#1 /w/a.xlsx", "save#1 /w/a.xlsx", "quit#1", "create#2",
                                        "open#2 /w/b.xlsx", "save#2 /w/b.xlsx", "quit#2", "create#3",
                                        "open#3 /w/c.xlsx", "save#3 /w/c.xlsx", "quit#3"}));
    for (const char* name : {"/w/a.xlsx", "/w/b.xlsx", "/w/c.xlsx"}) {
        EXPECT_EQ(host.sheetOf(name, 1).at({1, 1}), "1.23");
        EXPECT_EQ(host.sheetOf(name, 1).at({2, 2}), "98800");
        EXPECT_EQ(host.sheetOf(name, 1).at({2, 3}), "text");
        EXPECT_EQ(host.sheetOf(name, 0).at({1, 1}), "0.5"); // not the active sheet
    }
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("Done.")});
    // Busy at 104, then at 122, 126, 130 and 138 for each file; default at the end.
    std::vector<PointerState> expected(1 + 3 * 4, PointerState::Busy);
    expected.push_back(PointerState::Default);
    EXPECT_EQ(pointer.sets, expected);
}

TEST_F(BatchRunTest, MissingFileInTheMiddleIsReportedAndTheNextFilesAreProcessed)
{
    host.addFile("/w/a.xlsx", {{"Sheet1", numbers()}});
    host.addFile("/w/c.xlsx", {{"Sheet1", numbers()}});
    files = {QStringLiteral("/w/a.xlsx"), QStringLiteral("/w/gone.xlsx"), QStringLiteral("/w/c.xlsx")};
    run(fixedDigits(2), ActiveSheet);
    // Open fails; then every statement on the previous file's quit instance fails in turn.
    EXPECT_EQ(reportedLines(), (std::vector<int>{124, 128, 140, 152, 154}));
    EXPECT_TRUE(report(0).startsWith(QStringLiteral("Cannot open /w/gone.xlsx: no such file\r\n")));
    EXPECT_TRUE(
        report(1).startsWith(QStringLiteral("The spreadsheet instance has quit; its workbooks are closed.\r\n")));
    // The failed instance was released before its report; the earlier file was not saved again.
    EXPECT_EQ(host.journal[5], "open#2 /w/gone.xlsx");
    EXPECT_EQ(host.journal[6], "quit#2");
    // Each existing file is saved once, so the failed file did not cause the earlier file to be
    // saved again.
    EXPECT_EQ(host.saves["/w/a.xlsx"], 1);
    EXPECT_EQ(host.saves["/w/c.xlsx"], 1);
    EXPECT_EQ(host.sheetOf("/w/c.xlsx").at({2, 2}), "99000");
    EXPECT_EQ(lastMessage(), QStringLiteral("Done."));
}

TEST_F(BatchRunTest, MissingFirstFileReportsEveryStatementThatNeedsIt)
{
    host.addFile("/w/b.xlsx", {{"Sheet1", numbers()}});
    files = {QStringLiteral("/w/gone.xlsx"), QStringLiteral("/w/b.xlsx")};
    run(fixedDigits(2), EntireWorkbook);
    // With no earlier file there is no instance left to fall back on, so the reports say that no
    // application or workbook is open instead.
    EXPECT_EQ(reportedLines(), (std::vector<int>{124, 128, 134, 152, 154}));
    EXPECT_TRUE(report(1).startsWith(QStringLiteral("No spreadsheet application is open.\r\n")));
    EXPECT_TRUE(report(2).startsWith(QStringLiteral("No workbook is open.\r\n")));
    EXPECT_EQ(host.saves["/w/b.xlsx"], 1);
    EXPECT_EQ(lastMessage(), QStringLiteral("Done."));
}

TEST_F(BatchRunTest, CancelInTheBlockPromptSavesTheFileUnchanged)
{
    host.addFile("/w/a.xlsx", {{"Sheet1", numbers()}});
    host.addFile("/w/b.xlsx", {{"Sheet1", numbers()}});
    files = {QStringLiteral("/w/a.xlsx"), QStringLiteral("/w/b.xlsx")};
    int asked = 0;
    // The first file gets a block, the second a Cancel: 150 then works on the first file's block.
    auto picker = std::make_shared<ScriptedPicker>();
    picker->answer = [&asked](const host::Workbook& workbook) -> std::shared_ptr<host::Range> {
        // The counter makes the first prompt return cell A1 of the first sheet and every later
        // prompt return null.
        return asked++ == 0 ? workbook.worksheets()[0]->block(1, 1, 1, 1) : nullptr;
    };
    host.picker = picker;
    run(fixedDigits(2), Block);
    EXPECT_EQ(reportedLines(), (std::vector<int>{148, 150}));
    EXPECT_TRUE(
        report(1).startsWith(QStringLiteral("The spreadsheet instance has quit; its workbooks are closed.\r\n")));
    // At two digits 1.234 in the picked block becomes 1.2, while the cancelled file keeps all its
    // cells yet is still saved once.
    EXPECT_EQ(host.sheetOf("/w/a.xlsx").at({1, 1}), "1.2");
    EXPECT_EQ(host.sheetOf("/w/b.xlsx"), numbers());
    EXPECT_EQ(host.saves["/w/b.xlsx"], 1);
    EXPECT_EQ(host.journal.back(), "quit#2");
}

TEST_F(BatchRunTest, DigitCountBelowOneStopsEachWalkAtItsFirstNumber)
{
    host.addFile("/w/a.xlsx", {{"Sheet1", numbers()}});
    host.addFile("/w/b.xlsx", {{"Sheet1", numbers()}});
    files = {QStringLiteral("/w/a.xlsx"), QStringLiteral("/w/b.xlsx")};
    run(fixedDigits(0), EntireWorkbook); // no entry selected: 0 digits
    // Each file reports the same statement once, because the walk throws at its first number; the
    // files are still saved unchanged.
    EXPECT_EQ(reportedLines(), (std::vector<int>{134, 134}));
    EXPECT_EQ(host.sheetOf("/w/a.xlsx"), numbers());
    EXPECT_EQ(host.saves["/w/a.xlsx"], 1);
    EXPECT_EQ(host.saves["/w/b.xlsx"], 1);
    EXPECT_EQ(lastMessage(), QStringLiteral("Done."));
}

TEST_F(BatchRunTest, FailedSaveStillQuitsAndTheRunEnds)
{
    host.addFile("/w/a.xlsx", {{"Sheet1", numbers()}});
    files = {QStringLiteral("/w/a.xlsx")};
    // The failed save is reported, yet the instance is still quit and the run still ends with
    // "Done.".
    host.saveFails = true;
    run(fixedDigits(2), ActiveSheet);
    EXPECT_EQ(reportedLines(), (std::vector<int>{152}));
    EXPECT_EQ(host.journal.back(), "quit#1");
    EXPECT_EQ(host.sheetOf("/w/a.xlsx"), numbers());
    EXPECT_EQ(lastMessage(), QStringLiteral("Done."));
}

TEST_F(BatchRunTest, StopEndsTheRunAfterTheCurrentFileAndTheWindowHearsEachStep)
{
    for (const char* name : {"/w/a.xlsx", "/w/b.xlsx", "/w/c.xlsx", "/w/d.xlsx"}) {
        host.addFile(name, {{"Sheet1", numbers()}});
        files.push_back(QString::fromLatin1(name));
    }
    RecordingObserver observer;
    observer.stopAt = 2;
    // Logging dialog messages into the same list fixes their order against the observer's events,
    // so "Done." must come after "run finished".
    dialogs.onMessage = [&] { observer.events.push_back("message " + dialogs.messages.back().text.toStdString()); };
    BatchRun(host, dialogs, pointer).PushButton2_Click(inputs(fixedDigits(3), EntireWorkbook), &observer);
    EXPECT_EQ(observer.events,
              (std::vector<std::string>{"started 1/4 /w/a.xlsx", "finished 1", "started 2/4 /w/b.xlsx", "finished 2",
                                        "run finished", "message Done."}));
    // The second file is saved whole; the files after it are not opened.
    EXPECT_EQ(host.saves["/w/b.xlsx"], 1);
    // Only two instances are created: after the second file no further file is opened, and the
    // third keeps its cells.
    EXPECT_EQ(host.created, 2);
    EXPECT_EQ(host.sheetOf("/w/c.xlsx"), numbers());
    EXPECT_FALSE(observer.shares.empty()); // each sheet's walk reports as it starts
    EXPECT_EQ(pointer.sets.back(), PointerState::Default);
}

TEST_F(BatchRunTest, GivenARunStoreEverySaveKeepsTheOriginalFirst)
{
    host.addFile("/w/a.xlsx", {{"Sheet1", numbers()}});
    host.addFile("/w/b.xlsx", {{"Sheet1", numbers()}});
    files = {QStringLiteral("/w/a.xlsx"), QStringLiteral("/w/b.xlsx")};
    const test::TemporaryFolder state;
    const undo::RunStore runs(state.file("runs"));
    BatchRun(host, dialogs, pointer, &runs).PushButton2_Click(inputs(fixedDigits(3), ActiveSheet));
    // Each file takes five journal entries (create, open, keep, save, quit), so entries 2, 3, 7
    // and 8 are the keep and save of the two files.
    const std::vector<std::string> saves{host.journal[2], host.journal[3], host.journal[7], host.journal[8]};
    EXPECT_EQ(
        saves,
        (std::vector<std::string>{"keep#1 /w/a.xlsx", "save#1 /w/a.xlsx", "keep#2 /w/b.xlsx", "save#2 /w/b.xlsx"}));
    // The store's keep flag is switched on only while the run lasts and is off again once it
    // returns.
    EXPECT_FALSE(host.keep); // only for the length of the run
    EXPECT_EQ(lastMessage(), QStringLiteral("Done."));
}

} // namespace
} // namespace quill

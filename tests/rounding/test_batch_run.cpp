#include "tests/common/BatchFakeHost.h"
#include "tests/common/ScriptedDialogs.h"

#include "appcore/ErrorReport.h"
#include "host/PresenceChecks.h"
#include "rounding/BatchRun.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace quill::batchtest {

using test::ScriptedDialogs;

namespace {

enum Scope { EntireWorkbook = 1, ActiveSheet = 2, Block = 3 };

class RecordingPointer final : public WindowPointer {
public:
    PointerState state() const override { return sets.empty() ? PointerState::Default : sets.back(); }
    void set(PointerState state) override { sets.push_back(state); }
    std::vector<PointerState> sets;
};

class BatchRunTest : public ::testing::Test {
protected:
    BatchInputs inputs(int combo, Scope scope)
    {
        BatchInputs in;
        in.itemCount = [this] { return static_cast<int>(files.size()); };
        in.itemText = [this](int i) { return files.at(static_cast<std::size_t>(i - 1)); };
        in.comboIndex = [combo] { return combo; };
        in.option3 = [scope] { return scope == EntireWorkbook; };
        in.option4 = [scope] { return scope == ActiveSheet; };
        in.option5 = [scope] { return scope == Block; };
        return in;
    }

    void run(int combo, Scope scope) { BatchRun(host, dialogs, pointer).PushButton2_Click(inputs(combo, scope)); }

    std::vector<int> reportedLines() const { return dialogs.reportedLines(); }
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
    BatchFakeHost host;
    ScriptedDialogs dialogs;
    RecordingPointer pointer;
};

Cells numbers() { return {{{1, 1}, "1.234"}, {{2, 2}, "98765"}, {{2, 3}, "text"}}; }

TEST_F(BatchRunTest, EmptyListOnlySaysNoFilesAdded)
{
    run(2, ActiveSheet);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("No files added."));
    EXPECT_TRUE(dialogs.messages[0].title.isEmpty());
    EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::None);
    EXPECT_EQ(host.shared->created, 0);
    EXPECT_TRUE(pointer.sets.empty());
}

TEST_F(BatchRunTest, RunningApplicationAnsweredNoStopsBeforeAnything)
{
    host.addFile("/w/a.xlsx", {{"Sheet1", numbers()}});
    files = {QStringLiteral("/w/a.xlsx")};
    host.shared->runningName = kDesktopSpreadsheetName;
    dialogs.yesNoAnswers = {false};
    run(5, ActiveSheet);
    EXPECT_EQ(dialogs.questions(), QStringList{kExcelOpenQuestion});
    EXPECT_TRUE(dialogs.inputPrompts().isEmpty());
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(host.shared->created, 0);
    EXPECT_EQ(pointer.sets, (std::vector<PointerState>{PointerState::Busy, PointerState::Default}));
}

TEST_F(BatchRunTest, DigitPromptAsksUntilTheAnswerIsNumericAndKeepsFractions)
{
    host.addFile("/w/a.xlsx", {{"Sheet1", numbers()}});
    files = {QStringLiteral("/w/a.xlsx")};
    dialogs.inputAnswers = {QString(), QStringLiteral("abc"), QStringLiteral("2.5")};
    run(5, ActiveSheet);
    EXPECT_EQ(dialogs.inputPrompts(), QStringList(3, QStringLiteral("Enter x:")));
    // 2.5 digits: two mantissa digits, two decimals.
    EXPECT_EQ(host.sheetOf("/w/a.xlsx").at({1, 1}), "1.20");
    EXPECT_EQ(host.sheetOf("/w/a.xlsx").at({2, 2}), "99000");
    EXPECT_TRUE(reportedLines().empty());
}

TEST_F(BatchRunTest, ThreeFilesEachGetTheirOwnInstanceAndOneSave)
{
    for (const char* name : {"/w/a.xlsx", "/w/b.xlsx", "/w/c.xlsx"}) {
        host.addFile(name, {{"Sheet1", {{{1, 1}, "0.5"}}}, {"Data", numbers()}}, 1);
        files.push_back(QString::fromLatin1(name));
    }
    run(2, ActiveSheet); // 3 digits
    EXPECT_EQ(host.shared->journal,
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
    run(1, ActiveSheet);
    // Open fails; then every statement on the previous file's quit instance fails in turn.
    EXPECT_EQ(reportedLines(), (std::vector<int>{124, 128, 140, 152, 154}));
    EXPECT_TRUE(report(0).startsWith(QStringLiteral("Cannot open /w/gone.xlsx: no such file\r\n")));
    EXPECT_TRUE(report(1).startsWith(QStringLiteral("The spreadsheet application has quit.\r\n")));
    // The failed instance was released before its report; the earlier file was not saved again.
    EXPECT_EQ(host.shared->journal[5], "open#2 /w/gone.xlsx");
    EXPECT_EQ(host.shared->journal[6], "quit#2");
    EXPECT_EQ(host.shared->saves["/w/a.xlsx"], 1);
    EXPECT_EQ(host.shared->saves["/w/c.xlsx"], 1);
    EXPECT_EQ(host.sheetOf("/w/c.xlsx").at({2, 2}), "99000");
    EXPECT_EQ(lastMessage(), QStringLiteral("Done."));
}

TEST_F(BatchRunTest, MissingFirstFileReportsEveryStatementThatNeedsIt)
{
    host.addFile("/w/b.xlsx", {{"Sheet1", numbers()}});
    files = {QStringLiteral("/w/gone.xlsx"), QStringLiteral("/w/b.xlsx")};
    run(1, EntireWorkbook);
    EXPECT_EQ(reportedLines(), (std::vector<int>{124, 128, 134, 152, 154}));
    EXPECT_TRUE(report(1).startsWith(QStringLiteral("No spreadsheet application is open.\r\n")));
    EXPECT_TRUE(report(2).startsWith(QStringLiteral("No workbook is open.\r\n")));
    EXPECT_EQ(host.shared->saves["/w/b.xlsx"], 1);
    EXPECT_EQ(lastMessage(), QStringLiteral("Done."));
}

TEST_F(BatchRunTest, CancelInTheBlockPromptSavesTheFileUnchanged)
{
    host.addFile("/w/a.xlsx", {{"Sheet1", numbers()}});
    host.addFile("/w/b.xlsx", {{"Sheet1", numbers()}});
    files = {QStringLiteral("/w/a.xlsx"), QStringLiteral("/w/b.xlsx")};
    int asked = 0;
    // The first file gets a block, the second a Cancel: 150 then works on the first file's block.
    host.shared->pick = [&asked](FakeWorkbook& workbook) -> std::shared_ptr<host::Range> {
        return asked++ == 0 ? workbook.worksheets()[0]->block(1, 1, 1, 1) : nullptr;
    };
    run(1, Block);
    EXPECT_EQ(reportedLines(), (std::vector<int>{148, 150}));
    EXPECT_TRUE(report(1).startsWith(QStringLiteral("The spreadsheet application has quit.\r\n")));
    EXPECT_EQ(host.sheetOf("/w/a.xlsx").at({1, 1}), "1.2");
    EXPECT_EQ(host.sheetOf("/w/b.xlsx"), numbers());
    EXPECT_EQ(host.shared->saves["/w/b.xlsx"], 1);
    EXPECT_EQ(host.shared->journal.back(), "quit#2");
}

TEST_F(BatchRunTest, DigitCountBelowOneStopsEachWalkAtItsFirstNumber)
{
    host.addFile("/w/a.xlsx", {{"Sheet1", numbers()}});
    host.addFile("/w/b.xlsx", {{"Sheet1", numbers()}});
    files = {QStringLiteral("/w/a.xlsx"), QStringLiteral("/w/b.xlsx")};
    run(-1, EntireWorkbook); // no entry selected: 0 digits
    EXPECT_EQ(reportedLines(), (std::vector<int>{134, 134}));
    EXPECT_EQ(host.sheetOf("/w/a.xlsx"), numbers());
    EXPECT_EQ(host.shared->saves["/w/a.xlsx"], 1);
    EXPECT_EQ(host.shared->saves["/w/b.xlsx"], 1);
    EXPECT_EQ(lastMessage(), QStringLiteral("Done."));
}

TEST_F(BatchRunTest, FailedSaveStillQuitsAndTheRunEnds)
{
    host.addFile("/w/a.xlsx", {{"Sheet1", numbers()}});
    files = {QStringLiteral("/w/a.xlsx")};
    host.shared->saveFails = true;
    run(1, ActiveSheet);
    EXPECT_EQ(reportedLines(), (std::vector<int>{152}));
    EXPECT_EQ(host.shared->journal.back(), "quit#1");
    EXPECT_EQ(host.sheetOf("/w/a.xlsx"), numbers());
    EXPECT_EQ(lastMessage(), QStringLiteral("Done."));
}

} // namespace
} // namespace quill::batchtest

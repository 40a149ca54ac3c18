/*
 * Checks the cell walks that round numeric cell texts to a given count of significant digits over
 * all sheets, the active sheet, a block or one cell of a fake host. The fixture pins the user
 * number locale and builds a two-sheet workbook whose second sheet is active. The host log records
 * each written cell as "Sheet!row,column=text" in walk order. The tests use that log and
 * WalkProgress to show which cells are skipped, the order they are visited in, where a failing
 * write ends a walk, and how rounded cells are counted apart from changed ones.
 */
#include "FakeHost.h"
#include "processing/CellWalks.h"
#include "processing/NumericText.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

using test::FakeSheetData;
using test::FakeWorkbookData;

class CellWalksOnFake : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Pinning the default locale makes "1,234.5" read with comma grouping; TearDown clears the
        // pin so that later tests see the unpinned locale again.
        PinUserNumberLocale(sheets::NumberLocale{});
        FakeSheetData first{"First", {}, {}};
        first.cells = {{{1, 1}, "Name"},    {{1, 2}, "12345.678"}, {{2, 1}, "5%"},
                       {{2, 2}, "1,234.5"}, {{3, 3}, "TRUE"},      {{4, 1}, "0.0012345"}};
        FakeSheetData second{"Second", {{{2, 2}, "9.996"}, {{5, 3}, "text"}}, {}};
        // The last value picks the active sheet by zero-based index, so 1 makes "Second" active
        // for RoundActiveSheet.
        host.files["/book.xlsx"] = FakeWorkbookData{{first, second}, 1};
        application = host.createInstance();
        application->open("/book.xlsx");
        workbook = application->workbook(1);
    }
    void TearDown() override { PinUserNumberLocale(std::nullopt); }

    test::FakeHost host;
    std::shared_ptr<host::Application> application;
    std::shared_ptr<host::Workbook> workbook;
};

TEST_F(CellWalksOnFake, AllSheetsRoundsNumericTextsInRowThenColumnOrder)
{
    // At three digits, 12345.678 becomes 12300, "1,234.5" becomes 1230, 0.0012345 becomes 0.00123,
    // and 9.996 carries over to "10.0", which keeps three significant digits.
    RoundAllSheets(host, *workbook, 3);
    const std::vector<std::string> expected{"First!1,2=12300", "First!2,2=1230", "First!4,1=0.00123",
                                            "Second!2,2=10.0"};
    EXPECT_EQ(host.log.writes, expected);
    EXPECT_EQ(workbook->worksheets()[0]->cellText(2, 1), "5%");
    EXPECT_EQ(workbook->worksheets()[0]->cellText(3, 3), "TRUE");
}

TEST_F(CellWalksOnFake, ActiveSheetOnly)
{
    // Only the active second sheet is walked, and at two digits 9.996 becomes "10", with no
    // trailing zero.
    RoundActiveSheet(host, *workbook, 2);
    EXPECT_EQ(host.log.writes, std::vector<std::string>{"Second!2,2=10"});
}

TEST_F(CellWalksOnFake, WalkEndsAtTheFirstFailingCellKeepingEarlierChanges)
{
    host.files.clear();
    // The third part lists cells whose write fails, so writing 1,2 throws after 1,1 has been
    // written and before 2,1 is reached.
    FakeSheetData sheet{"S", {{{1, 1}, "1.11"}, {{1, 2}, "2.22"}, {{2, 1}, "3.33"}}, {{1, 2}}};
    host.files["/locked.xlsx"] = FakeWorkbookData{{sheet}, 0};
    auto app = host.createInstance();
    app->open("/locked.xlsx");
    WalkProgress progress;
    EXPECT_THROW(RoundAllSheets(host, *app->workbook(1), 2, &progress), host::HostError);
    EXPECT_EQ(host.log.writes, std::vector<std::string>{"S!1,1=1.1"});
    // Progress still points at the failing cell, while cellsRounded counts only the write that
    // succeeded.
    EXPECT_EQ(progress.sheet, "S");
    EXPECT_EQ(progress.row, 1);
    EXPECT_EQ(progress.column, 2);
    EXPECT_EQ(progress.cellsRounded, 1u);
}

TEST_F(CellWalksOnFake, DigitsBelowOneStopAtTheFirstNumericCellUnchanged)
{
    // A digit count below one throws at the first numeric cell, before anything is written.
    EXPECT_THROW(RoundAllSheets(host, *workbook, 0.5), std::runtime_error);
    EXPECT_TRUE(host.log.writes.empty());
    EXPECT_EQ(workbook->worksheets()[0]->cellText(1, 2), "12345.678");
}

TEST_F(CellWalksOnFake, BlocksOfAnyHeightAreWalkedOnTheirOwnSheet)
{
    // A whole column of the non-active sheet: rows past 32,767 and the last row are reached.
    host.files.clear();
    // The cell at column 3 lies outside the block and the other sheet is active, so neither may be
    // touched; rows beyond 32,767 up to 1,048,576 must all be reached.
    FakeSheetData tall{"Tall", {{{1, 2}, "1.11"}, {{32768, 2}, "2.22"}, {{32769, 2}, "3.33"}, {{1048576, 2}, "4.44"},
                                {{5, 3}, "5.55"}},
                       {}};
    FakeSheetData other{"Other", {{{1, 2}, "9.99"}}, {}};
    host.files["/tall.xlsx"] = FakeWorkbookData{{tall, other}, 1};
    auto app = host.createInstance();
    app->open("/tall.xlsx");
    auto block = app->workbook(1)->worksheets()[0]->block(1, 2, 1048576, 2);
    WalkProgress progress;
    RoundBlock(host, *block, 1, &progress);
    const std::vector<std::string> expected{"Tall!1,2=1", "Tall!32768,2=2", "Tall!32769,2=3", "Tall!1048576,2=4"};
    EXPECT_EQ(host.log.writes, expected);
    EXPECT_EQ(progress.cellsRounded, 4u);
    EXPECT_EQ(progress.cellsChanged, 4u);
}

TEST_F(CellWalksOnFake, ProgressCountsOnlyRealChanges)
{
    host.files.clear();
    // At two digits 120 stays 120 and 123 becomes 120, so both cells count as rounded but only the
    // second counts as changed.
    host.files["/same.xlsx"] = FakeWorkbookData{{FakeSheetData{"S", {{{1, 1}, "120"}, {{1, 2}, "123"}}, {}}}, 0};
    auto app = host.createInstance();
    app->open("/same.xlsx");
    WalkProgress progress;
    std::vector<std::string> seen;
    // The callback fires for every rounded cell, unchanged ones included, and receives the text
    // before and after.
    progress.onRounded = [&](const WalkProgress& at, const std::string& before, const std::string& after) {
        seen.push_back(at.sheet + "!" + std::to_string(at.row) + "," + std::to_string(at.column) + " " + before + ">"
                       + after);
    };
    RoundActiveSheet(host, *app->workbook(1), 2, &progress);
    EXPECT_EQ(progress.cellsRounded, 2u);
    EXPECT_EQ(progress.cellsChanged, 1u);
    EXPECT_EQ(seen, (std::vector<std::string>{"S!1,1 120>120", "S!1,2 123>120"}));
}

TEST_F(CellWalksOnFake, RoundCellWorksOnOneRange)
{
    auto cell = workbook->worksheets()[0]->cells(1, 2);
    // RoundCell returns true only when the range holds numeric text; at four digits 12345.678
    // gives 12350, and a label or an empty cell returns false.
    EXPECT_TRUE(RoundCell(host, *cell, 4));
    EXPECT_EQ(cell->text(), "12350");
    auto label = workbook->worksheets()[0]->cells(1, 1);
    EXPECT_FALSE(RoundCell(host, *label, 4));
    auto empty = workbook->worksheets()[0]->cells(9, 9);
    EXPECT_FALSE(RoundCell(host, *empty, 4));
}

} // namespace
} // namespace quill

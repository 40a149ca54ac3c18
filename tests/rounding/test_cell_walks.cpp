/*
 * Exercises the walks that round numeric cells to a count of significant digits: RoundAllSheets,
 * RoundActiveSheet, RoundBlock and RoundCell. They run first against MemoryHost, which records
 * each write as "sheet!row,column=text", then against real xlsx packages through EmbeddedHost,
 * reopened to see what was saved. The tests check which cells are written and in what order. They
 * also check that a walk stops at the first failing cell while keeping earlier writes, and what
 * WalkProgress reports: position, counts and step callbacks.
 */
#include "host/embedded/EmbeddedHost.h"
#include "rounding/CellWalks.h"
#include "tests/common/MemoryHost.h"
#include "tests/common/TemporaryFolder.h"
#include "tests/common/WorkbookFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quill {
namespace {

using test::MemoryBook;
using test::MemorySheet;

class CellWalksInMemory : public ::testing::Test {
protected:
    void SetUp() override
    {
        MemorySheet first{"First", {}, {}};
        // "5%" and "TRUE" are not rounded, while "1,234.5" is read with its thousands separator
        // and becomes 1230 at three digits.
        first.cells = {{{1, 1}, "Name"},    {{1, 2}, "12345.678"}, {{2, 1}, "5%"},
                       {{2, 2}, "1,234.5"}, {{3, 3}, "TRUE"},      {{4, 1}, "0.0012345"}};
        MemorySheet second{"Second", {{{2, 2}, "9.996"}, {{5, 3}, "text"}}, {}};
        // Index 1 makes "Second" the active sheet, the one RoundActiveSheet writes.
        host.files["/book.xlsx"] = MemoryBook{{first, second}, 1};
        application = host.createInstance();
        application->open("/book.xlsx");
        workbook = application->workbook(1);
    }

    test::MemoryHost host;
    std::shared_ptr<host::Application> application;
    std::shared_ptr<host::Workbook> workbook;
};

TEST_F(CellWalksInMemory, AllSheetsRoundsNumericTextsInRowThenColumnOrder)
{
    RoundAllSheets(host, *workbook, 3);
    // The writes run row by row through First, then through Second. 9.996 at three digits is
    // written as 10.0, and the label "Name" is never written.
    const std::vector<std::string> expected{"First!1,2=12300", "First!2,2=1230", "First!4,1=0.00123",
                                            "Second!2,2=10.0"};
    EXPECT_EQ(host.writes, expected);
    EXPECT_EQ(workbook->worksheets()[0]->cellText(2, 1), "5%");
    EXPECT_EQ(workbook->worksheets()[0]->cellText(3, 3), "TRUE");
}

TEST_F(CellWalksInMemory, ActiveSheetOnly)
{
    RoundActiveSheet(host, *workbook, 2);
    // At two digits, 9.996 is written as 10, with no trailing ".0".
    EXPECT_EQ(host.writes, std::vector<std::string>{"Second!2,2=10"});
}

TEST_F(CellWalksInMemory, WalkEndsAtTheFirstFailingCellKeepingEarlierChanges)
{
    host.files.clear();
    // The cell at 1,2 is listed in the sheet's third member, and the write to it is expected to
    // throw HostError.
    MemorySheet sheet{"S", {{{1, 1}, "1.11"}, {{1, 2}, "2.22"}, {{2, 1}, "3.33"}}, {{1, 2}}};
    host.files["/locked.xlsx"] = MemoryBook{{sheet}, 0};
    auto app = host.createInstance();
    app->open("/locked.xlsx");
    WalkProgress progress;
    EXPECT_THROW(RoundAllSheets(host, *app->workbook(1), 2, &progress), host::HostError);
    EXPECT_EQ(host.writes, std::vector<std::string>{"S!1,1=1.1"});
    // Progress stays at the cell that failed, and counts only the one cell rounded before it.
    EXPECT_EQ(progress.sheet, "S");
    EXPECT_EQ(progress.row, 1);
    EXPECT_EQ(progress.column, 2);
    EXPECT_EQ(progress.cellsRounded, 1u);
}

TEST_F(CellWalksInMemory, DigitsBelowOneStopAtTheFirstNumericCellUnchanged)
{
    // A digit count below 1 throws at the first numeric cell, before any write.
    EXPECT_THROW(RoundAllSheets(host, *workbook, 0.5), std::runtime_error);
    EXPECT_TRUE(host.writes.empty());
    EXPECT_EQ(workbook->worksheets()[0]->cellText(1, 2), "12345.678");
}

TEST_F(CellWalksInMemory, BlocksOfAnyHeightAreWalkedOnTheirOwnSheet)
{
    // A whole column of the non-active sheet: rows past 32,767 and the last row are reached.
    host.files.clear();
    // Rows 32768 and 32769 lie just past 32,767, and row 1048576 is the last. Cell 5,3 is outside
    // column 2, so it is never written.
    MemorySheet tall{
        "Tall",
        {{{1, 2}, "1.11"}, {{32768, 2}, "2.22"}, {{32769, 2}, "3.33"}, {{1048576, 2}, "4.44"}, {{5, 3}, "5.55"}},
        {}};
    MemorySheet other{"Other", {{{1, 2}, "9.99"}}, {}};
    host.files["/tall.xlsx"] = MemoryBook{{tall, other}, 1};
    auto app = host.createInstance();
    app->open("/tall.xlsx");
    auto block = app->workbook(1)->worksheets()[0]->block(1, 2, 1048576, 2);
    WalkProgress progress;
    RoundBlock(host, *block, 1, &progress);
    // At one digit, 1.11 gives 1, 2.22 gives 2, 3.33 gives 3 and 4.44 gives 4.
    const std::vector<std::string> expected{"Tall!1,2=1", "Tall!32768,2=2", "Tall!32769,2=3", "Tall!1048576,2=4"};
    EXPECT_EQ(host.writes, expected);
    EXPECT_EQ(progress.cellsRounded, 4u);
    EXPECT_EQ(progress.cellsChanged, 4u);
}

TEST_F(CellWalksInMemory, ProgressCountsOnlyRealChanges)
{
    host.files.clear();
    // "120" is already 120 at two digits, so it counts as rounded but not as changed; onRounded
    // still reports it.
    host.files["/same.xlsx"] = MemoryBook{{MemorySheet{"S", {{{1, 1}, "120"}, {{1, 2}, "123"}}, {}}}, 0};
    auto app = host.createInstance();
    app->open("/same.xlsx");
    WalkProgress progress;
    std::vector<std::string> seen;
    progress.onRounded = [&](const WalkProgress& at, const std::string& before, const std::string& after) {
        seen.push_back(at.sheet + "!" + std::to_string(at.row) + "," + std::to_string(at.column) + " " + before + ">"
                       + after);
    };
    RoundActiveSheet(host, *app->workbook(1), 2, &progress);
    EXPECT_EQ(progress.cellsRounded, 2u);
    EXPECT_EQ(progress.cellsChanged, 1u);
    EXPECT_EQ(seen, (std::vector<std::string>{"S!1,1 120>120", "S!1,2 123>120"}));
}

TEST_F(CellWalksInMemory, StepsComeEveryFewHundredCellsAndTellHowFarTheWalkIs)
{
    MemorySheet tall{"Tall", {}, {}};
    MemorySheet small{"Small", {{{1, 1}, "1.5"}}, {}};
    // 2,000 rows on the first sheet and one on the second give steps at 0, 512, 1024, 1536, and at
    // 2000 when the second sheet starts.
    for (std::int64_t row = 1; row <= 2000; ++row)
        tall.cells[{row, 1}] = "1.2345";
    host.files["/tall.xlsx"] = MemoryBook{{tall, small}, 0};
    auto app = host.createInstance();
    app->open("/tall.xlsx");
    WalkProgress progress;
    std::vector<double> shares;
    std::vector<std::uint64_t> visited;
    // Each step hands over the progress so far; fraction() is the share of the walk done.
    progress.onStep = [&](const WalkProgress& at) {
        shares.push_back(at.fraction());
        visited.push_back(at.cellsVisited);
    };
    RoundAllSheets(host, *app->workbook(1), 3, &progress);
    // A step as each sheet starts, and one after every 512 cells of the tall one.
    EXPECT_EQ(visited, (std::vector<std::uint64_t>{0, 512, 1024, 1536, 2000}));
    ASSERT_EQ(shares.size(), 5u);
    EXPECT_DOUBLE_EQ(shares[0], 0);
    EXPECT_NEAR(shares[1], 0.5 * 511 / 2000, 1e-9); // the 512th cell is row 512 of the first of two sheets
    EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
    EXPECT_DOUBLE_EQ(shares[4], 0.5); // the second sheet starts half-way
}

TEST_F(CellWalksInMemory, RoundCellWorksOnOneCell)
{
    auto sheet = workbook->worksheets()[0];
    // 12345.678 at four digits gives 12350. RoundCell returns true when it wrote and false for a
    // label or an empty cell.
    EXPECT_TRUE(RoundCell(host, *sheet, 1, 2, 4));
    EXPECT_EQ(sheet->cellText(1, 2), "12350");
    EXPECT_FALSE(RoundCell(host, *sheet, 1, 1, 4)); // a label
    EXPECT_FALSE(RoundCell(host, *sheet, 9, 9, 4)); // an empty cell
}

using test::Bool;
using test::FixtureBook;
using test::FixtureSheet;
using test::Formula;
using test::Num;
using test::Str;

// The walks on real packages through the embedded engine.
class CellWalksOnWorkbooks : public ::testing::Test {
protected:
    // Writes the fixture as book.xlsx in the temporary folder and opens it in the embedded engine,
    // keeping the path for reopenedSheet.
    std::shared_ptr<host::Workbook> open(const FixtureBook& book)
    {
        path = folder.file("book.xlsx");
        test::WriteWorkbook(path, book);
        application = service.createInstance();
        application->open(path);
        return application->workbook(1);
    }
    // Opens the saved file in a second instance, so checks see the file and not the edited copy;
    // an unknown name throws.
    std::shared_ptr<host::Worksheet> reopenedSheet(const std::string& name)
    {
        reopened = service.createInstance();
        reopened->open(path);
        for (const auto& sheet : reopened->workbook(1)->worksheets())
            if (sheet->name() == name)
                return sheet;
        throw std::runtime_error("no sheet " + name);
    }

    test::TemporaryFolder folder;
    host::EmbeddedHost service;
    std::string path;
    std::shared_ptr<host::Application> application;
    std::shared_ptr<host::Application> reopened;
};

FixtureBook mixedBook(int active)
{
    // The Data sheet mixes formatted numbers, a date, a numeric label, a formula and a boolean.
    // The second sheet is built with true as its third member, and the third sheet follows it.
    FixtureSheet data{"Data",
                      {Str(1, 1, "Name"), Num(1, 2, 3.14159, "0.00"), Num(1, 3, 0.25, "0%"),
                       Num(1, 4, 44927, "m/d/yyyy"), Str(2, 1, "00123"), Formula(2, 2, "=B1*2", 6.28318),
                       Bool(2, 3, true), Num(2, 4, 12345.678)}};
    FixtureSheet locked{"Locked", {Num(1, 1, 1.2345)}, true};
    FixtureSheet other{"Other", {Num(3, 2, 9.996)}};
    return FixtureBook{{data, locked, other}, active};
}

TEST_F(CellWalksOnWorkbooks, RoundsWhatCellsShowEndsAtTheLockedCellAndKeepsEarlierChanges)
{
    auto workbook = open(mixedBook(0));
    WalkProgress progress;
    // Sheets are walked in order Data, Locked, Other. The walk rounds four Data cells (B1, A2, B2,
    // D2) and throws at Locked 1,1.
    EXPECT_THROW(RoundAllSheets(service, *workbook, 5, &progress), host::HostError);
    EXPECT_EQ(progress.sheet, "Locked");
    EXPECT_EQ(progress.row, 1);
    EXPECT_EQ(progress.column, 1);
    EXPECT_EQ(progress.cellsRounded, 4u);
    // Saving after the failure keeps the earlier changes in the file.
    workbook->save();
    application->quit();

    auto data = reopenedSheet("Data");
    EXPECT_EQ(data->cellText(1, 2), "3.14"); // 3.1400 typed into a 0.00 cell
    EXPECT_EQ(data->cellText(1, 3), "25%"); // a percentage is no number to the test
    EXPECT_EQ(data->cellText(1, 4), "1/1/2023");
    EXPECT_EQ(data->cellText(2, 1), "123"); // a numeric text becomes a number
    EXPECT_EQ(data->cellText(2, 2), "6.2832"); // the formula gave way to its rounded result
    EXPECT_EQ(data->cellText(2, 3), "TRUE");
    // 12345.678 at five digits gives 12346.
    EXPECT_EQ(data->cellText(2, 4), "12346");
    EXPECT_EQ(reopenedSheet("Locked")->cellText(1, 1), "1.2345");
    EXPECT_EQ(reopenedSheet("Other")->cellText(3, 2), "9.996"); // after the failure: not reached
}

TEST_F(CellWalksOnWorkbooks, ActiveSheetAndBlockStayInTheirScope)
{
    // Index 2 makes "Other" the active sheet, so Data is not touched by this walk.
    auto workbook = open(mixedBook(2));
    RoundActiveSheet(service, *workbook, 3);
    auto data = workbook->worksheets()[0];
    EXPECT_EQ(workbook->worksheets()[2]->cellText(3, 2), "10"); // 10.0 typed into General
    EXPECT_EQ(data->cellText(2, 4), "12345.678");

    // A block on a sheet that is not the active one.
    RoundBlock(service, *data->block(2, 2, 2, 4), 2);
    // The block is row 2, columns 2 to 4: the formula's 6.28318 becomes 6.3 and 12345.678 becomes
    // 12000, while TRUE is left alone. Cells outside the block keep their text.
    EXPECT_EQ(data->cellText(2, 2), "6.3");
    EXPECT_EQ(data->cellText(2, 4), "12000");
    EXPECT_EQ(data->cellText(1, 2), "3.14");
    EXPECT_EQ(data->cellText(2, 1), "00123");
}

TEST_F(CellWalksOnWorkbooks, WholeColumnBlockReachesTheLastRow)
{
    auto workbook = open(FixtureBook{{FixtureSheet{"Tall",
                                                   {Num(1, 2, 1.11), Num(32768, 2, 2.22), Num(40000, 2, 3.33),
                                                    Num(1048576, 2, 4.44), Num(5, 3, 5.55)}}},
                                     0});
    auto sheet = workbook->activeSheet();
    WalkProgress progress;
    // The block is the whole of column B, so cell 5,3 stays outside it.
    RoundBlock(service, *sheet->block(1, 2, 1048576, 2), 1, &progress);
    EXPECT_EQ(progress.cellsRounded, 4u);
    EXPECT_EQ(sheet->cellText(40000, 2), "3");
    EXPECT_EQ(sheet->cellText(1048576, 2), "4");
    EXPECT_EQ(sheet->cellText(5, 3), "5.55");
}

TEST_F(CellWalksOnWorkbooks, UsedRangeAwayFromTheCornerIsWalked)
{
    // The used range begins at row 5, column 3, not at A1.
    auto workbook = open(FixtureBook{{FixtureSheet{"S", {Num(5, 3, 1.26), Num(6, 4, 0.000123456)}}}, 0});
    RoundAllSheets(service, *workbook, 2);
    EXPECT_EQ(workbook->activeSheet()->cellText(5, 3), "1.3");
    // 0.000123456 at two digits gives 0.00012.
    EXPECT_EQ(workbook->activeSheet()->cellText(6, 4), "0.00012");
}

} // namespace
} // namespace quill

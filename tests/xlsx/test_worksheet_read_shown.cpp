// Reading many cells at once on the pool's threads gives, cell for cell, what
// reading them one at a time gives: the same texts, numbers and meanings, and
// the same failures at the same cells. The ThreadSanitizer run of these tests
// checks that the threads share nothing they write.

#include "tests/xlsx/Fixtures.h"
#include "xlsx/Workbook.h"
#include "xlsx/package/WorkbookError.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Outcome of reading one cell: what it shows, the failure message (empty when it did not fail),
// and how many times the batch callback reached its index.
struct Read {
    numfmt::ShownValue shown;
    std::string failure;
    int calls = 0;
};

std::vector<Read> readAll(const xlsx::Worksheet& sheet, const std::vector<xlsx::CellPosition>& cells)
{
    std::vector<Read> reads(cells.size());
    // The callback gets the index into cells and writes only reads[i], so calls for different
    // cells touch different elements.
    sheet.readShown(cells, [&](std::size_t i, numfmt::ShownValue& shown, std::exception_ptr failure) {
        Read& read = reads[i];
        ++read.calls;
        read.shown = std::move(shown);
        if (failure) {
            // The failure comes as an exception_ptr; rethrowing it is how its what() text is
            // reached, so it compares as a string with readOne's.
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& error) {
                read.failure = error.what();
            }
        }
    });
    return reads;
}

// Reference path: cellShown throws where the batch hands over an exception_ptr, and both record
// only the message.
Read readOne(const xlsx::Worksheet& sheet, const xlsx::CellPosition& cell)
{
    Read read;
    try {
        read.shown = sheet.cellShown(cell.row, cell.column);
    } catch (const std::exception& error) {
        read.failure = error.what();
    }
    return read;
}

void expectSameReads(const xlsx::Worksheet& sheet, const std::vector<xlsx::CellPosition>& cells)
{
    const std::vector<Read> reads = readAll(sheet, cells);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const Read one = readOne(sheet, cells[i]);
        const Read& many = reads[i];
        // Every failed expectation below is tagged with the sheet name, row and column.
        SCOPED_TRACE(sheet.name() + " row " + std::to_string(cells[i].row) + " column "
                     + std::to_string(cells[i].column));
        // ASSERT returns from this function, so the first cell reported other than exactly once
        // ends the comparison of the rest.
        ASSERT_EQ(many.calls, 1);
        EXPECT_EQ(many.failure, one.failure);
        EXPECT_EQ(many.shown.text, one.shown.text);
        EXPECT_EQ(many.shown.number, one.shown.number);
        EXPECT_EQ(many.shown.meaning.dateTime, one.shown.meaning.dateTime);
        EXPECT_EQ(many.shown.meaning.literalDigits, one.shown.meaning.literalDigits);
        EXPECT_EQ(many.shown.meaning.signDropped, one.shown.meaning.signDropped);
        EXPECT_EQ(many.shown.meaning.thousandsScale, one.shown.meaning.thousandsScale);
        EXPECT_EQ(many.shown.meaning.percentScale, one.shown.meaning.percentScale);
    }
}

// Every position of the used range, empty ones too, and a few beyond it and the sheet.
std::vector<xlsx::CellPosition> positionsOf(const xlsx::Worksheet& sheet)
{
    std::vector<xlsx::CellPosition> cells;
    // Rows and columns run one past the used range, so the empty cells just outside it are read
    // too. A sheet with no used range gets only the three positions below.
    if (const auto used = sheet.usedRange())
        for (std::int32_t row = 1; row <= used->lastRow + 1; ++row)
            for (std::int32_t column = 1; column <= used->lastColumn + 1; ++column)
                cells.push_back({row, column});
    // Row 0 lies before the first row, and kMaxRows + 1 lies past the last one.
    cells.push_back({0, 1});
    cells.push_back({xlsx::kMaxRows + 1, 1});
    cells.push_back({1, xlsx::kMaxColumns});
    return cells;
}

TEST(WorksheetReadShown, GivesWhatEachCellShowsOnEveryFormatFamily)
{
    fixtures::TempDir dir;
    const auto book = xlsx::Workbook::open(fixtures::writeFormatFamilies(dir.file("families.xlsx")));
    for (std::size_t i = 0; i < book->worksheetCount(); ++i)
        expectSameReads(book->worksheet(i), positionsOf(book->worksheet(i)));
}

TEST(WorksheetReadShown, SeesTheCellsSetBeforeAndReadsAGridOnSeveralThreads)
{
    fixtures::TempDir dir;
    const auto book = xlsx::Workbook::open(fixtures::writeNumberGrid(dir.file("grid.xlsx"), 2000, 5));
    xlsx::Worksheet& sheet = book->worksheet(0);
    // Edits made before the batch read: a changed number, a number turned to text, a new row past
    // the 2000 of the grid, and an emptied cell. The batch must show each of them.
    sheet.setCellValue(3, 2, "1.5");
    sheet.setCellValue(1500, 4, "text now");
    sheet.setCellValue(2001, 1, "7"); // a cell the sheet did not have
    sheet.setCellValue(10, 1, "");
    const std::vector<Read> reads = readAll(sheet, {{3, 2}, {1500, 4}, {2001, 1}, {10, 1}});
    EXPECT_EQ(reads[0].shown.text, "1.5");
    EXPECT_EQ(reads[1].shown.text, "text now");
    EXPECT_EQ(reads[2].shown.text, "7");
    EXPECT_EQ(reads[3].shown.text, "");
    expectSameReads(sheet, positionsOf(sheet));
}

TEST(WorksheetReadShown, ReadsSomeCellsWhileAnotherThreadSetsOthers)
{
    fixtures::TempDir dir;
    const auto book = xlsx::Workbook::open(fixtures::writeNumberGrid(dir.file("grid.xlsx"), 3000, 4));
    xlsx::Worksheet& sheet = book->worksheet(0);
    // The reader takes rows 1501 to 3000 and the writer sets rows 1 to 1500, so no cell is both
    // read and set.
    std::vector<xlsx::CellPosition> later;
    for (std::int32_t row = 1501; row <= 3000; ++row)
        for (std::int32_t column = 1; column <= 4; ++column)
            later.push_back({row, column});
    // Called on this thread before the reader starts, so it is done before any setting runs
    // alongside the read.
    sheet.prepareReadAhead();
    std::vector<Read> reads;
    // reads is filled on the reader thread and only looked at after join.
    std::thread reader([&] { reads = readAll(sheet, later); });
    for (std::int32_t row = 1; row <= 1500; ++row)
        for (std::int32_t column = 1; column <= 4; ++column)
            sheet.setCellValue(row, column, std::to_string(row));
    reader.join();
    for (std::size_t i = 0; i < later.size(); ++i)
        ASSERT_EQ(reads[i].shown.text, readOne(sheet, later[i]).shown.text);
    EXPECT_EQ(sheet.cellText(1500, 4), "1500");
}

TEST(WorksheetReadShown, AnUnreadableCellFailsAloneWithItsOwnMessage)
{
    fixtures::TempDir dir;
    std::string rows;
    // Every row has a number in column A, row.25; two rows also get a cell that cannot be read.
    for (int row = 1; row <= 1500; ++row) {
        rows += "<row r=\"" + std::to_string(row) + "\"><c r=\"A" + std::to_string(row) + "\"><v>" + std::to_string(row)
            + ".25</v></c>";
        if (row == 700)
            rows += "<c r=\"B700\" t=\"s\"><v>9</v></c>"; // no shared strings at all
        if (row == 1200)
            rows += "<c r=\"B1200\" t=\"zz\"><v>1</v></c>";
        rows += "</row>";
    }
    const std::string path = dir.file("bad.xlsx");
    fixtures::writePackage(path, fixtures::minimalParts(fixtures::sheetXml(rows)));
    const auto book = xlsx::Workbook::open(path);
    const xlsx::Worksheet& sheet = book->worksheet(0);
    // The neighbours 699 and 701 and the last row 1500 read normally around the two bad cells, so
    // each failure stays with its own cell.
    const std::vector<Read> reads = readAll(sheet, {{699, 1}, {700, 2}, {701, 1}, {1200, 2}, {1500, 1}});
    EXPECT_EQ(reads[0].shown.text, "699.25");
    EXPECT_NE(reads[1].failure.find("shared string"), std::string::npos) << reads[1].failure;
    EXPECT_EQ(reads[2].shown.text, "701.25");
    EXPECT_NE(reads[3].failure.find("unknown cell type"), std::string::npos) << reads[3].failure;
    EXPECT_EQ(reads[4].shown.text, "1500.25");
    expectSameReads(sheet, positionsOf(sheet));
}

} // namespace

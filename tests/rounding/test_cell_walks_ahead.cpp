#include "host/embedded/EmbeddedHost.h"
#include "rounding/CellWalks.h"
#include "tests/common/TemporaryFolder.h"
#include "tests/common/WorkbookFixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace quill {
namespace {

using test::FixtureBook;
using test::FixtureCell;
using test::FixtureSheet;

// A sheet that hides that its back end reads ahead, so that a walk over it goes
// cell by cell: the walk every read-ahead walk must look like.
class CellByCellSheet : public host::Worksheet {
public:
    explicit CellByCellSheet(std::shared_ptr<host::Worksheet> sheet)
        : m_sheet(std::move(sheet))
    {
    }
    std::string name() const override { return m_sheet->name(); }
    std::shared_ptr<host::Range> usedRange() const override { return m_sheet->usedRange(); }
    std::shared_ptr<host::Range> cells(std::int64_t row, std::int64_t column) const override
    {
        return m_sheet->cells(row, column);
    }
    std::shared_ptr<host::Range> block(std::int64_t firstRow, std::int64_t firstColumn, std::int64_t lastRow,
                                       std::int64_t lastColumn) const override
    {
        return m_sheet->block(firstRow, firstColumn, lastRow, lastColumn);
    }
    numfmt::ShownValue cellShown(std::int64_t row, std::int64_t column) const override
    {
        return m_sheet->cellShown(row, column);
    }
    void setCellValue(std::int64_t row, std::int64_t column, const std::string& text) override
    {
        m_sheet->setCellValue(row, column, text);
    }
    void forEachCell(std::int64_t firstRow, std::int64_t firstColumn, std::int64_t lastRow, std::int64_t lastColumn,
                     const std::function<void(std::int64_t, std::int64_t)>& visit) const override
    {
        m_sheet->forEachCell(firstRow, firstColumn, lastRow, lastColumn, visit);
    }

private:
    std::shared_ptr<host::Worksheet> m_sheet;
};

class CellByCellBook : public host::Workbook {
public:
    explicit CellByCellBook(std::shared_ptr<host::Workbook> book)
        : m_book(std::move(book))
    {
    }
    std::string path() const override { return m_book->path(); }
    std::shared_ptr<host::Worksheet> activeSheet() const override
    {
        return std::make_shared<CellByCellSheet>(m_book->activeSheet());
    }
    std::vector<std::shared_ptr<host::Worksheet>> worksheets() const override
    {
        std::vector<std::shared_ptr<host::Worksheet>> sheets;
        for (auto& sheet : m_book->worksheets())
            sheets.push_back(std::make_shared<CellByCellSheet>(sheet));
        return sheets;
    }
    void save() override { m_book->save(); }
    bool isModified() const override { return m_book->isModified(); }

private:
    std::shared_ptr<host::Workbook> m_book;
};

// Thousands of cells of every kind the rule meets: enough that the reads are
// shared between threads, and (from 5,462 rows) come in several batches of 16,384.
FixtureSheet mixedSheet(const std::string& name, int rows)
{
    FixtureSheet sheet{name, {}};
    for (int row = 1; row <= rows; ++row)
        for (int column = 1; column <= 3; ++column) {
            const double value = row * 1.2345678 + column / 7.0;
            switch ((row * 3 + column) % 7) {
            case 0:
                sheet.cells.push_back(test::Num(row, column, value));
                break;
            case 1:
                sheet.cells.push_back(test::Num(row, column, value, "0.00"));
                break;
            case 2:
                sheet.cells.push_back(test::Str(row, column, "label " + std::to_string(row)));
                break;
            case 3:
                sheet.cells.push_back(test::Num(row, column, value * 1e6, "#,##0.0,"));
                break;
            case 4:
                sheet.cells.push_back(test::Num(row, column, 40000 + row, "m/d/yyyy"));
                break;
            case 5:
                sheet.cells.push_back(test::Formula(row, column, "=1+1", -value / 3));
                break;
            default:
                sheet.cells.push_back(test::Num(row, column, value / 100, "0.0%"));
                break;
            }
        }
    return sheet;
}

struct WalkRecord {
    std::string failure;
    std::vector<std::string> rounded; // sheet!row,column before -> after
    WalkProgress progress;
    std::string bytes; // the saved package
};

class CellWalksReadingAhead : public ::testing::Test {
protected:
    void write(const FixtureBook& book) { test::WriteWorkbook(folder.file("book.xlsx"), book); }

    // Walks a copy of the book written, all sheets, reading ahead or cell by
    // cell, and saves what the walk left.
    WalkRecord walk(bool readAhead, double digits = 3)
    {
        const std::string path = folder.file(readAhead ? "ahead.xlsx" : "one-by-one.xlsx");
        std::filesystem::copy_file(folder.file("book.xlsx"), path, std::filesystem::copy_options::overwrite_existing);
        auto application = service.createInstance();
        application->open(path);
        std::shared_ptr<host::Workbook> workbook = application->workbook(1);
        EXPECT_TRUE(workbook->activeSheet()->readsAhead());
        if (!readAhead)
            workbook = std::make_shared<CellByCellBook>(workbook);
        WalkRecord record;
        record.progress.onRounded = [&](const WalkProgress& at, const std::string& before, const std::string& after) {
            record.rounded.push_back(at.sheet + "!" + std::to_string(at.row) + "," + std::to_string(at.column) + " "
                                     + before + " -> " + after);
        };
        try {
            RoundAllSheets(service, *workbook, digits, &record.progress);
        } catch (const std::exception& error) {
            // The two copies differ only in their names.
            record.failure = error.what();
            if (const auto at = record.failure.find(path); at != std::string::npos)
                record.failure.replace(at, path.size(), "book.xlsx");
        }
        workbook->save();
        application->quit();
        record.bytes = test::FileBytes(path);
        return record;
    }

    void expectSameWalk(const WalkRecord& ahead, const WalkRecord& oneByOne)
    {
        EXPECT_EQ(ahead.failure, oneByOne.failure);
        EXPECT_EQ(ahead.rounded, oneByOne.rounded);
        EXPECT_EQ(ahead.progress.sheet, oneByOne.progress.sheet);
        EXPECT_EQ(ahead.progress.row, oneByOne.progress.row);
        EXPECT_EQ(ahead.progress.column, oneByOne.progress.column);
        EXPECT_EQ(ahead.progress.cellsRounded, oneByOne.progress.cellsRounded);
        EXPECT_EQ(ahead.progress.cellsChanged, oneByOne.progress.cellsChanged);
        EXPECT_EQ(ahead.progress.cellsVisited, oneByOne.progress.cellsVisited);
        EXPECT_TRUE(ahead.bytes == oneByOne.bytes) << "the saved packages differ";
    }

    test::TemporaryFolder folder;
    host::EmbeddedHost service;
};

TEST_F(CellWalksReadingAhead, GivesTheCellByCellWalkOnEveryKindOfCell)
{
    const FixtureBook book{{mixedSheet("One", 12000), mixedSheet("Two", 700), mixedSheet("Three", 3)}, 1};
    write(book);
    const WalkRecord ahead = walk(true);
    const WalkRecord oneByOne = walk(false);
    EXPECT_EQ(ahead.failure, "");
    EXPECT_GT(ahead.progress.cellsRounded, 5000u);
    expectSameWalk(ahead, oneByOne);
}

TEST_F(CellWalksReadingAhead, StopsAtTheSameCellWhenOneCannotBeSetInTheMiddleOfABatch)
{
    // In the second batch, set while the third is read.
    FixtureSheet locked = mixedSheet("Locked", 14000);
    locked.protect = true;
    for (FixtureCell& cell : locked.cells)
        cell.unlocked = !(cell.row == 7345 && cell.column == 1);
    locked.cells[(7345 - 1) * 3].kind = FixtureCell::Kind::Number; // a number the walk must set
    const FixtureBook book{{mixedSheet("Before", 50), locked, mixedSheet("After", 50)}, 0};
    write(book);
    const WalkRecord ahead = walk(true);
    EXPECT_NE(ahead.failure.find("protected"), std::string::npos) << ahead.failure;
    EXPECT_EQ(ahead.progress.row, 7345);
    expectSameWalk(ahead, walk(false));
}

TEST_F(CellWalksReadingAhead, StopsAtTheSameCellWhenOneCannotBeRead)
{
    FixtureSheet sheet = mixedSheet("S", 9000);
    FixtureCell& unreadable = sheet.cells[(6777 - 1) * 3 + 1];
    unreadable.kind = FixtureCell::Kind::Number;
    unreadable.format = "0.0\"unclosed"; // a format code no spreadsheet can read
    const FixtureBook book{{sheet}, 0};
    write(book);
    const WalkRecord ahead = walk(true);
    EXPECT_NE(ahead.failure.find("cannot be read"), std::string::npos) << ahead.failure;
    EXPECT_EQ(ahead.progress.row, 6777);
    EXPECT_EQ(ahead.progress.column, 2);
    expectSameWalk(ahead, walk(false));
}

TEST_F(CellWalksReadingAhead, StopsAtTheFirstNumericCellWhenTheRuleRefusesTheDigits)
{
    const FixtureBook book{{mixedSheet("S", 2000)}, 0};
    write(book);
    const WalkRecord ahead = walk(true, 0.25);
    EXPECT_NE(ahead.failure.find("at least 1"), std::string::npos) << ahead.failure;
    EXPECT_EQ(ahead.progress.cellsRounded, 0u);
    expectSameWalk(ahead, walk(false, 0.25));
}

} // namespace
} // namespace quill

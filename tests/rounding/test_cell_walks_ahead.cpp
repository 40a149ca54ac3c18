#include "host/embedded/EmbeddedHost.h"
#include "rounding/CellWalks.h"
#include "tests/common/TemporaryFolder.h"
#include "tests/common/WorkbookFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <stdexcept>

namespace quill {
namespace {

using test::FixtureBook;
using test::FixtureCell;
using test::FixtureSheet;

struct Block {
    std::int64_t firstRow, firstColumn, lastRow, lastColumn;
};

// A range of a sheet that stands in for the engine's: its worksheet is the stand-in.
class RangeOfStandIn : public host::Range {
public:
    RangeOfStandIn(std::shared_ptr<host::Range> range, std::shared_ptr<host::Worksheet> sheet)
        : m_range(std::move(range))
        , m_sheet(std::move(sheet))
    {
    }
    std::int64_t rowsCount() const override { return m_range->rowsCount(); }
    std::int64_t columnsCount() const override { return m_range->columnsCount(); }
    std::shared_ptr<host::Range> rows(std::int64_t index) const override { return m_range->rows(index); }
    std::shared_ptr<host::Range> columns(std::int64_t index) const override { return m_range->columns(index); }
    std::int64_t row() const override { return m_range->row(); }
    std::int64_t column() const override { return m_range->column(); }
    std::shared_ptr<host::Worksheet> worksheet() const override { return m_sheet; }
    std::string text() const override { return m_range->text(); }
    void setValue(const std::string& text) override { m_range->setValue(text); }

private:
    std::shared_ptr<host::Range> m_range;
    std::shared_ptr<host::Worksheet> m_sheet;
};

// A sheet that hides that its back end reads ahead, so that a walk over it goes
// cell by cell: the walk every read-ahead walk must look like.
class CellByCellSheet : public host::Worksheet, public std::enable_shared_from_this<CellByCellSheet> {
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
        return std::make_shared<RangeOfStandIn>(m_sheet->block(firstRow, firstColumn, lastRow, lastColumn),
                                                std::const_pointer_cast<CellByCellSheet>(shared_from_this()));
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

// A sheet that reads ahead but hides that its back end runs the whole walk in one
// pass: the walk then reads batches and sets them cell by cell, as it does on a
// sheet that already holds edits.
class BatchByBatchSheet : public CellByCellSheet {
public:
    explicit BatchByBatchSheet(std::shared_ptr<host::Worksheet> sheet)
        : CellByCellSheet(sheet)
        , m_sheet(std::move(sheet))
    {
    }
    bool readsAhead() const override { return true; }
    void readShown(std::span<const CellAt> cells, const ShownUse& use,
                   const std::function<void()>& meanwhile) const override
    {
        m_sheet->readShown(cells, use, meanwhile);
    }

private:
    std::shared_ptr<host::Worksheet> m_sheet;
};

// How a walk goes over the embedded engine's sheets.
enum class Walk { OnePass, BatchByBatch, CellByCell };

std::shared_ptr<host::Worksheet> walkedAs(Walk walk, std::shared_ptr<host::Worksheet> sheet)
{
    switch (walk) {
    case Walk::OnePass:
        return sheet;
    case Walk::BatchByBatch:
        return std::make_shared<BatchByBatchSheet>(std::move(sheet));
    case Walk::CellByCell:
        break;
    }
    return std::make_shared<CellByCellSheet>(std::move(sheet));
}

class WalkedBook : public host::Workbook {
public:
    WalkedBook(std::shared_ptr<host::Workbook> book, Walk walk)
        : m_book(std::move(book))
        , m_walk(walk)
    {
    }
    std::string path() const override { return m_book->path(); }
    std::shared_ptr<host::Worksheet> activeSheet() const override { return walkedAs(m_walk, m_book->activeSheet()); }
    std::vector<std::shared_ptr<host::Worksheet>> worksheets() const override
    {
        std::vector<std::shared_ptr<host::Worksheet>> sheets;
        for (auto& sheet : m_book->worksheets())
            sheets.push_back(walkedAs(m_walk, sheet));
        return sheets;
    }
    void save() override { m_book->save(); }
    bool isModified() const override { return m_book->isModified(); }

private:
    std::shared_ptr<host::Workbook> m_book;
    Walk m_walk;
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

// What a walk is asked to do: round to `digits`, stop at a step of its progress
// (none at 0), walk a block of the active sheet rather than every sheet.
struct WalkOptions {
    double digits = 3;
    std::uint64_t stopAtStep = 0;
    std::optional<Block> block;
    bool recordRounded = true; // each rounded cell through onRounded
};

struct WalkRecord {
    std::string failure;
    std::vector<std::string> rounded; // sheet!row,column before -> after
    WalkProgress progress;
    std::string bytes; // the saved package
};

class CellWalksReadingAhead : public ::testing::Test {
protected:
    void write(const FixtureBook& book) { test::WriteWorkbook(folder.file("book.xlsx"), book); }

    // Walks a copy of the book written, all sheets (or the block on the active one), in
    // one pass, batch by batch or cell by cell, and saves what the walk left. A walk
    // told to stop is stopped at that step of its progress.
    WalkRecord walk(Walk how, const WalkOptions& options)
    {
        const std::string path = folder.file("walk" + std::to_string(static_cast<int>(how)) + ".xlsx");
        std::filesystem::copy_file(folder.file("book.xlsx"), path, std::filesystem::copy_options::overwrite_existing);
        auto application = service.createInstance();
        application->open(path);
        std::shared_ptr<host::Workbook> workbook = application->workbook(1);
        EXPECT_TRUE(workbook->activeSheet()->readsAhead());
        workbook = std::make_shared<WalkedBook>(workbook, how);
        WalkRecord record;
        if (options.stopAtStep > 0)
            record.progress.onStep = [&](const WalkProgress& at) {
                if (at.cellsVisited == options.stopAtStep * WalkProgress::kCellsPerStep)
                    throw std::runtime_error("stopped");
            };
        if (options.recordRounded)
            record.progress.onRounded
                = [&](const WalkProgress& at, const std::string& before, const std::string& after) {
                      record.rounded.push_back(at.sheet + "!" + std::to_string(at.row) + "," + std::to_string(at.column)
                                               + " " + before + " -> " + after);
                  };
        try {
            if (options.block) {
                const Block& block = *options.block;
                RoundBlock(
                    service,
                    *workbook->activeSheet()->block(block.firstRow, block.firstColumn, block.lastRow, block.lastColumn),
                    options.digits, &record.progress);
            } else {
                RoundAllSheets(service, *workbook, options.digits, &record.progress);
            }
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

    // The walk in one pass and batch by batch, each compared with the walk cell by cell;
    // returns the walk in one pass.
    WalkRecord walkEveryWay(const WalkOptions& options = WalkOptions())
    {
        const WalkRecord oneByOne = walk(Walk::CellByCell, options);
        const WalkRecord inBatches = walk(Walk::BatchByBatch, options);
        const WalkRecord onePass = walk(Walk::OnePass, options);
        {
            SCOPED_TRACE("batch by batch");
            expectSameWalk(inBatches, oneByOne);
        }
        {
            SCOPED_TRACE("in one pass");
            expectSameWalk(onePass, oneByOne);
        }
        return onePass;
    }

    test::TemporaryFolder folder;
    host::EmbeddedHost service;
};

TEST_F(CellWalksReadingAhead, GivesTheCellByCellWalkOnEveryKindOfCell)
{
    const FixtureBook book{{mixedSheet("One", 12000), mixedSheet("Two", 700), mixedSheet("Three", 3)}, 1};
    write(book);
    const WalkRecord walked = walkEveryWay();
    EXPECT_EQ(walked.failure, "");
    EXPECT_GT(walked.progress.cellsRounded, 5000u);
    WalkOptions unrecorded;
    unrecorded.recordRounded = false;
    walkEveryWay(unrecorded);
}

TEST_F(CellWalksReadingAhead, GivesTheCellByCellWalkOverABlock)
{
    // Columns 1 and 2 of rows past the first batch's end, across the third.
    const FixtureBook book{{mixedSheet("S", 15000)}, 0};
    write(book);
    WalkOptions options;
    options.block = Block{4000, 1, 14000, 2};
    const WalkRecord walked = walkEveryWay(options);
    EXPECT_EQ(walked.failure, "");
    EXPECT_GT(walked.progress.cellsRounded, 9000u);
    EXPECT_EQ(walked.progress.row, 14000);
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
    const WalkRecord walked = walkEveryWay();
    EXPECT_NE(walked.failure.find("protected"), std::string::npos) << walked.failure;
    EXPECT_EQ(walked.progress.row, 7345);
}

TEST_F(CellWalksReadingAhead, StopsAtTheSameCellWhenOneCannotBeRead)
{
    FixtureSheet sheet = mixedSheet("S", 9000);
    FixtureCell& unreadable = sheet.cells[(6777 - 1) * 3 + 1];
    unreadable.kind = FixtureCell::Kind::Number;
    unreadable.format = "0.0\"unclosed"; // a format code no spreadsheet can read
    const FixtureBook book{{sheet}, 0};
    write(book);
    const WalkRecord walked = walkEveryWay();
    EXPECT_NE(walked.failure.find("cannot be read"), std::string::npos) << walked.failure;
    EXPECT_EQ(walked.progress.row, 6777);
    EXPECT_EQ(walked.progress.column, 2);
}

TEST_F(CellWalksReadingAhead, StopsAtTheFirstNumericCellWhenTheRuleRefusesTheDigits)
{
    const FixtureBook book{{mixedSheet("S", 2000)}, 0};
    write(book);
    WalkOptions options;
    options.digits = 0.25;
    const WalkRecord walked = walkEveryWay(options);
    EXPECT_NE(walked.failure.find("at least 1"), std::string::npos) << walked.failure;
    EXPECT_EQ(walked.progress.cellsRounded, 0u);
}

TEST_F(CellWalksReadingAhead, AWalkStoppedByItsProgressKeepsWhatItSetBefore)
{
    // The 40th step (the 20,480th cell) is in the second batch, while the third is read.
    const FixtureBook book{{mixedSheet("S", 9000)}, 0};
    write(book);
    WalkOptions options;
    options.stopAtStep = 40;
    for (const bool recordRounded : {true, false}) {
        SCOPED_TRACE(recordRounded ? "each rounded cell recorded" : "the progress alone");
        options.recordRounded = recordRounded;
        const WalkRecord walked = walkEveryWay(options);
        EXPECT_EQ(walked.failure, "stopped");
        EXPECT_EQ(walked.progress.cellsVisited, 40 * WalkProgress::kCellsPerStep);
        EXPECT_GT(walked.progress.cellsRounded, 0u);
    }
}

} // namespace
} // namespace quill

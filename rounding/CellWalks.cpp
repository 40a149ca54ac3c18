#include "rounding/CellWalks.h"

#include "rounding/RoundShown.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace quill {

namespace {

// Sets a cell to its rounding and counts it.
void setRounded(host::Worksheet& sheet, std::int64_t row, std::int64_t column, const std::string& shown,
                const CellRounding& rounding, WalkProgress* progress)
{
    sheet.setCellValue(row, column, rounding.text);
    if (progress) {
        ++progress->cellsRounded;
        // 0.5 rounded to "0.500" is the same number: rewritten, but not changed.
        if (rounding.rounded != rounding.shown)
            ++progress->cellsChanged;
        if (progress->onRounded)
            progress->onRounded(*progress, shown, rounding.text);
    }
}

std::optional<CellRounding> roundingOf(host::SpreadsheetHost& service, const numfmt::ShownValue& shown, double digits)
{
    if (shown.text.empty())
        return std::nullopt;
    // The numeric test, and whether the number shown stands for the value.
    return RoundShown(service, shown, digits);
}

void countVisit(WalkProgress* progress)
{
    if (progress && ++progress->cellsVisited % WalkProgress::kCellsPerStep == 0 && progress->onStep)
        progress->onStep(*progress);
}

// A walk over a back end that reads ahead: cells are read and rounded a batch
// at a time on the back end's threads while the batch before is set, cell
// after cell in the walk's order, on the walk's own thread. What anyone sees
// (the cells set, the progress, the first failure and what was set before it)
// is what the cell-by-cell walk gives.
class ReadAhead {
public:
    ReadAhead(host::SpreadsheetHost& service, host::Worksheet& sheet, double digits, WalkProgress* progress)
        : m_service(service)
        , m_sheet(sheet)
        , m_digits(digits)
        , m_progress(progress)
    {
        m_reading.cells.reserve(kBatch);
    }

    void add(std::int64_t row, std::int64_t column)
    {
        m_reading.cells.push_back({row, column});
        if (m_reading.cells.size() == kBatch)
            step();
    }

    // Sets what is left.
    void finish()
    {
        step();
        set(m_setting);
    }

private:
    // Enough cells that handing them to the threads costs little, few enough
    // that their texts take little memory.
    static constexpr std::size_t kBatch = 16384;
    struct Step {
        std::optional<CellRounding> rounding;
        std::string shown;
        std::exception_ptr failure;
    };
    struct Batch {
        std::vector<host::Worksheet::CellAt> cells;
        std::vector<Step> steps;
    };

    // Reads the batch being gathered while the one read before is set.
    void step()
    {
        Batch& batch = m_reading;
        // Every step is written whole by `use`, on the readers' threads: what the
        // batch before last left in it is not cleared here, on the walk's.
        batch.steps.resize(batch.cells.size());
        const auto use = [this, &batch](std::size_t i, numfmt::ShownValue& shown, std::exception_ptr failure) {
            Step& step = batch.steps[i];
            step.failure = failure;
            step.rounding.reset();
            step.shown.clear();
            if (failure)
                return;
            try {
                step.rounding = roundingOf(m_service, shown, m_digits);
                if (step.rounding)
                    step.shown = std::move(shown.text);
            } catch (...) {
                step.failure = std::current_exception();
            }
        };
        if (m_setting.cells.empty())
            m_sheet.readShown(batch.cells, use);
        else
            m_sheet.readShown(batch.cells, use, [this] { set(m_setting); });
        std::swap(m_reading, m_setting);
        m_reading.cells.clear();
    }

    void set(Batch& batch)
    {
        for (std::size_t i = 0; i < batch.cells.size(); ++i) {
            const host::Worksheet::CellAt& cell = batch.cells[i];
            if (m_progress) {
                m_progress->row = cell.row;
                m_progress->column = cell.column;
            }
            const Step& step = batch.steps[i];
            if (step.failure)
                std::rethrow_exception(step.failure);
            if (step.rounding)
                setRounded(m_sheet, cell.row, cell.column, step.shown, *step.rounding, m_progress);
            countVisit(m_progress);
        }
        batch.cells.clear();
    }

    host::SpreadsheetHost& m_service;
    host::Worksheet& m_sheet;
    double m_digits;
    WalkProgress* m_progress;
    Batch m_reading;
    Batch m_setting;
};

// The walk in one pass, on a back end that runs it (host::Worksheet::updateCells): what
// anyone sees is what the cell-by-cell walk gives. False when the back end cannot.
bool updateInOnePass(host::SpreadsheetHost& service, host::Worksheet& sheet, std::int64_t firstRow,
                     std::int64_t firstColumn, std::int64_t lastRow, std::int64_t lastColumn, double digits,
                     WalkProgress* progress)
{
    const auto rule = [&service, digits](const numfmt::ShownValue& shown, std::string& text, bool& changed) {
        std::optional<CellRounding> rounding = roundingOf(service, shown, digits);
        if (!rounding)
            return false;
        text = std::move(rounding->text);
        // 0.5 rounded to "0.500" is the same number: rewritten, but not changed.
        changed = rounding->rounded != rounding->shown;
        return true;
    };
    // The cells come in runs that end where the cell-by-cell walk would call onStep,
    // and one by one when each rounded cell is reported.
    const auto report = [progress](const host::Worksheet::UpdateReport& cells) -> std::uint64_t {
        if (!progress)
            return WalkProgress::kCellsPerStep;
        progress->row = cells.row;
        progress->column = cells.column;
        if (cells.failed)
            return 1;
        progress->cellsRounded += cells.updated;
        progress->cellsChanged += cells.changed;
        if (progress->onRounded && cells.updated > 0)
            progress->onRounded(*progress, std::string(cells.shown), std::string(cells.text));
        progress->cellsVisited += cells.visited;
        const std::uint64_t intoStep = progress->cellsVisited % WalkProgress::kCellsPerStep;
        if (intoStep == 0 && progress->onStep)
            progress->onStep(*progress);
        return progress->onRounded ? 1 : WalkProgress::kCellsPerStep - intoStep;
    };
    host::Worksheet::UpdateOptions options;
    options.keepTexts = progress && progress->onRounded;
    // RoundShown leaves a date or a time and the format's own digits.
    options.ruleLeavesDatesAndOwnDigits = true;
    return sheet.updateCells(firstRow, firstColumn, lastRow, lastColumn, rule, report, options);
}

// The rectangle from (firstRow, firstColumn) to the given last row and column.
void walkRectangle(host::SpreadsheetHost& service, host::Worksheet& sheet, std::int64_t firstRow,
                   std::int64_t firstColumn, std::int64_t lastRow, std::int64_t lastColumn, double digits,
                   WalkProgress* progress)
{
    if (progress) {
        progress->sheet = sheet.name();
        progress->row = progress->column = 0; // no cell of this sheet yet
        progress->firstRow = firstRow;
        progress->lastRow = lastRow;
        if (progress->onStep)
            progress->onStep(*progress);
    }
    if (updateInOnePass(service, sheet, firstRow, firstColumn, lastRow, lastColumn, digits, progress))
        return;
    if (sheet.readsAhead()) {
        ReadAhead ahead(service, sheet, digits, progress);
        sheet.forEachCell(firstRow, firstColumn, lastRow, lastColumn,
                          [&](std::int64_t row, std::int64_t column) { ahead.add(row, column); });
        ahead.finish();
        return;
    }
    sheet.forEachCell(firstRow, firstColumn, lastRow, lastColumn, [&](std::int64_t row, std::int64_t column) {
        RoundCell(service, sheet, row, column, digits, progress);
        countVisit(progress);
    });
}

void walkSheet(host::SpreadsheetHost& service, host::Worksheet& sheet, double digits, WalkProgress* progress)
{
    // From A1, whatever the used range's first cell, to its last row and column.
    const std::shared_ptr<host::Range> used = sheet.usedRange();
    const std::int64_t lastRow = used->rows(used->rowsCount())->row();
    const std::int64_t lastColumn = used->columns(used->columnsCount())->column();
    walkRectangle(service, sheet, 1, 1, lastRow, lastColumn, digits, progress);
}

} // namespace

double WalkProgress::fraction() const
{
    if (sheetCount == 0)
        return 1;
    const std::int64_t rows = lastRow - firstRow + 1;
    const double withinSheet = rows > 0 && row >= firstRow
        ? std::min(1.0, static_cast<double>(row - firstRow) / static_cast<double>(rows))
        : 0.0;
    return std::min(1.0, (static_cast<double>(sheetIndex) + withinSheet) / static_cast<double>(sheetCount));
}

bool RoundCell(host::SpreadsheetHost& service, host::Worksheet& sheet, std::int64_t row, std::int64_t column,
               double digits, WalkProgress* progress)
{
    if (progress) {
        progress->row = row;
        progress->column = column;
    }
    const numfmt::ShownValue shown = sheet.cellShown(row, column);
    const std::optional<CellRounding> rounding = roundingOf(service, shown, digits);
    if (!rounding)
        return false;
    setRounded(sheet, row, column, shown.text, *rounding, progress);
    return true;
}

void RoundAllSheets(host::SpreadsheetHost& service, host::Workbook& workbook, double digits, WalkProgress* progress)
{
    const std::vector<std::shared_ptr<host::Worksheet>> sheets = workbook.worksheets();
    if (progress)
        progress->sheetCount = sheets.size();
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        if (progress)
            progress->sheetIndex = i;
        walkSheet(service, *sheets[i], digits, progress);
    }
}

void RoundActiveSheet(host::SpreadsheetHost& service, host::Workbook& workbook, double digits, WalkProgress* progress)
{
    walkSheet(service, *workbook.activeSheet(), digits, progress);
}

void RoundBlock(host::SpreadsheetHost& service, host::Range& block, double digits, WalkProgress* progress)
{
    // 64-bit bounds: a whole column (1,048,576 rows) is walked like any block.
    const std::int64_t lastRow = block.rows(block.rowsCount())->row();
    const std::int64_t lastColumn = block.columns(block.columnsCount())->column();
    const std::shared_ptr<host::Worksheet> sheet = block.worksheet();
    walkRectangle(service, *sheet, block.row(), block.column(), lastRow, lastColumn, digits, progress);
}

} // namespace quill

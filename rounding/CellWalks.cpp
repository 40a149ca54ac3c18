#include "rounding/CellWalks.h"

#include "rounding/RoundShown.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace quill {

namespace {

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
    sheet.forEachCell(firstRow, firstColumn, lastRow, lastColumn, [&](std::int64_t row, std::int64_t column) {
        RoundCell(service, sheet, row, column, digits, progress);
        if (progress && ++progress->cellsVisited % WalkProgress::kCellsPerStep == 0 && progress->onStep)
            progress->onStep(*progress);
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
    if (shown.text.empty())
        return false;
    // The numeric test, and whether the number shown stands for the value.
    const std::optional<CellRounding> rounding = RoundShown(service, shown, digits);
    if (!rounding)
        return false;
    sheet.setCellValue(row, column, rounding->text);
    if (progress) {
        ++progress->cellsRounded;
        // 0.5 rounded to "0.500" is the same number: rewritten, but not changed.
        if (rounding->rounded != rounding->shown)
            ++progress->cellsChanged;
        if (progress->onRounded)
            progress->onRounded(*progress, shown.text, rounding->text);
    }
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

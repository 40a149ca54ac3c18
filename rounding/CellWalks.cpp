#include "rounding/CellWalks.h"

#include "numfmt/TypedNumber.h"
#include "rounding/RoundSignificant.h"

#include <optional>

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
    }
    sheet.forEachCell(firstRow, firstColumn, lastRow, lastColumn, [&](std::int64_t row, std::int64_t column) {
        RoundCell(service, sheet, row, column, digits, progress);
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

bool RoundCell(host::SpreadsheetHost& service, host::Worksheet& sheet, std::int64_t row, std::int64_t column,
               double digits, WalkProgress* progress)
{
    if (progress) {
        progress->row = row;
        progress->column = column;
    }
    const std::string shown = sheet.cellText(row, column);
    if (shown.empty())
        return false;
    // The numeric test; the number read is handed on, so the text is read once.
    const std::optional<double> number = numfmt::parseTypedNumber(shown, service.numberLocale());
    if (!number)
        return false;
    double roundedNumber = 0;
    const std::string rounded = RoundSignificant(service, shown, digits, number, &roundedNumber);
    sheet.setCellValue(row, column, rounded);
    if (progress) {
        ++progress->cellsRounded;
        // 0.5 rounded to "0.500" is the same number: rewritten, but not changed.
        if (roundedNumber != *number)
            ++progress->cellsChanged;
        if (progress->onRounded)
            progress->onRounded(*progress, shown, rounded);
    }
    return true;
}

void RoundAllSheets(host::SpreadsheetHost& service, host::Workbook& workbook, double digits, WalkProgress* progress)
{
    for (const std::shared_ptr<host::Worksheet>& sheet : workbook.worksheets())
        walkSheet(service, *sheet, digits, progress);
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

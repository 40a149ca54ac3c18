/*
 * Gives the default members of the back-end interface, each built on a narrower member every back
 * end must supply: cell texts and values go through cells(), cellShown through cellText, and
 * readShown through cellShown. updateCells declines, so the caller walks cell by cell, and
 * shownNumber gives nothing.
 */
#include "host/SpreadsheetHost.h"

namespace quill::host {

std::size_t workbookPosition(int index, std::size_t open)
{
    // Index 1 to open is valid: with 2 open, index 2 returns 1 and index 3 throws. The cast runs
    // only after index < 1 is ruled out, so a negative index never becomes a huge one.
    if (index < 1 || static_cast<std::size_t>(index) > open)
        throw HostError("There is no open workbook number " + std::to_string(index) + " (" + std::to_string(open)
                        + " open).");
    return static_cast<std::size_t>(index) - 1;
}

std::string Worksheet::cellText(std::int64_t row, std::int64_t column) const { return cells(row, column)->text(); }

numfmt::ShownValue Worksheet::cellShown(std::int64_t row, std::int64_t column) const
{
    return {cellText(row, column), std::nullopt, {}, {}};
}

void Worksheet::readShown(std::span<const CellAt> cells, const ShownUse& use,
                          const std::function<void()>& meanwhile) const
{
    if (meanwhile)
        meanwhile();
    for (std::size_t i = 0; i < cells.size(); ++i) {
        numfmt::ShownValue shown;
        std::exception_ptr failure;
        try {
            shown = cellShown(cells[i].row, cells[i].column);
        } catch (...) {
            // The failure is kept per cell and handed to use, so one bad cell does not stop the
            // rest; shown then stays default-built.
            failure = std::current_exception();
        }
        use(i, shown, failure);
    }
}

bool Worksheet::updateCells(std::int64_t, std::int64_t, std::int64_t, std::int64_t, const UpdateRule&,
                            const UpdateReporter&, const UpdateOptions&)
{
    return false;
}

void Worksheet::setCellValue(std::int64_t row, std::int64_t column, const std::string& text)
{
    cells(row, column)->setValue(text);
}

void Worksheet::forEachCell(std::int64_t firstRow, std::int64_t firstColumn, std::int64_t lastRow,
                            std::int64_t lastColumn, const std::function<void(std::int64_t, std::int64_t)>& visit) const
{
    for (std::int64_t row = firstRow; row <= lastRow; ++row)
        for (std::int64_t column = firstColumn; column <= lastColumn; ++column)
            visit(row, column);
}

std::optional<double> SpreadsheetHost::shownNumber(double, const std::string&) { return std::nullopt; }

} // namespace quill::host

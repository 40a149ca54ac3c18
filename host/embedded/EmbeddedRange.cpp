/*
 * Implements the rectangle of cells that an embedded worksheet hands out. It holds a shared
 * pointer to its sheet, which keeps the sheet and its instance alive, and the rectangle in sheet
 * coordinates. Each accessor first checks that the instance has not quit. Sub-ranges are built
 * through the sheet's range, and reading or setting a value goes to the top-left cell through the
 * sheet.
 */
#include "host/embedded/EmbeddedRange.h"

#include "host/embedded/EmbeddedWorksheet.h"

namespace quill::host {

EmbeddedRange::EmbeddedRange(std::shared_ptr<EmbeddedWorksheet> sheet, const xlsx::CellRect& rect)
    : m_sheet(std::move(sheet))
    , m_rect(rect)
{
}

std::int64_t EmbeddedRange::rowsCount() const
{
    m_sheet->instance().ensureAlive();
    // Counted in 64 bits: rows 3 to 7 give 7 - 3 + 1 = 5.
    return std::int64_t{m_rect.lastRow} - m_rect.firstRow + 1;
}

std::int64_t EmbeddedRange::columnsCount() const
{
    m_sheet->instance().ensureAlive();
    return std::int64_t{m_rect.lastColumn} - m_rect.firstColumn + 1;
}

std::shared_ptr<Range> EmbeddedRange::rows(std::int64_t index) const
{
    m_sheet->instance().ensureAlive();
    if (index < 1)
        throw HostError("Row number " + std::to_string(index) + " of a range does not exist: rows count from 1.");
    // Index 1 is the first row: a rectangle starting at row 10 with index 3 gives sheet row 12.
    // The row may lie past the rectangle, but CheckCellInSheet keeps it inside the sheet before
    // the 32-bit cast.
    const std::int64_t row = m_rect.firstRow + index - 1;
    CheckCellInSheet(row, m_rect.firstColumn);
    const auto sheetRow = static_cast<std::int32_t>(row);
    return m_sheet->range({sheetRow, m_rect.firstColumn, sheetRow, m_rect.lastColumn});
}

std::shared_ptr<Range> EmbeddedRange::columns(std::int64_t index) const
{
    m_sheet->instance().ensureAlive();
    if (index < 1)
        throw HostError("Column number " + std::to_string(index) + " of a range does not exist: columns count from 1.");
    const std::int64_t column = m_rect.firstColumn + index - 1;
    CheckCellInSheet(m_rect.firstRow, column);
    const auto sheetColumn = static_cast<std::int32_t>(column);
    return m_sheet->range({m_rect.firstRow, sheetColumn, m_rect.lastRow, sheetColumn});
}

std::int64_t EmbeddedRange::row() const
{
    m_sheet->instance().ensureAlive();
    return m_rect.firstRow;
}

std::int64_t EmbeddedRange::column() const
{
    m_sheet->instance().ensureAlive();
    return m_rect.firstColumn;
}

std::shared_ptr<Worksheet> EmbeddedRange::worksheet() const
{
    m_sheet->instance().ensureAlive();
    return m_sheet;
}

// Only the top-left cell counts, whatever the rectangle's size.
std::string EmbeddedRange::text() const { return m_sheet->cellText(m_rect.firstRow, m_rect.firstColumn); }

void EmbeddedRange::setValue(const std::string& text)
{
    m_sheet->setCellValue(m_rect.firstRow, m_rect.firstColumn, text);
}

} // namespace quill::host

/*
 * Presents a CellBlock of one OfficeWorksheet as the Range interface. Counts and positions are
 * computed from the block's bounds, while sub-ranges, cell text and writes are delegated to the
 * worksheet.
 */
#include "host/libreoffice/OfficeRange.h"

#include "host/libreoffice/OfficeWorksheet.h"

namespace quill::host {

OfficeRange::OfficeRange(std::shared_ptr<OfficeWorksheet> sheet, const CellBlock& block)
    : m_sheet(std::move(sheet))
    , m_block(block)
{
}

std::int64_t OfficeRange::rowsCount() const
{
    m_sheet->ensureAlive();
    // Widened to 64 bits before subtracting, so no block size can overflow: firstRow 2 and lastRow
    // 5 give 4.
    return std::int64_t{m_block.lastRow} - m_block.firstRow + 1;
}

std::int64_t OfficeRange::columnsCount() const
{
    m_sheet->ensureAlive();
    return std::int64_t{m_block.lastColumn} - m_block.firstColumn + 1;
}

std::shared_ptr<Range> OfficeRange::rows(std::int64_t index) const
{
    m_sheet->ensureAlive();
    if (index < 1)
        throw HostError("Row number " + std::to_string(index) + " of a range does not exist: rows count from 1.");
    // The index may point past the block: with firstRow 10, rows(3) is sheet row 12, and
    // CheckOfficeCell rejects it before it is narrowed to 32 bits.
    const std::int64_t row = m_block.firstRow + index - 1;
    CheckOfficeCell(row, m_block.firstColumn);
    const auto sheetRow = static_cast<std::int32_t>(row);
    // The new range covers the block's full width on that single row.
    return m_sheet->range({sheetRow, m_block.firstColumn, sheetRow, m_block.lastColumn});
}

std::shared_ptr<Range> OfficeRange::columns(std::int64_t index) const
{
    m_sheet->ensureAlive();
    if (index < 1)
        throw HostError("Column number " + std::to_string(index) + " of a range does not exist: columns count from 1.");
    const std::int64_t column = m_block.firstColumn + index - 1;
    CheckOfficeCell(m_block.firstRow, column);
    const auto sheetColumn = static_cast<std::int32_t>(column);
    return m_sheet->range({m_block.firstRow, sheetColumn, m_block.lastRow, sheetColumn});
}

std::int64_t OfficeRange::row() const
{
    m_sheet->ensureAlive();
    return m_block.firstRow;
}

std::int64_t OfficeRange::column() const
{
    m_sheet->ensureAlive();
    return m_block.firstColumn;
}

std::shared_ptr<Worksheet> OfficeRange::worksheet() const
{
    m_sheet->ensureAlive();
    return m_sheet;
}

// Only the top-left cell is read; setValue likewise writes only that cell.
std::string OfficeRange::text() const { return m_sheet->cellText(m_block.firstRow, m_block.firstColumn); }

void OfficeRange::setValue(const std::string& text)
{
    m_sheet->setCellValue(m_block.firstRow, m_block.firstColumn, text);
}

} // namespace quill::host

/*
 * Wraps a rectangle of a back end's sheet as a generic Range, and checks that the sheet is still
 * alive before most reads. Rows and columns are numbered from 1 and yield one-row or one-column
 * blocks through the sheet's range factory, after checkCell vets the first cell of the new line.
 * Text and value always use the block's top-left cell.
 */
#pragma once

#include "host/SpreadsheetHost.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace quill::host {

// A non-empty rectangle of one worksheet of a back end. The back end's sheet type gives
// ensureAlive(), range(block), cellText and setCellValue; its block type has firstRow,
// firstColumn, lastRow and lastColumn; `checkCell` throws HostError for a cell past the
// sheet's limits.
template <typename Sheet, typename Block, void (*checkCell)(std::int64_t, std::int64_t)>
class BlockRange : public Range {
public:
    BlockRange(std::shared_ptr<Sheet> sheet, const Block& block)
        : m_sheet(std::move(sheet))
        , m_block(block)
    {
    }

    std::int64_t rowsCount() const override
    {
        m_sheet->ensureAlive();
        // Widened to 64 bits before subtracting; e.g. rows 3 to 7 give 5.
        return std::int64_t{m_block.lastRow} - m_block.firstRow + 1;
    }

    std::int64_t columnsCount() const override
    {
        m_sheet->ensureAlive();
        return std::int64_t{m_block.lastColumn} - m_block.firstColumn + 1;
    }

    std::shared_ptr<Range> rows(std::int64_t index) const override
    {
        m_sheet->ensureAlive();
        if (index < 1)
            throw HostError("Row number " + std::to_string(index) + " of a range does not exist: rows count from 1.");
        // Index 1 is the block's first row; e.g. firstRow 10 with index 3 gives row 12, which may
        // lie below the block, since only the sheet's limits are checked.
        const std::int64_t row = m_block.firstRow + index - 1;
        checkCell(row, m_block.firstColumn);
        Block line = m_block;
        line.firstRow = line.lastRow = static_cast<decltype(line.firstRow)>(row);
        return m_sheet->range(line);
    }

    std::shared_ptr<Range> columns(std::int64_t index) const override
    {
        m_sheet->ensureAlive();
        if (index < 1)
            throw HostError("Column number " + std::to_string(index)
                            + " of a range does not exist: columns count from 1.");
        const std::int64_t column = m_block.firstColumn + index - 1;
        // Only the first row is checked against the new column; the line's other rows are copied
        // from the block unchanged.
        checkCell(m_block.firstRow, column);
        Block line = m_block;
        line.firstColumn = line.lastColumn = static_cast<decltype(line.firstColumn)>(column);
        return m_sheet->range(line);
    }

    std::int64_t row() const override
    {
        m_sheet->ensureAlive();
        return m_block.firstRow;
    }

    std::int64_t column() const override
    {
        m_sheet->ensureAlive();
        return m_block.firstColumn;
    }

    std::shared_ptr<Worksheet> worksheet() const override
    {
        m_sheet->ensureAlive();
        return m_sheet;
    }

    std::string text() const override { return m_sheet->cellText(m_block.firstRow, m_block.firstColumn); }

    void setValue(const std::string& text) override
    {
        m_sheet->setCellValue(m_block.firstRow, m_block.firstColumn, text);
    }

    const Block& block() const { return m_block; }

private:
    std::shared_ptr<Sheet> m_sheet;
    Block m_block;
};

} // namespace quill::host

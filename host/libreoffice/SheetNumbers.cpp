/*
 * Keeps the numeric cells of a sheet in a vector sorted in row-major order, so that lookups,
 * format assignment and single-cell updates can use binary search. FromCells sorts the cells once.
 * find, set and setFormat all depend on that order. set preserves it by inserting at the lower
 * bound, and setFormat preserves it because it changes only format keys. FromCells does not merge
 * cells that share a position, and find then returns the first of them.
 */
#include "host/libreoffice/SheetNumbers.h"

#include <algorithm>
#include <utility>

namespace quill::host {

namespace {

// Strict row-major order: (2,9) comes before (3,0), and (3,0) comes before (3,1).
bool before(const SheetNumbers::Number& cell, std::int32_t row, std::int32_t column)
{
    return cell.row < row || (cell.row == row && cell.column < column);
}

template <typename Cells>
auto lowerBoundIn(Cells& cells, std::int32_t row, std::int32_t column)
{
    // Returns the first cell that is not before (row, column), or end when every cell is before
    // it.
    return std::lower_bound(cells.begin(), cells.end(), std::make_pair(row, column),
                            [](const SheetNumbers::Number& cell, const std::pair<std::int32_t, std::int32_t>& at) {
                                return before(cell, at.first, at.second);
                            });
}

} // namespace

SheetNumbers SheetNumbers::FromCells(std::vector<Number> cells)
{
    // std::sort is not stable, so cells that share a position end up in no particular order.
    std::sort(cells.begin(), cells.end(), [](const Number& a, const Number& b) { return before(a, b.row, b.column); });
    SheetNumbers numbers;
    numbers.m_cells = std::move(cells);
    return numbers;
}

std::vector<SheetNumbers::Number>::iterator SheetNumbers::lowerBound(std::int32_t row, std::int32_t column)
{
    return lowerBoundIn(m_cells, row, column);
}

void SheetNumbers::setFormat(const CellBlock& block, std::int32_t key)
{
    // Row by row, jumping over the columns outside the block: a block of whole
    // columns costs a search per row that holds numbers, not one per row.
    auto it = lowerBound(block.firstRow, block.firstColumn);
    // Example: block rows 1..2, columns 3..4, with cells (1,0),(1,3),(1,9),(2,4). The search
    // starts at (1,3), which is set. The next cell, (1,9), lies past the last column, so the
    // search jumps to (2,3) and lands on (2,4), which is set. The next step reaches end.
    while (it != m_cells.end() && it->row <= block.lastRow) {
        if (it->column < block.firstColumn) {
            it = lowerBound(it->row, block.firstColumn);
        } else if (it->column > block.lastColumn) {
            // On the last row, no later cell can fall inside the block, so the walk stops instead
            // of searching again.
            if (it->row == block.lastRow)
                break;
            it = lowerBound(it->row + 1, block.firstColumn);
        } else {
            it->formatKey = key;
            ++it;
        }
    }
}

const SheetNumbers::Number* SheetNumbers::find(std::int32_t row, std::int32_t column) const
{
    const auto found = lowerBoundIn(m_cells, row, column);
    // The lower bound may be a later cell, so only an exact match of row and column counts as
    // found.
    return found != m_cells.end() && found->row == row && found->column == column ? &*found : nullptr;
}

void SheetNumbers::set(std::int32_t row, std::int32_t column, std::optional<Number> number)
{
    const auto found = lowerBound(row, column);
    const bool present = found != m_cells.end() && found->row == row && found->column == column;
    // Handles four cases: erase, overwrite, insert at the sorted position, or do nothing when the
    // cell is absent and no number is given. The row and column stored are those inside number, so
    // the order holds only while they equal row and column.
    if (present && !number)
        m_cells.erase(found);
    else if (present)
        *found = *number;
    else if (number)
        m_cells.insert(found, *number);
}

} // namespace quill::host

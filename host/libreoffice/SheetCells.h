#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quill::host {

// A rectangle of cells, rows and columns from 1.
struct CellBlock {
    std::int32_t firstRow = 1;
    std::int32_t firstColumn = 1;
    std::int32_t lastRow = 1;
    std::int32_t lastColumn = 1;

    bool contains(std::int64_t row, std::int64_t column) const
    {
        return row >= firstRow && row <= lastRow && column >= firstColumn && column <= lastColumn;
    }
};

// The blocks of a list of ranges on one sheet as LibreOffice names them
// absolutely ("$Sheet1.$A$1:$B$20,$Sheet1.$D$4", quoted sheet names as
// "$'Q1 ''24'.$A$1"); none for anything else, such as a range named on another
// sheet, so that the caller asks for the addresses instead.
std::optional<std::vector<CellBlock>> ParseRangeList(std::string_view text, std::string_view sheetName);

// The texts that the cells of one sheet show, as LibreOffice exported them
// in one go ("save cell contents as shown"); only cells that show something
// are kept, in row-major order.
class SheetCells {
public:
    // Reads LibreOffice's CSV export of the sheet: comma-separated, fields
    // quoted with '"' where needed, one record per row from row 1, one field
    // per column from column 1. Throws HostError for a field left open.
    static SheetCells FromCsv(std::string_view csv);
    struct Shown {
        std::int32_t row;
        std::int32_t column;
        std::string text;
    };
    // From cells read one by one, in any order.
    static SheetCells FromCells(std::vector<Shown> cells);

    // The smallest block holding every cell that shows something.
    std::optional<CellBlock> usedArea() const;
    // What the cell shows; empty for an empty cell.
    std::string text(std::int32_t row, std::int32_t column) const;
    // After a cell changed: what it shows now.
    void setText(std::int32_t row, std::int32_t column, std::string text);
    // The cells inside `block` that show something, rows in the outer order.
    std::vector<std::pair<std::int32_t, std::int32_t>> cellsIn(const CellBlock& block) const;
    std::size_t size() const { return m_cells.size(); }

private:
    using Cell = Shown;
    std::vector<Cell>::const_iterator find(std::int32_t row, std::int32_t column) const;

    std::vector<Cell> m_cells;
};

} // namespace quill::host

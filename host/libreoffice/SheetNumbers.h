#pragma once

#include "host/libreoffice/SheetCells.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace quill::host {

// The numbers the cells of one sheet hold (dates and formula results
// included), each with the key of its number format in the document; read in
// bulk once per sheet, in row-major order.
class SheetNumbers {
public:
    // A cell whose format key is not known (none of the sheet's format blocks covers it).
    static constexpr std::int32_t kNoKey = -1;
    struct Number {
        std::int32_t row;
        std::int32_t column;
        double value;
        std::int32_t formatKey = kNoKey;
    };

    // From cells in any order.
    static SheetNumbers FromCells(std::vector<Number> cells);
    // Gives every number inside `block` the format `key`.
    void setFormat(const CellBlock& block, std::int32_t key);
    // The number the cell holds, or none for a cell that holds no number.
    const Number* find(std::int32_t row, std::int32_t column) const;
    // After a cell changed: the number it holds now, or none.
    void set(std::int32_t row, std::int32_t column, std::optional<Number> number);
    std::size_t size() const { return m_cells.size(); }

private:
    std::vector<Number>::iterator lowerBound(std::int32_t row, std::int32_t column);

    std::vector<Number> m_cells;
};

} // namespace quill::host

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace xlsx {

// The sheet's limits: rows and columns count from 1.
inline constexpr std::int32_t kMaxRows = 1048576;
inline constexpr std::int32_t kMaxColumns = 16384;

struct CellPosition {
    std::int32_t row = 0;
    std::int32_t column = 0;
    friend bool operator==(const CellPosition&, const CellPosition&) = default;
};

// A rectangle of cells, corners included. Empty when last < first.
struct CellRect {
    std::int32_t firstRow = 1;
    std::int32_t firstColumn = 1;
    std::int32_t lastRow = 0;
    std::int32_t lastColumn = 0;

    bool empty() const { return lastRow < firstRow || lastColumn < firstColumn; }
    bool contains(std::int32_t row, std::int32_t column) const
    {
        return row >= firstRow && row <= lastRow && column >= firstColumn && column <= lastColumn;
    }
    friend bool operator==(const CellRect&, const CellRect&) = default;
};

// "A", "Z", "AA", … for 1, 26, 27, …
std::string columnName(std::int32_t column);
// "B3" for (3, 2).
std::string cellName(std::int32_t row, std::int32_t column);
// Reads "B3" or "$B$3"; nullopt when it is not a reference inside the sheet's limits.
std::optional<CellPosition> parseCellName(std::string_view text);
// Reads "B2:D10", "$B$2:$D$10" or a single cell "B2"; corners in any order.
std::optional<CellRect> parseRangeName(std::string_view text);

} // namespace xlsx

/*
 * Gives Worksheet a default forEachCell that visits every cell of a rectangle in turn.
 */
#include "processing/SpreadsheetHost.h"

namespace quill::host {

void Worksheet::forEachCell(std::int64_t firstRow, std::int64_t firstColumn, std::int64_t lastRow,
                            std::int64_t lastColumn,
                            const std::function<void(std::int64_t, std::int64_t)>& visit) const
{
    // Bounds are inclusive, with rows outer and columns inner. For example, (1,1) to (2,2) visits
    // (1,1), (1,2), (2,1), (2,2), and a first bound past the last visits nothing.
    for (std::int64_t row = firstRow; row <= lastRow; ++row)
        for (std::int64_t column = firstColumn; column <= lastColumn; ++column)
            visit(row, column);
}

} // namespace quill::host

#pragma once

#include "host/libreoffice/SheetCells.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quill::host {

// What a typed text puts into a cell.
struct CellEntry {
    enum class Kind { Number, Text, Empty };
    Kind kind = Kind::Empty;
    double number = 0;
    std::string text;
};

// The cell values set on one sheet and not yet sent to the office. They go
// out in few calls: as blocks in which every cell is written.
class PendingWrites {
public:
    struct Block {
        CellBlock cells;
        std::vector<CellEntry> entries; // row-major
        bool alone = false; // a cell that must be written on its own
    };

    void set(std::int32_t row, std::int32_t column, CellEntry entry);
    bool contains(std::int32_t row, std::int32_t column) const;
    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    // Runs of neighbouring cells of a row, stacked where consecutive rows have
    // the same run; a cell for which `alone` is true is a block of its own.
    std::vector<Block> blocks(const std::function<bool(std::int32_t row, std::int32_t column)>& alone) const;
    // The written cells, row-major.
    std::vector<std::pair<std::int32_t, std::int32_t>> cells() const;
    void clear() { m_entries.clear(); }

private:
    std::map<std::pair<std::int32_t, std::int32_t>, CellEntry> m_entries;
};

} // namespace quill::host

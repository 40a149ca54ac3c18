/*
 * Keeps the values set but not yet sent in a map keyed by (row, column), so they are visited row
 * by row and, within a row, by column, and a second value set on a cell replaces the first.
 * blocks() cuts each row into runs of neighbouring columns and stacks a run onto the block of the
 * row directly above when that block has exactly the same column span. For example, cells (1,1),
 * (1,2), (2,1) and (2,2) give one block from (1,1) to (2,2) with four entries, while adding (2,3)
 * gives two blocks: (1,1)–(1,2) and (2,1)–(2,3).
 */
#include "host/libreoffice/PendingWrites.h"

namespace quill::host {

void PendingWrites::set(std::int32_t row, std::int32_t column, CellEntry entry)
{
    // Overwrites any earlier entry for the same cell, so only the last value set is sent.
    m_entries[{row, column}] = std::move(entry);
}

bool PendingWrites::contains(std::int32_t row, std::int32_t column) const
{
    return m_entries.count({row, column}) != 0;
}

std::vector<std::pair<std::int32_t, std::int32_t>> PendingWrites::cells() const
{
    std::vector<std::pair<std::int32_t, std::int32_t>> cells;
    cells.reserve(m_entries.size());
    for (const auto& [at, entry] : m_entries)
        cells.push_back(at);
    return cells;
}

std::vector<PendingWrites::Block> PendingWrites::blocks(
    const std::function<bool(std::int32_t row, std::int32_t column)>& alone) const
{
    std::vector<Block> done;
    // Blocks still growing downwards, by their column span.
    std::map<std::pair<std::int32_t, std::int32_t>, Block> open;
    std::int32_t openRow = 0;
    const auto closeAll = [&] {
        for (auto& [span, block] : open)
            done.push_back(std::move(block));
        open.clear();
    };
    auto it = m_entries.begin();
    while (it != m_entries.end()) {
        const std::int32_t row = it->first.first;
        // A row that does not follow the last one directly ends every block still open, since
        // blocks must have no gap.
        if (row != openRow + 1)
            closeAll();
        std::map<std::pair<std::int32_t, std::int32_t>, Block> next;
        while (it != m_entries.end() && it->first.first == row) {
            const std::int32_t column = it->first.second;
            // A cell that `alone` picks goes straight into the result as a one-cell block and also
            // splits the run around it. The result is therefore in the order blocks close, not in
            // sheet order.
            if (alone && alone(row, column)) {
                done.push_back({{row, column, row, column}, {it->second}, true});
                ++it;
                continue;
            }
            // A run of neighbouring columns in this row.
            std::vector<CellEntry> run{it->second};
            std::int32_t last = column;
            for (++it; it != m_entries.end() && it->first.first == row && it->first.second == last + 1
                 && !(alone && alone(row, last + 1));
                 ++it) {
                run.push_back(it->second);
                ++last;
            }
            const auto span = std::make_pair(column, last);
            auto above = open.find(span);
            // Only a block above with the very same span is continued; a wider or narrower run
            // starts a new block.
            Block block = above != open.end() ? std::move(above->second) : Block{{row, column, row, last}, {}, false};
            if (above != open.end())
                open.erase(above);
            block.cells.lastRow = row;
            // Appending each row's run after the rows above keeps the entries row-major for the
            // block's constant width.
            block.entries.insert(block.entries.end(), run.begin(), run.end());
            next.emplace(span, std::move(block));
        }
        // Whatever is still in `open` had no matching run in this row, so it can grow no further.
        closeAll(); // runs of the row above that this row did not continue
        open = std::move(next);
        openRow = row;
    }
    closeAll();
    return done;
}

} // namespace quill::host

#include "xlsx/internal/WorkbookContext.h"
#include "xlsx/internal/WorksheetImpl.h"
#include "xlsx/package/ThreadPool.h"

#include <algorithm>

namespace xlsx {

namespace {

// Below this many cells per part, handing them out costs more than it saves. A batch
// is cut into parts of about this size rather than a few per thread: the last part,
// which one thread reads while the others wait, is then short (a tenth of a
// millisecond; a few per thread left a core idle an eighth of a large sheet's walk).
constexpr std::size_t kCellsPerPart = 512;

} // namespace

void WorksheetImpl::readShown(std::span<const CellPosition> cells,
                              const std::function<void(std::size_t, numfmt::ShownValue&, std::exception_ptr)>& use,
                              std::span<CellNote> notes, const std::function<void()>& meanwhile) const
{
    // Everything the readers share is looked up here, on this thread; from
    // then on they only read it, each with its own parse buffers.
    ensureLoaded();
    m_context.prepareStyleFormats();
    ThreadPool& pool = ThreadPool::shared();
    const std::size_t parts = std::max<std::size_t>(cells.size() / kCellsPerPart, 1);
    const bool noting = notes.size() == cells.size();
    const auto readPart = [&](std::size_t part) {
        CellCursor cursor(m_what);
        const std::size_t end = cells.size() * (part + 1) / parts;
        for (std::size_t i = cells.size() * part / parts; i < end; ++i) {
            numfmt::ShownValue shown;
            std::exception_ptr failure;
            const CellPosition& cell = cells[i];
            if (noting)
                notes[i] = CellNote{cell.row, cell.column};
            try {
                if (cell.row >= 1 && cell.row <= kMaxRows && cell.column >= 1 && cell.column <= kMaxColumns) {
                    shown = cellShown(cursor, cell.row, cell.column);
                    const long slot = noting ? findSlot(cursor, cell.row, cell.column) : -1;
                    if (slot >= 0 && cursor.offset == m_slots[static_cast<std::size_t>(slot)].offset)
                        noteCell(notes[i], slot, cursor.cell);
                }
            } catch (...) {
                failure = std::current_exception();
            }
            use(i, shown, failure);
        }
    };
    if (parts == 1 && !meanwhile)
        readPart(0);
    else
        pool.forEach(parts, readPart, meanwhile);
}

void WorksheetImpl::prepareReadAhead()
{
    ensureLoaded();
    m_context.prepareStyleFormats();
    // Made now rather than at the first edit, which would move it while readers look into it.
    if (m_editOf.empty())
        m_editOf.assign(m_slots.size(), kNoEdit);
}

} // namespace xlsx

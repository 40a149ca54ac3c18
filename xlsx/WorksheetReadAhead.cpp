#include "xlsx/internal/WorkbookContext.h"
#include "xlsx/internal/WorksheetImpl.h"
#include "xlsx/package/ThreadPool.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace xlsx {

namespace {

// Below this many cells per part, handing them out costs more than it saves. A batch
// is cut into parts of about this size rather than a few per thread: the last part,
// which one thread reads while the others wait, is then short (a tenth of a
// millisecond; a few per thread left a core idle an eighth of a large sheet's walk).
constexpr std::size_t kCellsPerPart = 512;
// The cells an update walk reads and decides while it sets the batch before: enough that
// handing them to the threads costs little, few enough that what they keep stays small.
constexpr std::size_t kCellsPerBatch = 16384;
constexpr std::uint32_t kNone = 0xffffffffu;

} // namespace

struct WorksheetImpl::UpdateBatch {
    struct Cell {
        Edit edit;
        bool updated = false;
        bool changed = false;
        bool formula = false;
        std::uint32_t text = kNone; // a Text edit's text, among its stretch's texts
        std::uint32_t shown = kNone; // the texts shown and typed, when kept
        std::uint32_t master = kNone; // the shared range it heads, among its stretch's masters
    };
    std::vector<std::uint32_t> slots; // of the cells, in the walk's order
    std::vector<Cell> cells;
    // Of each stretch: where it stopped (its end, or its failing cell), what the failing cell threw.
    std::vector<std::size_t> reached;
    std::vector<std::exception_ptr> failures;
    std::vector<std::vector<std::string>> texts;
    std::vector<std::vector<SharedMaster>> masters;

    std::size_t stretchCount() const { return reached.size(); }
    std::size_t stretchBegin(std::size_t stretch) const { return slots.size() * stretch / stretchCount(); }

    void start()
    {
        const std::size_t stretches = std::max<std::size_t>((slots.size() + kCellsPerPart - 1) / kCellsPerPart, 1);
        cells.resize(slots.size());
        reached.assign(stretches, 0);
        failures.assign(stretches, nullptr);
        texts.resize(stretches);
        masters.resize(stretches);
    }
};

// The cells set since the last report, reported in runs as long as the reports ask.
struct WorksheetImpl::UpdateRun {
    const Worksheet::UpdateReporter& report;
    Worksheet::UpdateReport cells;
    std::uint64_t length = 1;

    void flush()
    {
        if (cells.visited == 0)
            return;
        length = std::max<std::uint64_t>(report(cells), 1);
        cells = Worksheet::UpdateReport{};
    }
};

void WorksheetImpl::readShown(std::span<const CellPosition> cells,
                              const std::function<void(std::size_t, numfmt::ShownValue&, std::exception_ptr)>& use,
                              const std::function<void()>& meanwhile) const
{
    // Everything the readers share is looked up here, on this thread; from
    // then on they only read it, each with its own parse buffers.
    ensureLoaded();
    m_context.prepareStyleFormats();
    ThreadPool& pool = ThreadPool::shared();
    const std::size_t parts = std::max<std::size_t>(cells.size() / kCellsPerPart, 1);
    const auto readPart = [&](std::size_t part) {
        CellCursor cursor(m_what);
        const std::size_t end = cells.size() * (part + 1) / parts;
        for (std::size_t i = cells.size() * part / parts; i < end; ++i) {
            numfmt::ShownValue shown;
            std::exception_ptr failure;
            const CellPosition& cell = cells[i];
            try {
                if (cell.row >= 1 && cell.row <= kMaxRows && cell.column >= 1 && cell.column <= kMaxColumns)
                    shown = cellShown(cursor, cell.row, cell.column);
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

bool WorksheetImpl::updateCells(const CellRect& rect, const Worksheet::UpdateRule& rule,
                                const Worksheet::UpdateReporter& report, const Worksheet::UpdateOptions& options)
{
    ensureLoaded();
    // The readers look at no edit: there is none to see while they read, and the cells set
    // meanwhile are those read before.
    if (!m_edits.empty() || !m_added.empty())
        return false;
    if (rect.empty())
        return true;
    ++m_walking;
    struct Walking {
        int& count;
        ~Walking() { --count; }
    } walking{m_walking};
    prepareReadAhead();
    ThreadPool& pool = ThreadPool::shared();
    const std::uint64_t last = key(rect.lastRow, rect.lastColumn);
    std::size_t next = static_cast<std::size_t>(slotAtOrAfter(key(rect.firstRow, rect.firstColumn)) - m_slots.begin());
    std::array<UpdateBatch, 2> batches;
    std::size_t reading = 0;
    bool toSet = false;
    UpdateRun run{report, {}, 1};
    for (;;) {
        UpdateBatch& batch = batches[reading];
        batch.slots.clear();
        for (; next < m_slots.size() && batch.slots.size() < kCellsPerBatch; ++next) {
            const CellSlot& slot = m_slots[next];
            if (key(slot.row, slot.column) > last) {
                next = m_slots.size();
                break;
            }
            if (slot.column >= rect.firstColumn && slot.column <= rect.lastColumn)
                batch.slots.push_back(static_cast<std::uint32_t>(next));
        }
        if (batch.slots.empty())
            break;
        batch.start();
        const auto read = [&](std::size_t stretch) { updateStretch(batch, stretch, rule, options); };
        if (toSet)
            pool.forEach(batch.stretchCount(), read, [&] { takeUpdates(batches[reading ^ 1], run); });
        else
            pool.forEach(batch.stretchCount(), read);
        toSet = true;
        reading ^= 1;
    }
    if (toSet)
        takeUpdates(batches[reading ^ 1], run);
    run.flush();
    return true;
}

void WorksheetImpl::updateStretch(UpdateBatch& batch, std::size_t stretch, const Worksheet::UpdateRule& rule,
                                  const Worksheet::UpdateOptions& options) const
{
    std::vector<std::string>& texts = batch.texts[stretch];
    std::vector<SharedMaster>& masters = batch.masters[stretch];
    texts.clear();
    masters.clear();
    const std::size_t end = batch.stretchBegin(stretch + 1);
    batch.reached[stretch] = end;
    CellCursor cursor(m_what);
    std::string typed;
    bool changed = false;
    for (std::size_t i = batch.stretchBegin(stretch); i < end; ++i) {
        UpdateBatch::Cell& out = batch.cells[i];
        out = UpdateBatch::Cell{};
        const CellSlot& slot = m_slots[batch.slots[i]];
        const auto row = static_cast<std::int32_t>(slot.row);
        const std::int32_t column = slot.column;
        try {
            const ParsedCell& cell = parseCell(cursor, slot.offset);
            if (options.ruleLeavesDatesAndOwnDigits && cell.number && leftUnshown(cell))
                continue;
            numfmt::ShownValue shown = showValue(cell, row, column);
            typed.clear();
            if (!rule(shown, typed, changed))
                continue;
            // What setCellValue does with the cell, but for recording the edit.
            checkWritableParsed(row, column, &cell);
            out.edit = typedEdit(typed, cell.style);
            out.edit.keepsCell = keepsStoredCell(out.edit, &cell, typed);
            if (out.edit.kind == EditKind::Number && cell.plainTag && cell.startTagEnd - cell.begin <= 0xffff)
                out.edit.keptTag = static_cast<std::uint16_t>(cell.startTagEnd - cell.begin);
            out.updated = true;
            out.changed = changed;
            out.formula = cell.hasFormula;
            if (!out.edit.keepsCell) {
                if (std::optional<SharedMaster> master = headedSharedRange(row, column, cell)) {
                    out.master = static_cast<std::uint32_t>(masters.size());
                    masters.push_back(std::move(*master));
                }
            }
            if (options.keepTexts) {
                out.shown = static_cast<std::uint32_t>(texts.size());
                texts.push_back(std::move(shown.text));
                texts.push_back(typed);
            }
            if (out.edit.kind == EditKind::Text) {
                out.text = static_cast<std::uint32_t>(texts.size());
                texts.push_back(typed);
            }
        } catch (...) {
            batch.failures[stretch] = std::current_exception();
            batch.reached[stretch] = i;
            return;
        }
    }
}

bool WorksheetImpl::leftUnshown(const ParsedCell& cell) const
{
    try {
        const numfmt::NumberFormat& format = m_context.styleFormat(cell.style);
        if (!format.mayShowDatesOrOwnDigits())
            return false;
        const numfmt::DisplayMeaning meaning = format.meaningFor(*cell.number);
        return meaning.dateTime || meaning.literalDigits;
    } catch (const numfmt::FormatError&) {
        return false; // showing the cell says what is wrong with its format
    }
}

void WorksheetImpl::takeUpdates(UpdateBatch& batch, UpdateRun& run)
{
    for (std::size_t stretch = 0; stretch < batch.stretchCount(); ++stretch) {
        std::vector<std::string>& texts = batch.texts[stretch];
        const std::size_t reached = batch.reached[stretch];
        for (std::size_t i = batch.stretchBegin(stretch); i < reached; ++i) {
            UpdateBatch::Cell& cell = batch.cells[i];
            const CellSlot& slot = m_slots[batch.slots[i]];
            if (cell.shown != kNone)
                run.flush(); // a cell's texts go in a run of its own
            Worksheet::UpdateReport& seen = run.cells;
            seen.row = static_cast<std::int32_t>(slot.row);
            seen.column = slot.column;
            ++seen.visited;
            if (cell.updated) {
                Edit edit = cell.edit;
                if (edit.kind == EditKind::Text) {
                    edit.text = static_cast<std::uint32_t>(m_editTexts.size());
                    m_editTexts.push_back(std::move(texts[cell.text]));
                }
                editSlot(batch.slots[i], edit, cell.formula,
                         cell.master == kNone ? nullptr : &batch.masters[stretch][cell.master]);
                ++seen.updated;
                seen.changed += cell.changed ? 1 : 0;
                if (cell.shown != kNone) {
                    seen.shown = texts[cell.shown];
                    seen.typed = texts[cell.shown + 1];
                }
            }
            if (seen.visited >= run.length || cell.shown != kNone)
                run.flush();
        }
        if (batch.failures[stretch]) {
            run.flush();
            const CellSlot& slot = m_slots[batch.slots[reached]];
            Worksheet::UpdateReport& failed = run.cells;
            failed.row = static_cast<std::int32_t>(slot.row);
            failed.column = slot.column;
            failed.failed = true;
            run.report(failed);
            std::rethrow_exception(batch.failures[stretch]);
        }
    }
}

} // namespace xlsx

#include "xlsx/internal/AsciiText.h"
#include "xlsx/internal/WorkbookContext.h"
#include "xlsx/internal/WorksheetImpl.h"
#include "xlsx/package/WorkbookError.h"

#include <algorithm>
#include <limits>

namespace xlsx {

namespace {

std::int64_t readUnsigned(std::string_view text)
{
    if (text.empty() || text.size() > 10)
        return -1;
    std::int64_t value = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9')
            return -1;
        value = value * 10 + (ch - '0');
    }
    return value;
}

} // namespace

WorksheetImpl::WorksheetImpl(WorkbookContext& context, std::string name, std::string partName, bool hidden,
                             Loader loader)
    : m_context(context)
    , m_name(std::move(name))
    , m_partName(std::move(partName))
    , m_hidden(hidden)
    , m_loader(std::move(loader))
    , m_what("Cannot read " + context.path + ", sheet '" + m_name + "'")
{
}

std::string WorksheetImpl::where(std::int32_t row, std::int32_t column) const
{
    return m_context.path + ", sheet '" + m_name + "', cell " + cellName(row, column);
}

void WorksheetImpl::ensureLoaded() const
{
    auto* self = const_cast<WorksheetImpl*>(this);
    if (m_loaded) {
        if (m_indexStale) {
            self->m_indexStale = false;
            self->buildIndex();
        }
        return;
    }
    self->m_xml = m_loader();
    if (m_xml.size() >= std::numeric_limits<std::uint32_t>::max())
        throw WorkbookError(partWhat() + ": the sheet is too large");
    self->buildIndex();
    self->m_loaded = true;
}

void WorksheetImpl::buildIndex()
{
    m_cellOffset = static_cast<std::size_t>(-1);
    m_slots.clear();
    m_arrays.clear();
    m_dataTables.clear();
    m_protected = false;
    m_unordered = false;
    m_minColumn = std::numeric_limits<std::int32_t>::max();
    m_maxColumn = 0;
    bool sawSheetData = false;
    bool sawRoot = false;

    SheetScanner scanner(m_xml.view(), partWhat());
    std::int64_t currentRow = 0;
    std::int64_t lastColumn = 0;
    std::uint64_t lastKey = 0;
    bool inSheetData = false;
    bool inRow = false;
    for (;;) {
        const auto event = scanner.next();
        if (event == SheetScanner::Event::End)
            break;
        if (event == SheetScanner::Event::EndTag) {
            if (scanner.depth() == 2 && inSheetData) {
                inSheetData = false;
                m_sheetDataEnd = scanner.tokenBegin();
            } else if (scanner.depth() == 3) {
                inRow = false;
            }
            continue;
        }
        if (event != SheetScanner::Event::StartTag && event != SheetScanner::Event::EmptyTag)
            continue;
        const bool empty = event == SheetScanner::Event::EmptyTag;
        const std::size_t depth = empty ? scanner.depth() + 1 : scanner.depth();
        const std::string_view name = scanner.localName();
        if (depth == 1) {
            if (name != "worksheet")
                scanner.fail("the part is not a worksheet");
            sawRoot = true;
            continue;
        }
        if (depth == 2) {
            if (name == "sheetData" && !sawSheetData) {
                sawSheetData = true;
                m_sheetDataPrefix = std::string(scanner.prefix());
                m_sheetDataBegin = scanner.tokenBegin();
                m_sheetDataContent = scanner.position();
                m_sheetDataEmpty = empty;
                m_sheetDataEnd = scanner.position();
                inSheetData = !empty;
                continue;
            }
            if (name == "sheetProtection")
                m_protected = isXmlTrue(scanner.attribute("sheet"));
            if (!empty)
                scanner.skipElement();
            continue;
        }
        if (depth == 3 && inSheetData) {
            if (name != "row") {
                if (!empty)
                    scanner.skipElement();
                continue;
            }
            const std::string_view r = scanner.attribute("r");
            const std::int64_t rowNumber = r.empty() ? currentRow + 1 : readUnsigned(r);
            if (rowNumber < 1 || rowNumber > kMaxRows)
                scanner.fail("a row number outside the sheet's limits (" + std::string(r) + ")");
            currentRow = rowNumber;
            lastColumn = 0;
            inRow = !empty;
            continue;
        }
        if (depth == 4 && inRow) {
            if (name != "c") {
                if (!empty)
                    scanner.skipElement();
                continue;
            }
            const std::size_t offset = scanner.tokenBegin();
            std::int64_t row = currentRow;
            std::int64_t column = lastColumn + 1;
            const std::string_view r = scanner.attribute("r");
            if (!r.empty()) {
                std::string decoded;
                appendDecodedXml(decoded, r, partWhat(), true);
                const auto position = parseCellName(decoded);
                if (!position)
                    scanner.fail("a cell reference outside the sheet's limits or unreadable (" + decoded + ")");
                if (position->row != currentRow)
                    scanner.fail("cell " + decoded + " placed in row " + std::to_string(currentRow));
                column = position->column;
            }
            if (column > kMaxColumns)
                scanner.fail("a cell beyond the last column of the sheet");
            lastColumn = column;
            const std::uint64_t k = key(row, column);
            if (!m_slots.empty() && k <= lastKey)
                m_unordered = true;
            lastKey = k;
            m_slots.push_back(CellSlot{static_cast<std::uint32_t>(row), static_cast<std::uint16_t>(column), 0,
                                       static_cast<std::uint32_t>(offset)});
            m_minColumn = std::min<std::int32_t>(m_minColumn, static_cast<std::int32_t>(column));
            m_maxColumn = std::max<std::int32_t>(m_maxColumn, static_cast<std::int32_t>(column));
            if (empty)
                continue;
            // Only a formula child matters here: array formulas and data tables lock their range.
            const std::size_t cellDepth = scanner.depth();
            for (;;) {
                const auto inner = scanner.next();
                if (inner == SheetScanner::Event::EndTag && scanner.depth() == cellDepth)
                    break;
                if (inner == SheetScanner::Event::End)
                    scanner.fail("unexpected end of the document");
                if ((inner == SheetScanner::Event::StartTag || inner == SheetScanner::Event::EmptyTag)
                    && scanner.localName() == "f") {
                    const std::string_view type = scanner.attribute("t");
                    if (type == "array" || type == "dataTable") {
                        const auto ref = parseRangeName(scanner.attribute("ref"));
                        if (ref && (ref->lastRow > ref->firstRow || ref->lastColumn > ref->firstColumn))
                            (type == "array" ? m_arrays : m_dataTables).push_back(*ref);
                    }
                }
                if (inner == SheetScanner::Event::StartTag)
                    scanner.skipElement();
            }
            continue;
        }
        if (!empty)
            scanner.skipElement();
    }
    if (!sawRoot)
        throw WorkbookError(partWhat() + ": the part is empty or not a worksheet");
    m_hasSheetData = sawSheetData;
    if (m_unordered) {
        std::stable_sort(m_slots.begin(), m_slots.end(), [](const CellSlot& a, const CellSlot& b) {
            return key(a.row, a.column) < key(b.row, b.column);
        });
        for (std::size_t i = 1; i < m_slots.size(); ++i)
            if (m_slots[i].row == m_slots[i - 1].row && m_slots[i].column == m_slots[i - 1].column)
                throw WorkbookError(partWhat() + ": cell "
                                    + cellName(static_cast<std::int32_t>(m_slots[i].row), m_slots[i].column)
                                    + " appears twice");
    }
    m_slots.shrink_to_fit();
}

long WorksheetImpl::findSlot(std::int32_t row, std::int32_t column) const
{
    const std::uint64_t k = key(row, column);
    // Walks ask for the cell after the last one found: try it before searching.
    for (std::size_t i = m_slotHint; i < m_slotHint + 2 && i < m_slots.size(); ++i)
        if (key(m_slots[i].row, m_slots[i].column) == k) {
            m_slotHint = i;
            return static_cast<long>(i);
        }
    const auto it = std::lower_bound(m_slots.begin(), m_slots.end(), k, [](const CellSlot& slot, std::uint64_t value) {
        return key(slot.row, slot.column) < value;
    });
    if (it == m_slots.end() || it->row != static_cast<std::uint32_t>(row) || it->column != column)
        return -1;
    m_slotHint = static_cast<std::size_t>(it - m_slots.begin());
    return static_cast<long>(m_slotHint);
}

std::optional<CellRect> WorksheetImpl::usedRange() const
{
    ensureLoaded();
    std::optional<CellRect> range;
    if (!m_slots.empty())
        range = CellRect{static_cast<std::int32_t>(m_slots.front().row), m_minColumn,
                         static_cast<std::int32_t>(m_slots.back().row), m_maxColumn};
    for (const auto& [k, edit] : m_added) {
        const auto row = static_cast<std::int32_t>(k >> 16);
        const auto column = static_cast<std::int32_t>(k & 0xffff);
        if (!range) {
            range = CellRect{row, column, row, column};
            continue;
        }
        range->firstRow = std::min(range->firstRow, row);
        range->lastRow = std::max(range->lastRow, row);
        range->firstColumn = std::min(range->firstColumn, column);
        range->lastColumn = std::max(range->lastColumn, column);
    }
    return range;
}

bool WorksheetImpl::hasCell(std::int32_t row, std::int32_t column) const
{
    ensureLoaded();
    return findSlot(row, column) >= 0 || m_added.count(key(row, column)) > 0;
}

void WorksheetImpl::forEachCell(const CellRect& rect,
                                const std::function<void(std::int32_t, std::int32_t)>& visit) const
{
    ensureLoaded();
    if (rect.empty())
        return;
    // Walk by position so that cells set (or added) by visit never disturb the walk.
    std::uint64_t cursor = key(rect.firstRow, rect.firstColumn);
    const std::uint64_t last = key(rect.lastRow, rect.lastColumn);
    std::size_t hint = 0;
    const auto slotKey = [this](std::size_t i) { return key(m_slots[i].row, m_slots[i].column); };
    while (cursor <= last) {
        std::uint64_t next = std::numeric_limits<std::uint64_t>::max();
        // The next slot is usually the one after the last visited: try it before searching.
        std::size_t index = hint;
        if (!(index < m_slots.size() && slotKey(index) >= cursor && (index == 0 || slotKey(index - 1) < cursor))) {
            index = static_cast<std::size_t>(std::lower_bound(m_slots.begin(), m_slots.end(), cursor,
                                                              [](const CellSlot& slot, std::uint64_t value) {
                                                                  return key(slot.row, slot.column) < value;
                                                              })
                                             - m_slots.begin());
        }
        if (index < m_slots.size())
            next = slotKey(index);
        hint = index + 1;
        if (!m_added.empty()) {
            const auto added = m_added.lower_bound(cursor);
            if (added != m_added.end())
                next = std::min(next, added->first);
        }
        if (next > last)
            return;
        const auto row = static_cast<std::int32_t>(next >> 16);
        const auto column = static_cast<std::int32_t>(next & 0xffff);
        if (column < rect.firstColumn) {
            cursor = key(row, rect.firstColumn);
            continue;
        }
        if (column > rect.lastColumn) {
            cursor = key(row + 1, rect.firstColumn);
            continue;
        }
        visit(row, column);
        cursor = next + 1;
    }
}

} // namespace xlsx

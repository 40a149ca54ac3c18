#include "xlsx/internal/AsciiText.h"
#include "xlsx/internal/WorkbookContext.h"
#include "xlsx/internal/WorksheetImpl.h"
#include "xlsx/package/ThreadPool.h"
#include "xlsx/package/WorkbookError.h"
#include "xlsx/package/ZipArchive.h"

#include <algorithm>
#include <exception>
#include <future>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace xlsx {

namespace {

// A stretch of the cell table that begins with a row without a number cannot
// be indexed on its own.
struct NoRowNumber : std::exception { };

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
    // The XML may be read on a thread of its own while the hook sets other sheets aside.
    std::future<ByteBuffer> reading;
    std::once_flag started;
    if (m_beforeLoad) {
        m_beforeLoad(*this, [&] {
            if (m_parked)
                return;
            std::call_once(started, [&] {
                try {
                    reading = std::async(std::launch::async, m_loader);
                } catch (const std::system_error&) {
                    // No thread to spare: the XML is read once the hook is done.
                }
            });
        });
    }
    if (reading.valid()) {
        self->m_xml = reading.get();
    } else if (m_parked) {
        try {
            self->m_xml = inflateRawBuffer(m_deflated.data.view(), m_deflatedFrom);
        } catch (const std::runtime_error&) {
            throw WorkbookError(partWhat() + ": the sheet set aside cannot be read back (an internal fault)");
        }
        self->m_parked = false;
        self->m_deflated = DeflatedPart();
    } else {
        self->m_xml = m_loader();
    }
    if (m_xml.size() >= std::numeric_limits<std::uint32_t>::max())
        throw WorkbookError(partWhat() + ": the sheet is too large");
    self->buildIndex();
    self->m_loaded = true;
}

// Where the index walk stands in the sheet XML.
struct WorksheetImpl::IndexCursor {
    bool sawRoot = false;
    bool sawSheetData = false;
    bool inSheetData = false;
    bool inRow = false;
    std::int64_t currentRow = 0;
    std::int64_t lastColumn = 0;
    std::uint64_t lastKey = 0;
    std::size_t sheetDataEnd = 0;
    bool protectedSheet = false;
};

// What indexing a stretch of the sheet finds.
struct WorksheetImpl::IndexPart {
    std::vector<CellSlot> slots;
    std::vector<CellRect> arrays;
    std::vector<CellRect> dataTables;
    bool unordered = false;
    std::int32_t minColumn = std::numeric_limits<std::int32_t>::max();
    std::int32_t maxColumn = 0;
};

void WorksheetImpl::buildIndex()
{
    resetIndex();
    SheetScanner scanner(m_xml.view(), partWhat());
    IndexCursor cursor;
    IndexPart part;
    // Up to the cell table on this thread; the table itself, when large, in
    // stretches on the pool.
    indexEvents(scanner, cursor, part, kToTheCellTable);
    if (cursor.inSheetData && indexTableInParts(scanner, cursor))
        return;
    indexEvents(scanner, cursor, part, kToTheEnd);
    takeIndexPart(std::move(part));
    finishIndex(cursor);
}

bool WorksheetImpl::indexEvents(SheetScanner& scanner, IndexCursor& cursor, IndexPart& part, std::size_t stopAt)
{
    for (;;) {
        const auto event = scanner.next();
        if (event == SheetScanner::Event::End)
            return false;
        if (scanner.tokenBegin() >= stopAt) {
            // Where the next stretch began: a row's tag in the cell table, or it began
            // inside something else (a comment, a text) and none of this counts.
            return scanner.tokenBegin() == stopAt
                && (event == SheetScanner::Event::StartTag || event == SheetScanner::Event::EmptyTag)
                && scanner.localName() == "row" && cursor.inSheetData && !cursor.inRow
                && scanner.depth() == (event == SheetScanner::Event::StartTag ? 3u : 2u);
        }
        if (event == SheetScanner::Event::EndTag) {
            if (scanner.depth() == 2 && cursor.inSheetData) {
                cursor.inSheetData = false;
                cursor.sheetDataEnd = scanner.tokenBegin();
            } else if (scanner.depth() == 3) {
                cursor.inRow = false;
            }
            continue;
        }
        if (event != SheetScanner::Event::StartTag && event != SheetScanner::Event::EmptyTag)
            continue;
        const bool empty = event == SheetScanner::Event::EmptyTag;
        const std::size_t depth = empty ? scanner.depth() + 1 : scanner.depth();
        if (depth == 1) {
            if (scanner.localName() != "worksheet")
                scanner.fail("the part is not a worksheet");
            cursor.sawRoot = true;
        } else if (depth == 2) {
            indexSheetChild(scanner, empty, cursor);
            if (stopAt == kToTheCellTable && cursor.inSheetData)
                return true;
        } else if (depth == 3 && cursor.inSheetData) {
            indexRow(scanner, empty, cursor);
        } else if (depth == 4 && cursor.inRow) {
            indexCell(scanner, empty, cursor, part);
        } else if (!empty) {
            scanner.skipElement();
        }
    }
}

// The cell table cut into stretches at row tags, each indexed on the pool from
// there as if the walk had come to it. A stretch that does not end exactly where
// the next one began (the cut fell inside a comment or a text, or a row there has
// no number) makes the whole sheet be indexed in one go instead, and so does any
// failure, so that what is found and what is reported are always the sequential
// walk's. Returns whether the index was built.
bool WorksheetImpl::indexTableInParts(const SheetScanner& atTable, const IndexCursor& cursor)
{
    const std::string_view xml = m_xml.view();
    const std::size_t begin = atTable.position();
    const std::size_t pieceSize = std::max<std::size_t>(m_context.indexPieceSize, 1);
    ThreadPool& pool = ThreadPool::shared();
    if (xml.size() - begin < 2 * pieceSize)
        return false;
    // Appended piece by piece: GCC 12 warns (falsely, -Wrestrict) about "<" + a temporary.
    std::string rowTag("<");
    if (!m_sheetDataPrefix.empty())
        rowTag.append(m_sheetDataPrefix).push_back(':');
    rowTag.append("row");
    std::vector<std::size_t> cuts{begin};
    for (std::size_t at = begin + pieceSize; at < xml.size(); at += pieceSize) {
        std::size_t found = std::max(at, cuts.back() + 1);
        for (;;) {
            found = xml.find(rowTag, found);
            if (found == std::string_view::npos || found + rowTag.size() >= xml.size())
                break;
            const char next = xml[found + rowTag.size()];
            if (next == ' ' || next == '\t' || next == '\n' || next == '\r' || next == '>' || next == '/')
                break;
            found += rowTag.size();
        }
        if (found == std::string_view::npos || found + rowTag.size() >= xml.size())
            break;
        cuts.push_back(found);
        at = found;
    }
    if (cuts.size() < 2)
        return false;
    cuts.push_back(std::string_view::npos);

    std::vector<IndexPart> parts(cuts.size() - 1);
    std::vector<char> joined(parts.size(), 0);
    IndexCursor last = cursor;
    try {
        pool.forEach(parts.size(), [&](std::size_t i) {
            SheetScanner scanner = atTable;
            scanner.seek(cuts[i]);
            // About a cell per 32 bytes: no regrowth for most sheets, and pages never
            // written cost nothing.
            const std::size_t end = std::min(cuts[i + 1], xml.size());
            // Built apart and moved in whole: neighbouring parts share cache lines,
            // and two cores updating them for every cell slowed the index by a third.
            IndexPart part;
            part.slots.reserve((end - cuts[i]) / 32 + 16);
            IndexCursor stretch = cursor;
            if (i > 0) {
                // A stretch begins with a row that says its number.
                stretch.currentRow = -1;
            }
            const bool last_ = i + 1 == parts.size();
            const bool stopped = indexEvents(scanner, stretch, part, cuts[i + 1]);
            parts[i] = std::move(part);
            joined[i] = last_ ? !stopped : stopped;
            if (last_)
                last = stretch;
        });
    } catch (const std::exception&) {
        return resetIndexAfterParts();
    }
    for (char ok : joined)
        if (!ok)
            return resetIndexAfterParts();
    std::size_t total = 0;
    for (const IndexPart& part : parts)
        total += part.slots.size();
    m_slots.reserve(total);
    for (IndexPart& part : parts)
        takeIndexPart(std::move(part));
    finishIndex(last);
    return true;
}

bool WorksheetImpl::resetIndexAfterParts()
{
    resetIndex();
    return false;
}

void WorksheetImpl::takeIndexPart(IndexPart&& part)
{
    if (!part.slots.empty()) {
        if (!m_slots.empty()
            && key(part.slots.front().row, part.slots.front().column) <= key(m_slots.back().row, m_slots.back().column))
            m_unordered = true;
        if (m_slots.empty() && m_slots.capacity() < part.slots.size()) {
            m_slots = std::move(part.slots);
        } else {
            m_slots.insert(m_slots.end(), part.slots.begin(), part.slots.end());
            std::vector<CellSlot>().swap(part.slots);
        }
    }
    m_unordered = m_unordered || part.unordered;
    m_arrays.insert(m_arrays.end(), part.arrays.begin(), part.arrays.end());
    m_dataTables.insert(m_dataTables.end(), part.dataTables.begin(), part.dataTables.end());
    m_minColumn = std::min(m_minColumn, part.minColumn);
    m_maxColumn = std::max(m_maxColumn, part.maxColumn);
}

void WorksheetImpl::resetIndex()
{
    m_cursor.offset = static_cast<std::size_t>(-1);
    m_slots.clear();
    m_arrays.clear();
    m_dataTables.clear();
    m_protected = false;
    m_unordered = false;
    m_minColumn = std::numeric_limits<std::int32_t>::max();
    m_maxColumn = 0;
}

// A child of the worksheet: the first sheetData holds the cells, sheetProtection
// says whether locked cells refuse changes; the rest is skipped.
void WorksheetImpl::indexSheetChild(SheetScanner& scanner, bool empty, IndexCursor& cursor)
{
    const std::string_view name = scanner.localName();
    if (name == "sheetData" && !cursor.sawSheetData) {
        cursor.sawSheetData = true;
        m_sheetDataPrefix = std::string(scanner.prefix());
        m_sheetDataBegin = scanner.tokenBegin();
        m_sheetDataContent = scanner.position();
        m_sheetDataEmpty = empty;
        cursor.sheetDataEnd = scanner.position();
        cursor.inSheetData = !empty;
        return;
    }
    if (name == "sheetProtection")
        cursor.protectedSheet = isXmlTrue(scanner.attribute("sheet"));
    if (!empty)
        scanner.skipElement();
}

// A row: numbered by its r, or the one after the row before.
void WorksheetImpl::indexRow(SheetScanner& scanner, bool empty, IndexCursor& cursor)
{
    if (scanner.localName() != "row") {
        if (!empty)
            scanner.skipElement();
        return;
    }
    const std::string_view r = scanner.attribute("r");
    if (r.empty() && cursor.currentRow < 0)
        throw NoRowNumber();
    const std::int64_t rowNumber = r.empty() ? cursor.currentRow + 1 : readUnsigned(r);
    if (rowNumber < 1 || rowNumber > kMaxRows)
        scanner.fail("a row number outside the sheet's limits (" + std::string(r) + ")");
    cursor.currentRow = rowNumber;
    cursor.lastColumn = 0;
    cursor.inRow = !empty;
}

// A cell: where it starts, by its r or as the one after the cell before.
void WorksheetImpl::indexCell(SheetScanner& scanner, bool empty, IndexCursor& cursor, IndexPart& part)
{
    if (scanner.localName() != "c") {
        if (!empty)
            scanner.skipElement();
        return;
    }
    const std::size_t offset = scanner.tokenBegin();
    const std::int64_t row = cursor.currentRow;
    const std::int64_t column = indexedColumn(scanner, cursor);
    cursor.lastColumn = column;
    const std::uint64_t k = key(row, column);
    if (!part.slots.empty() && k <= cursor.lastKey)
        part.unordered = true;
    cursor.lastKey = k;
    part.slots.push_back(CellSlot{static_cast<std::uint32_t>(row), static_cast<std::uint16_t>(column), 0,
                                  static_cast<std::uint32_t>(offset)});
    part.minColumn = std::min<std::int32_t>(part.minColumn, static_cast<std::int32_t>(column));
    part.maxColumn = std::max<std::int32_t>(part.maxColumn, static_cast<std::int32_t>(column));
    if (!empty)
        indexCellFormula(scanner, part);
}

std::int64_t WorksheetImpl::indexedColumn(const SheetScanner& scanner, const IndexCursor& cursor) const
{
    std::int64_t column = cursor.lastColumn + 1;
    const std::string_view r = scanner.attribute("r");
    if (!r.empty()) {
        // Nearly every reference is plain ("B12"). One that reads as a reference as it
        // stands holds nothing to decode (no '&', no blank); any other is read decoded.
        std::optional<CellPosition> position = parseCellName(r);
        std::string decoded;
        if (!position) {
            appendDecodedXml(decoded, r, partWhat(), true);
            position = parseCellName(decoded);
            if (!position)
                scanner.fail("a cell reference outside the sheet's limits or unreadable (" + decoded + ")");
        }
        if (position->row != cursor.currentRow)
            scanner.fail("cell " + (decoded.empty() ? std::string(r) : decoded) + " placed in row "
                         + std::to_string(cursor.currentRow));
        column = position->column;
    }
    if (column > kMaxColumns)
        scanner.fail("a cell beyond the last column of the sheet");
    return column;
}

// The children of a cell: only a formula matters here, as array formulas and
// data tables lock their range.
void WorksheetImpl::indexCellFormula(SheetScanner& scanner, IndexPart& part)
{
    std::string_view value;
    if (scanner.readPlainValue(value))
        return;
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
                    (type == "array" ? part.arrays : part.dataTables).push_back(*ref);
            }
        }
        if (inner == SheetScanner::Event::StartTag)
            scanner.skipElement();
    }
}

// Cells stored out of order are sorted, and a cell stored twice refused.
void WorksheetImpl::finishIndex(const IndexCursor& cursor)
{
    if (!cursor.sawRoot)
        throw WorkbookError(partWhat() + ": the part is empty or not a worksheet");
    m_hasSheetData = cursor.sawSheetData;
    m_sheetDataEnd = cursor.sheetDataEnd;
    m_protected = cursor.protectedSheet;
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

std::vector<WorksheetImpl::CellSlot>::const_iterator WorksheetImpl::slotAtOrAfter(std::uint64_t k) const
{
    return std::lower_bound(m_slots.begin(), m_slots.end(), k, [](const CellSlot& slot, std::uint64_t value) {
        return key(slot.row, slot.column) < value;
    });
}

long WorksheetImpl::findSlot(CellCursor& cursor, std::int32_t row, std::int32_t column) const
{
    const std::uint64_t k = key(row, column);
    // Walks ask for a cell a little after the last one found (the cells between
    // were not rounded): look a few slots ahead before searching the whole sheet.
    for (std::size_t i = cursor.slotHint; i < cursor.slotHint + 16 && i < m_slots.size(); ++i) {
        const std::uint64_t at = key(m_slots[i].row, m_slots[i].column);
        if (at == k) {
            cursor.slotHint = i;
            return static_cast<long>(i);
        }
        if (at > k)
            break;
    }
    const auto it = slotAtOrAfter(k);
    if (it == m_slots.end() || it->row != static_cast<std::uint32_t>(row) || it->column != column)
        return -1;
    cursor.slotHint = static_cast<std::size_t>(it - m_slots.begin());
    return static_cast<long>(cursor.slotHint);
}

std::optional<CellRect> WorksheetImpl::usedRange() const
{
    ensureLoaded();
    std::optional<CellRect> range;
    if (!m_slots.empty())
        range = CellRect{static_cast<std::int32_t>(m_slots.front().row), m_minColumn,
                         static_cast<std::int32_t>(m_slots.back().row), m_maxColumn};
    for (const auto& [k, edit] : m_added) {
        const std::int32_t row = rowOfKey(k);
        const std::int32_t column = columnOfKey(k);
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
    // Keeps the sheet loaded while its cells are walked, whatever the visits read.
    ++m_walking;
    struct Walking {
        int& count;
        ~Walking() { --count; }
    } walking{m_walking};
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
            index = static_cast<std::size_t>(slotAtOrAfter(cursor) - m_slots.begin());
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
        const std::int32_t row = rowOfKey(next);
        const std::int32_t column = columnOfKey(next);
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

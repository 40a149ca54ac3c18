#include "xlsx/internal/AsciiText.h"
#include "xlsx/internal/EscapedCharacters.h"
#include "xlsx/internal/FormulaShift.h"
#include "xlsx/internal/WorkbookContext.h"
#include "xlsx/internal/WorksheetImpl.h"
#include "xlsx/package/WorkbookError.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <mutex>
#include <new>
#include <utility>

namespace xlsx {

namespace {

std::string withColon(std::string_view prefix) { return prefix.empty() ? std::string() : std::string(prefix) + ":"; }

void appendNumber(std::string& out, double value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

bool needsPreserve(std::string_view text)
{
    return !text.empty() && (isXmlSpace(text.front()) || isXmlSpace(text.back()));
}

std::string rangeName(const CellRect& rect)
{
    if (rect.firstRow == rect.lastRow && rect.firstColumn == rect.lastColumn)
        return cellName(rect.firstRow, rect.firstColumn);
    return cellName(rect.firstRow, rect.firstColumn) + ":" + cellName(rect.lastRow, rect.lastColumn);
}

} // namespace

std::string WorksheetImpl::cellElement(std::string_view prefix, std::int32_t row, std::int32_t column,
                                       const Edit& edit) const
{
    std::string out;
    appendCellElement(out, nullptr, prefix, row, column, edit);
    return out;
}

void WorksheetImpl::appendCellElement(std::string& out, const std::vector<RawAttribute>* original,
                                      std::string_view prefix, std::int32_t row, std::int32_t column,
                                      const Edit& edit) const
{
    // Runs once per changed cell of a save: appended piece by piece, without temporaries.
    const auto tag = [&](std::string_view opening, std::string_view name) {
        out.append(opening);
        if (!prefix.empty())
            out.append(prefix).push_back(':');
        out.append(name);
    };
    tag("<", "c");
    if (original) {
        // Keep every attribute (reference, style, …) but the value's type and its metadata.
        for (const auto& attribute : *original) {
            if (attribute.name == "t" || attribute.name == "cm" || attribute.name == "vm")
                continue;
            out.push_back(' ');
            out.append(m_xml.view().substr(attribute.begin, attribute.end - attribute.begin));
        }
    } else {
        out.append(" r=\"").append(cellName(row, column)).push_back('"');
    }
    switch (edit.kind) {
    case EditKind::Clear:
        out.append("/>");
        return;
    case EditKind::Number:
        tag("><", "v>");
        appendNumber(out, edit.number);
        tag("</", "v>");
        break;
    case EditKind::Boolean:
        out.append(" t=\"b\"");
        tag("><", "v>");
        out.push_back(edit.number != 0 ? '1' : '0');
        tag("</", "v>");
        break;
    case EditKind::Text: {
        const std::string& text = m_editTexts[edit.text];
        out.append(" t=\"inlineStr\"");
        tag("><", "is>");
        tag("<", "t");
        out.append(needsPreserve(text) ? " xml:space=\"preserve\">" : ">");
        appendEscapedXml(out, escapeCharacters(text));
        tag("</", "t>");
        tag("</", "is>");
        break;
    }
    }
    tag("</", "c>");
}

void WorksheetImpl::addSharedMasterSplice(const SharedMaster& master, std::vector<Splice>& splices) const
{
    // The first remaining cell of the group becomes its master, holding the
    // formula as it reads from there; the group's range shrinks to what is left.
    std::optional<ParsedCell> heir;
    std::int32_t heirRow = 0, heirColumn = 0;
    CellRect remaining{std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max(), 0, 0};
    forEachCell(master.ref, [&](std::int32_t row, std::int32_t column) {
        const long slot = findSlot(row, column);
        if (slot < 0 || (!m_editOf.empty() && m_editOf[static_cast<std::size_t>(slot)] != kNoEdit))
            return;
        const ParsedCell& cell = parseCell(m_slots[static_cast<std::size_t>(slot)].offset);
        if (!cell.hasFormula || cell.formulaType != "shared" || cell.formulaSi != master.si)
            return;
        remaining.firstRow = std::min(remaining.firstRow, row);
        remaining.lastRow = std::max(remaining.lastRow, row);
        remaining.firstColumn = std::min(remaining.firstColumn, column);
        remaining.lastColumn = std::max(remaining.lastColumn, column);
        if (!heir) {
            heir = cell;
            heirRow = row;
            heirColumn = column;
        }
    });
    if (!heir)
        return;
    const std::string p = withColon(heir->prefix);
    std::string element(m_xml.view().substr(heir->begin, heir->formulaBegin - heir->begin));
    element += "<" + p + "f t=\"shared\" ref=\"" + rangeName(remaining) + "\" si=\"";
    appendEscapedXml(element, master.si);
    element += "\">";
    appendEscapedXml(element, shiftFormula(master.formula, heirRow - master.row, heirColumn - master.column));
    element += "</" + p + "f>";
    element.append(m_xml.view().substr(heir->formulaEnd, heir->end - heir->formulaEnd));
    splices.push_back(Splice{heir->begin, heir->end, std::move(element)});
}

std::map<std::int32_t, WorksheetImpl::NewCells> WorksheetImpl::addedCellsByRow() const
{
    std::map<std::int32_t, NewCells> rows;
    for (const auto& [k, edit] : m_added)
        rows[rowOfKey(k)].emplace_back(columnOfKey(k), edit);
    return rows;
}

std::string WorksheetImpl::newCellElements(std::int32_t row, const NewCells& cells) const
{
    std::string elements;
    for (const auto& [column, edit] : cells)
        elements += cellElement(m_sheetDataPrefix, row, column, m_edits[edit]);
    return elements;
}

std::string WorksheetImpl::newRowElement(std::int32_t row, const NewCells& cells) const
{
    const std::string p = withColon(m_sheetDataPrefix);
    return "<" + p + "row r=\"" + std::to_string(row) + "\">" + newCellElements(row, cells) + "</" + p + "row>";
}

void WorksheetImpl::addInsertedCellSplices(std::vector<Splice>& splices) const
{
    const auto rows = addedCellsByRow();
    const std::string p = withColon(m_sheetDataPrefix);
    if (m_sheetDataEmpty) {
        std::string data = "<" + p + "sheetData>";
        for (const auto& [row, cells] : rows)
            data += newRowElement(row, cells);
        data += "</" + p + "sheetData>";
        splices.push_back(Splice{m_sheetDataBegin, m_sheetDataEnd, std::move(data)});
        return;
    }
    const std::vector<RowSpan> spans = rowSpans();
    for (const auto& [row, cells] : rows) {
        const auto span
            = std::find_if(spans.begin(), spans.end(), [row = row](const RowSpan& s) { return s.row >= row; });
        if (span == spans.end() || span->row != row) {
            const std::size_t at = span == spans.end() ? m_sheetDataEnd : span->begin;
            splices.push_back(Splice{at, at, newRowElement(row, cells)});
        } else if (span->empty) {
            // "<row …/>" opens to hold the cells: its "/>" becomes ">cells</row>".
            std::string element = ">";
            element.append(newCellElements(row, cells)).append("</").append(p).append("row>");
            splices.push_back(Splice{span->startTagEnd - 2, span->startTagEnd, std::move(element)});
        } else {
            for (const auto& [column, edit] : cells) {
                // Before the first existing cell to its right, or at the row's end.
                std::size_t at = span->endTag;
                const auto next = slotAtOrAfter(key(row, column));
                if (next != m_slots.end() && static_cast<std::int32_t>(next->row) == row)
                    at = next->offset;
                splices.push_back(Splice{at, at, cellElement(m_sheetDataPrefix, row, column, m_edits[edit])});
            }
        }
    }
}

std::vector<WorksheetImpl::RowSpan> WorksheetImpl::rowSpans() const
{
    std::vector<RowSpan> spans;
    SheetScanner scanner(m_xml.view().substr(0, m_sheetDataEnd), partWhat(), m_sheetDataContent);
    std::int64_t currentRow = 0;
    for (;;) {
        const auto event = scanner.next();
        if (event == SheetScanner::Event::End)
            break;
        if ((event == SheetScanner::Event::StartTag || event == SheetScanner::Event::EmptyTag)
            && scanner.localName() == "row" && scanner.depth() <= 1) {
            const std::string_view r = scanner.attribute("r");
            std::int64_t row = currentRow + 1;
            if (!r.empty())
                std::from_chars(r.data(), r.data() + r.size(), row);
            currentRow = row;
            RowSpan span{row, scanner.tokenBegin(), scanner.position(), scanner.position(),
                         event == SheetScanner::Event::EmptyTag};
            if (!span.empty) {
                scanner.skipElement();
                span.endTag = scanner.tokenBegin();
            }
            spans.push_back(span);
        } else if (event == SheetScanner::Event::StartTag) {
            scanner.skipElement();
        }
    }
    return spans;
}

std::vector<Splice> WorksheetImpl::editSplices() const
{
    std::vector<Splice> splices;
    for (const auto& master : m_replacedMasters)
        addSharedMasterSplice(master, splices);
    if (!m_added.empty())
        addInsertedCellSplices(splices);
    std::stable_sort(splices.begin(), splices.end(), [](const Splice& a, const Splice& b) {
        return a.begin != b.begin ? a.begin < b.begin : a.end < b.end;
    });
    return splices;
}

std::vector<std::uint32_t> WorksheetImpl::editedSlotsInXmlOrder() const
{
    std::vector<std::uint32_t> edited;
    for (std::size_t i = 0; i < m_editOf.size(); ++i)
        if (m_editOf[i] != kNoEdit)
            edited.push_back(static_cast<std::uint32_t>(i));
    if (m_unordered)
        std::sort(edited.begin(), edited.end(),
                  [this](std::uint32_t a, std::uint32_t b) { return m_slots[a].offset < m_slots[b].offset; });
    return edited;
}

std::size_t WorksheetImpl::rewriteEditedCell(CellCursor& cursor, std::uint32_t slotIndex, std::string& out) const
{
    // Only the start tag and the extent of an edited cell matter here; setting
    // it read the whole cell already, so a full parse again would be wasted.
    const CellSlot& slot = m_slots[slotIndex];
    const Edit& edit = m_edits[m_editOf[slotIndex]];
    if (edit.keptTag > 0 && edit.kind == EditKind::Number) {
        // What appendCellElement writes for it, the tag being plain.
        const std::string_view xml = m_xml.view();
        out.append(xml.substr(slot.offset, edit.keptTag - 1));
        out.append("><v>");
        appendNumber(out, edit.number);
        out.append("</v></c>");
        // The old value, nearly always "<v>digits</v></c>", or a formula replaced and its
        // value, "<f>text</f><v>digits</v></c>"; anything else is read.
        std::size_t content = slot.offset + edit.keptTag;
        if (xml.substr(content, 3) == "<f>") {
            const std::size_t close = xml.find('<', content + 3);
            if (close != std::string_view::npos && xml.substr(close, 4) == "</f>")
                content = close + 4;
        }
        if (xml.substr(content, 3) == "<v>") {
            const std::size_t close = xml.find('<', content + 3);
            if (close != std::string_view::npos && xml.substr(close, 8) == "</v></c>")
                return close + 8;
        }
        const bool emptyTag = readCellStartTag(cursor, slot.offset);
        SheetScanner& scanner = cursor.scanner;
        std::string_view value;
        if (!emptyTag && !scanner.readPlainValue(value))
            scanner.skipElement();
        return scanner.position();
    }
    const bool emptyTag = readCellStartTag(cursor, slot.offset);
    SheetScanner& scanner = cursor.scanner;
    appendCellElement(out, &scanner.attributes(), scanner.prefix(), static_cast<std::int32_t>(slot.row), slot.column,
                      edit);
    std::string_view value;
    if (!emptyTag && !scanner.readPlainValue(value))
        scanner.skipElement();
    return scanner.position();
}

WorksheetImpl::RewritePlan WorksheetImpl::planRewrite() const
{
    // Few splices of their own (new masters of shared formulas, new cells); the
    // edited cells are rewritten as the copy streams past them. A piece starts at
    // the first change at least a piece's size after the start of the one before.
    RewritePlan plan;
    plan.splices = editSplices();
    plan.edited = editedSlotsInXmlOrder();
    const std::size_t pieceSize = std::max<std::size_t>(m_context.rewritePieceSize, 1);
    plan.pieceSplices.push_back(0);
    plan.pieceEdits.push_back(0);
    plan.pieceBegins.push_back(0);
    std::size_t nextSplice = 0;
    std::size_t nextEdit = 0;
    while (nextSplice < plan.splices.size() || nextEdit < plan.edited.size()) {
        const bool takeSplice = nextSplice < plan.splices.size()
            && (nextEdit >= plan.edited.size()
                || plan.splices[nextSplice].begin <= m_slots[plan.edited[nextEdit]].offset);
        const std::size_t begin = takeSplice ? plan.splices[nextSplice].begin : m_slots[plan.edited[nextEdit]].offset;
        if (begin > 0 && begin - plan.pieceBegins.back() >= pieceSize) {
            plan.pieceSplices.push_back(nextSplice);
            plan.pieceEdits.push_back(nextEdit);
            plan.pieceBegins.push_back(begin);
        }
        ++(takeSplice ? nextSplice : nextEdit);
    }
    plan.pieceSplices.push_back(plan.splices.size());
    plan.pieceEdits.push_back(plan.edited.size());
    plan.pieceBegins.push_back(m_xml.size());
    return plan;
}

void WorksheetImpl::rewritePiece(RewritePlan& plan, std::size_t piece, CellCursor& cursor, std::string& out) const
{
    const std::string_view xml = m_xml.view();
    const std::size_t pieceEnd = plan.pieceBegins[piece + 1];
    std::size_t from = plan.pieceBegins[piece];
    out.reserve(out.size() + (pieceEnd - from) + (pieceEnd - from) / 8 + 4096);
    std::size_t nextSplice = plan.pieceSplices[piece];
    std::size_t nextEdit = plan.pieceEdits[piece];
    const std::size_t lastSplice = plan.pieceSplices[piece + 1];
    const std::size_t lastEdit = plan.pieceEdits[piece + 1];
    while (nextSplice < lastSplice || nextEdit < lastEdit) {
        const bool takeSplice = nextSplice < lastSplice
            && (nextEdit >= lastEdit || plan.splices[nextSplice].begin <= m_slots[plan.edited[nextEdit]].offset);
        if (takeSplice) {
            // Each splice belongs to one piece: letting its text go races with nothing.
            Splice& splice = plan.splices[nextSplice++];
            if (splice.begin < from)
                throw WorkbookError(partWhat() + ": overlapping changes");
            out.append(xml.substr(from, splice.begin - from));
            out.append(splice.text);
            std::string().swap(splice.text);
            from = splice.end;
        } else {
            const std::uint32_t slot = plan.edited[nextEdit++];
            const std::size_t begin = m_slots[slot].offset;
            if (begin < from)
                throw WorkbookError(partWhat() + ": overlapping changes");
            out.append(xml.substr(from, begin - from));
            from = rewriteEditedCell(cursor, slot, out); // written straight after the copy
        }
    }
    // The next piece starts at its first change: this one's last change must end before it.
    if (from > pieceEnd)
        throw WorkbookError(partWhat() + ": overlapping changes");
    out.append(xml.substr(from, pieceEnd - from));
}

void WorksheetImpl::dropEditsAfterFault(const WorkbookError& error)
{
    // The sheet's XML may be partly handed back: it is read again from the file when
    // next used. Changes made to it before and kept only here are gone with it, and
    // the next save says so too instead of saving the sheet without them.
    const std::string message
        = std::string(error.what()) + " (an internal fault: the changes to this sheet were dropped)";
    if (m_partChanged)
        m_editFailure = message;
    discardEdits();
    dropXml();
    m_partChanged = false;
    throw WorkbookError(message);
}

void WorksheetImpl::applyEdits()
{
    if (!m_editFailure.empty())
        throw WorkbookError(std::exchange(m_editFailure, {}));
    if (m_editCount == 0)
        return;
    if (!hasChanges()) {
        discardEdits(); // every cell was set to what it already held
        return;
    }
    RewritePlan plan = planRewrite();
    ByteBuffer out(m_xml.size() + m_xml.size() / 8 + (std::size_t{1} << 20));
    try {
        std::string piece;
        for (std::size_t p = 0; p < plan.pieceCount(); ++p) {
            piece.clear();
            rewritePiece(plan, p, m_cursor, piece);
            out.append(piece);
            // Hand back what has been copied: one copy of a large sheet at a time.
            m_xml.release(plan.pieceBegins[p + 1]);
        }
    } catch (const WorkbookError& error) {
        dropEditsAfterFault(error);
    }
    m_xml = std::move(out);
    m_cursor.offset = static_cast<std::size_t>(-1);
    discardEdits();
    m_partChanged = true;
    std::vector<CellSlot>().swap(m_slots);
    m_indexStale = true;
}

void WorksheetImpl::applyEditsDeflated(ThreadPool& pool, const std::function<void()>& mostlyDone)
{
    if (!m_editFailure.empty())
        throw WorkbookError(std::exchange(m_editFailure, {}));
    if (m_editCount > 0 && !hasChanges())
        discardEdits(); // every cell was set to what it already held
    if (m_editCount == 0) {
        // A part changed before, set aside and read back, is kept as it stands.
        if (m_partChanged && m_loaded)
            parkDeflated(ChunkedDeflate(pool).compress(m_xml.view()), m_xml.size());
        return;
    }
    RewritePlan plan = planRewrite();
    // The XML before the first piece not yet rewritten is handed back as the pieces
    // come: about one copy of a large sheet at a time, as in a rewrite in one go.
    std::mutex releasing;
    std::vector<char> rewritten(plan.pieceCount(), 0);
    std::size_t firstPending = 0;
    bool toldMostlyDone = !mostlyDone;
    std::uint64_t size = 0;
    DeflatedPart part;
    try {
        part = ChunkedDeflate(pool).compressPieces(
            plan.pieceCount(),
            [&](std::size_t piece, std::string& out) {
                CellCursor cursor(m_what);
                rewritePiece(plan, piece, cursor, out);
                bool tell = false;
                {
                    const std::lock_guard<std::mutex> lock(releasing);
                    rewritten[piece] = 1;
                    while (firstPending < rewritten.size() && rewritten[firstPending])
                        ++firstPending;
                    m_xml.release(plan.pieceBegins[firstPending]);
                    if (!toldMostlyDone && firstPending * 3 >= rewritten.size() * 2)
                        tell = toldMostlyDone = true;
                }
                if (tell)
                    mostlyDone();
            },
            size);
    } catch (const WorkbookError& error) {
        dropEditsAfterFault(error);
    } catch (const std::exception& error) {
        // Out of memory. Part of the XML may be handed back already: the edits go, as
        // after a fault, and the next save fails too rather than save without them.
        const bool memory = dynamic_cast<const std::bad_alloc*>(&error) != nullptr;
        m_editFailure = "Cannot save " + m_context.path + ": " + (memory ? "not enough memory" : error.what());
        discardEdits();
        dropXml();
        m_partChanged = false;
        throw WorkbookError(m_editFailure);
    }
    discardEdits();
    m_partChanged = true;
    parkDeflated(std::move(part), size);
}

void WorksheetImpl::parkDeflated(DeflatedPart part, std::uint64_t size)
{
    m_deflated = std::move(part);
    m_deflatedFrom = size;
    m_parked = true;
    dropXml();
}

void WorksheetImpl::discardEdits()
{
    std::vector<Edit>().swap(m_edits);
    std::vector<std::string>().swap(m_editTexts);
    std::vector<std::uint32_t>().swap(m_editOf);
    m_added.clear();
    m_replacedMasters.clear();
    m_editCount = 0;
    m_sameEdits = 0;
    m_cursor.slotHint = 0;
}

// The file holds the sheet now: its XML is read again from there when next used, so a
// workbook does not keep every sheet it ever walked in memory.
void WorksheetImpl::markSaved()
{
    m_partChanged = false;
    m_formulaReplaced = false;
    m_parked = false;
    m_deflated = DeflatedPart();
    if (m_editCount > 0)
        return;
    dropXml();
}

void WorksheetImpl::dropXml()
{
    m_xml = ByteBuffer();
    std::vector<CellSlot>().swap(m_slots);
    m_loaded = false;
    m_indexStale = false;
    m_cursor.offset = static_cast<std::size_t>(-1);
}

void WorksheetImpl::park(ThreadPool& pool, const std::function<void()>& mostlyDone)
{
    if (!m_loaded || m_walking > 0)
        return;
    try {
        applyEditsDeflated(pool, mostlyDone);
    } catch (const WorkbookError& error) {
        // The edits are dropped and the XML is to be read again; the save says why.
        if (m_editFailure.empty())
            m_editFailure = error.what();
    } catch (const std::exception&) {
        // Out of memory before anything was rewritten or handed back (planning the
        // rewrite, compressing a part changed before): the sheet stays as it is, for the save.
        return;
    }
    dropXml();
}

} // namespace xlsx

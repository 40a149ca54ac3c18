/*
 * Keeps one sheet of a document open in the office and lets callers read and write it cell by
 * cell. Reads are lazy and cached: the sheet reference comes first, then the shown texts, the
 * format blocks over the area those texts cover, the write information built from those blocks,
 * and the numbers stamped with their format keys. Writes wait in m_pending and go out in blocks
 * from flush. A read of a pending cell flushes first. Cells sent by a flush enter m_changed, so
 * their next read asks the office again instead of trusting the cache, and they enter m_written,
 * so that later flushes stop predicting changes from the bulk-read numbers.
 */
#include "host/libreoffice/OfficeWorksheet.h"

#include "host/libreoffice/OfficeRange.h"
#include "numfmt/TypedNumber.h"

#include <algorithm>

namespace quill::host {

namespace {

// The limits of a sheet in LibreOffice and in Office Open XML.
constexpr std::int64_t kMaxRows = 1048576;
constexpr std::int64_t kMaxColumns = 16384;
// Values held back at most before they are sent: bounds the memory of a huge walk.
constexpr std::size_t kFlushAt = 1 << 18;

// Letters in bijective base 26: for 28, (28-1)%26 = 1 gives 'B', then (28-1)/26 = 1 gives 'A', so
// the result is "AB". A column of 0 or less gives an empty name.
std::string columnName(std::int64_t column)
{
    std::string name;
    for (; column > 0; column = (column - 1) / 26)
        name.insert(name.begin(), static_cast<char>('A' + (column - 1) % 26));
    return name;
}

// An empty list of blocks gives false.
bool inAny(const std::vector<CellBlock>& blocks, std::int32_t row, std::int32_t column)
{
    return std::any_of(blocks.begin(), blocks.end(),
                       [&](const CellBlock& block) { return block.contains(row, column); });
}

} // namespace

// Rows and columns count from 1. Row 0 or column 16385 throws. A cell that passes fits the int32
// casts that callers make right after.
void CheckOfficeCell(std::int64_t row, std::int64_t column)
{
    if (row < 1 || row > kMaxRows || column < 1 || column > kMaxColumns)
        throw HostError("The cell at row " + std::to_string(row) + ", column " + std::to_string(column)
                        + " lies outside the sheet (rows 1 to " + std::to_string(kMaxRows) + ", columns 1 to "
                        + std::to_string(kMaxColumns) + ").");
}

OfficeWorksheet::OfficeWorksheet(std::shared_ptr<OfficeDocument> document, sal_Int32 index, std::string name)
    : m_document(std::move(document))
    , m_index(index)
    , m_name(std::move(name))
{
}

// For row 3 and column 28 this ends in "cell AB3".
std::string OfficeWorksheet::where(std::int64_t row, std::int64_t column) const
{
    return m_document->path + ", sheet '" + m_name + "', cell " + columnName(column) + std::to_string(row);
}

std::string OfficeWorksheet::name() const
{
    ensureAlive();
    return m_name;
}

// The office is asked once; the cached reference serves every later call.
const SheetRef& OfficeWorksheet::sheet() const
{
    if (!m_sheet.is())
        m_sheet = m_document->call("Cannot read " + m_document->path + ", sheet '" + m_name + "'",
                                   [&] { return SheetAt(*m_document, m_index); });
    return m_sheet;
}

// The office shows Excel truth values as 1 or 0, so their texts are replaced by TRUE or FALSE, but
// only where the cell shows something. BIFF rows and columns count from 0, hence the +1. The
// booleans apply only when the workbook read them for this sheet's index.
const SheetCells& OfficeWorksheet::texts() const
{
    if (!m_texts) {
        const SheetRef& target = sheet();
        m_texts = m_document->call("Cannot read " + m_document->path + ", sheet '" + m_name + "'",
                                   [&] { return ReadShownTexts(*m_document, m_index, target); });
        const auto index = static_cast<std::size_t>(m_index);
        if (index < m_document->excelBooleans.size())
            for (const xlsx::BiffBooleanFormula& cell : m_document->excelBooleans[index])
                if (!m_texts->text(cell.row + 1, cell.column + 1).empty())
                    m_texts->setText(cell.row + 1, cell.column + 1, cell.value ? "TRUE" : "FALSE");
    }
    return *m_texts;
}

// The formats are read only over the area the texts show. m_formatArea records that area so
// writeInfoFor can tell which cells it covers. A sheet that shows nothing yields no area, which
// reads the whole sheet.
const std::vector<FormatBlocks>& OfficeWorksheet::formats() const
{
    if (!m_formats) {
        const SheetRef& target = sheet();
        const std::optional<CellBlock> shown = texts().usedArea();
        m_formatArea = shown;
        m_formats = m_document->call("Cannot read the cell formats of " + m_document->path + ", sheet '" + m_name + "'",
                                     [&] { return ReadFormatBlocks(target, m_name, shown); });
    }
    return *m_formats;
}

// This builds on formats(), so it covers the same area those formats cover.
const SheetWriteInfo& OfficeWorksheet::writeInfo() const
{
    if (!m_writeInfo) {
        const SheetRef& target = sheet();
        const std::vector<FormatBlocks>& blocks = formats();
        m_writeInfo
            = m_document->call("Cannot read the cell formats of " + m_document->path + ", sheet '" + m_name + "'",
                               [&] { return ReadWriteInfo(*m_document, target, blocks); });
    }
    return *m_writeInfo;
}

// formats() runs first so that m_formatArea is set. With no area, the formats were already read
// for the whole sheet, so writeInfo() serves every cell.
const SheetWriteInfo& OfficeWorksheet::writeInfoFor(std::int32_t row, std::int32_t column) const
{
    formats();
    if (!m_formatArea || m_formatArea->contains(row, column))
        return writeInfo();
    // A cell beyond what the sheet showed: the formats of the whole sheet, read once.
    if (!m_outsideInfo) {
        const SheetRef& target = sheet();
        const std::string what = "Cannot read the cell formats of " + m_document->path + ", sheet '" + m_name + "'";
        const std::vector<FormatBlocks> blocks
            = m_document->call(what, [&] { return ReadFormatBlocks(target, m_name, std::nullopt); });
        m_outsideInfo = m_document->call(what, [&] { return ReadWriteInfo(*m_document, target, blocks); });
    }
    return *m_outsideInfo;
}

// Format keys are stamped onto the numbers block by block. A sheet with no numbers skips this step
// and the read of the formats.
SheetNumbers& OfficeWorksheet::numbers() const
{
    if (!m_numbers) {
        const SheetRef& target = sheet();
        SheetNumbers read
            = m_document->call("Cannot read the numbers of " + m_document->path + ", sheet '" + m_name + "'",
                               [&] { return ReadNumbers(*m_document, m_index, target); });
        if (read.size() != 0)
            for (const FormatBlocks& format : formats())
                for (const CellBlock& block : format.blocks)
                    read.setFormat(block, format.key);
        m_numbers = std::move(read);
    }
    return *m_numbers;
}

std::shared_ptr<Range> OfficeWorksheet::usedRange() const
{
    ensureAlive();
    // A sheet that shows nothing reports its first cell, as the spreadsheet does.
    return range(texts().usedArea().value_or(CellBlock{1, 1, 1, 1}));
}

std::shared_ptr<Range> OfficeWorksheet::cells(std::int64_t row, std::int64_t column) const
{
    ensureAlive();
    CheckOfficeCell(row, column);
    const auto r = static_cast<std::int32_t>(row);
    const auto c = static_cast<std::int32_t>(column);
    return range({r, c, r, c});
}

// Corners may come in any order: (5,7) to (2,3) becomes rows 2 to 5 and columns 3 to 7. Both
// corners are checked before the casts.
std::shared_ptr<Range> OfficeWorksheet::block(std::int64_t firstRow, std::int64_t firstColumn, std::int64_t lastRow,
                                              std::int64_t lastColumn) const
{
    ensureAlive();
    CheckOfficeCell(firstRow, firstColumn);
    CheckOfficeCell(lastRow, lastColumn);
    return range({static_cast<std::int32_t>(std::min(firstRow, lastRow)),
                  static_cast<std::int32_t>(std::min(firstColumn, lastColumn)),
                  static_cast<std::int32_t>(std::max(firstRow, lastRow)),
                  static_cast<std::int32_t>(std::max(firstColumn, lastColumn))});
}

// shared_from_this needs this sheet to be owned by a shared_ptr already, as the workbook's sheet
// list owns it. The range keeps the sheet alive.
std::shared_ptr<Range> OfficeWorksheet::range(const CellBlock& block) const
{
    auto self = std::const_pointer_cast<OfficeWorksheet>(shared_from_this());
    return std::make_shared<OfficeRange>(std::move(self), block);
}

std::string OfficeWorksheet::cellText(std::int64_t row, std::int64_t column) const
{
    ensureAlive();
    CheckOfficeCell(row, column);
    const auto r = static_cast<std::int32_t>(row);
    const auto c = static_cast<std::int32_t>(column);
    // A write still waiting for this cell is sent first, so the office shows the new value.
    if (m_pending.contains(r, c))
        flush();
    const SheetCells& shown = texts();
    // A cell that a flush sent is read once from the office, and the cached text is updated.
    // Erasing it from m_changed lets later reads use the cache. shown refers to *m_texts, so it
    // sees the update.
    if (m_changed.erase({r, c}) != 0) {
        const SheetRef& target = sheet();
        std::string now
            = m_document->call("Cannot read " + where(row, column), [&] { return ShownText(target, r, c); });
        m_texts->setText(r, c, std::move(now));
    }
    return shown.text(r, c);
}

numfmt::ShownValue OfficeWorksheet::cellShown(std::int64_t row, std::int64_t column) const
{
    ensureAlive();
    CheckOfficeCell(row, column);
    const auto r = static_cast<std::int32_t>(row);
    const auto c = static_cast<std::int32_t>(column);
    if (m_pending.contains(r, c))
        flush();
    // The cell's state is taken before cellText runs, because cellText erases the cell from
    // m_changed. Without this, the number held in bulk would not be refreshed.
    const bool changed = m_changed.count({r, c}) != 0;
    numfmt::ShownValue shown{cellText(row, column), std::nullopt, {}, {}};
    // An empty cell has no number to compare.
    if (shown.text.empty())
        return shown;
    SheetNumbers& held = numbers();
    if (changed) {
        const SheetRef& target = sheet();
        held.set(r, c, m_document->call("Cannot read " + where(row, column), [&] { return NumberAt(target, r, c); }));
    }
    const SheetNumbers::Number* number = held.find(r, c);
    if (!number)
        return shown;
    shown.number = number->value;
    // A code numfmt does not understand leaves the comparison with the value to decide.
    const numfmt::NumberFormat* format = nullptr;
    // Keys already in the document's map are answered from it, including a key known to have no
    // usable format. kNoKey never reaches the office.
    if (const auto known = m_document->numberFormats.find(number->formatKey); known != m_document->numberFormats.end())
        format = known->second ? &*known->second : nullptr; // the office is asked once per key
    else if (number->formatKey != SheetNumbers::kNoKey)
        format = m_document->call("Cannot read the number format of " + where(row, column),
                                  [&] { return NumberFormatOf(*m_document, number->formatKey); });
    if (format)
        shown.meaning = format->meaningFor(number->value);
    return shown;
}

// Empty text clears the cell. Text parses as a number in the instance's locale unless the cell is
// formatted as Text, so "0012" in a Text cell stays text.
CellEntry OfficeWorksheet::entryFor(std::int32_t row, std::int32_t column, const std::string& text) const
{
    if (text.empty())
        return {CellEntry::Kind::Empty, 0, {}};
    // As typed: a number unless the cell is formatted as Text.
    const std::optional<double> number = numfmt::parseTypedNumber(text, m_document->instance->locale);
    if (number && !inAny(writeInfoFor(row, column).textCells, row, column))
        return {CellEntry::Kind::Number, *number, {}};
    return {CellEntry::Kind::Text, 0, text};
}

void OfficeWorksheet::setCellValue(std::int64_t row, std::int64_t column, const std::string& text)
{
    ensureAlive();
    CheckOfficeCell(row, column);
    const auto r = static_cast<std::int32_t>(row);
    const auto c = static_cast<std::int32_t>(column);
    // Protected and array cells are refused before queueing, so they never reach m_pending. The
    // queue is sent once it holds kFlushAt (262144) cells, which bounds its memory.
    const SheetWriteInfo& info = writeInfoFor(r, c);
    if (info.protectedSheet && !inAny(info.unlockedCells, r, c))
        throw HostError("Cannot change " + where(row, column)
                        + ": the cell is on a protected sheet (the cell or chart you're trying to change is on a "
                          "protected sheet)");
    if (info.arrayCells.count({r, c}) != 0)
        throw HostError("Cannot change " + where(row, column) + ": you can't change part of an array");
    m_pending.set(r, c, entryFor(r, c, text));
    if (m_pending.size() >= kFlushAt)
        flush();
}

void OfficeWorksheet::forEachCell(std::int64_t firstRow, std::int64_t firstColumn, std::int64_t lastRow,
                                  std::int64_t lastColumn,
                                  const std::function<void(std::int64_t, std::int64_t)>& visit) const
{
    ensureAlive();
    // The bounds are clamped to the sheet. A range wholly outside it yields an empty block and
    // visits nothing.
    const CellBlock block{
        static_cast<std::int32_t>(std::max<std::int64_t>(firstRow, 1)),
        static_cast<std::int32_t>(std::max<std::int64_t>(firstColumn, 1)),
        static_cast<std::int32_t>(std::min<std::int64_t>(lastRow, kMaxRows)),
        static_cast<std::int32_t>(std::min<std::int64_t>(lastColumn, kMaxColumns)),
    };
    if (block.firstRow > block.lastRow || block.firstColumn > block.lastColumn)
        return;
    try {
        // Only cells the sheet shows are visited, as the cached texts list them.
        for (const auto& [row, column] : texts().cellsIn(block)) {
            ensureAlive(); // a visit may quit the instance
            visit(row, column);
        }
    } catch (...) {
        // The cells changed before the failure stay changed; a failure to send
        // them leaves them pending, and the save sends them or says why not.
        if (!m_document->closed && !m_document->instance->quit) {
            // Once the document is closed or the instance has quit, nothing can be sent. A failed
            // send is swallowed so that the visit's own error is the one rethrown.
            try {
                flush();
            } catch (const HostError&) {
            }
        }
        throw;
    }
    // The visits' writes are sent before the walk returns.
    flush();
}

void OfficeWorksheet::flush() const
{
    if (m_pending.empty())
        return;
    const SheetWriteInfo& info = writeInfo();
    const SheetRef& target = sheet();
    // Note cells are passed as a test to the grouping of pending writes into blocks.
    const std::vector<PendingWrites::Block> blocks = m_pending.blocks([&](std::int32_t row, std::int32_t column) {
        return info.noteCells.count({row, column}) != 0;
    });
    // Every pending cell is marked before any write, so later reads ask the office even if this
    // flush fails partway.
    for (const auto& [row, column] : m_pending.cells())
        m_changed.emplace(row, column);
    // Cells count as written once this flush ends: its blocks are disjoint, so
    // what was read of them still holds while they go out.
    const auto written = [&] {
        for (const auto& [row, column] : m_pending.cells())
            m_written.emplace(row, column);
    };
    const std::string what = "Cannot change " + m_document->path + ", sheet '" + m_name + "'";
    try {
        for (const PendingWrites::Block& block : blocks) {
            // Once one cell has changed, the others need not be compared; where
            // what was read tells, the office is not asked.
            const std::optional<bool> known = m_document->modified ? std::nullopt : changesKnownCells(block);
            try {
                m_document->call(what, [&] {
                    if (!m_document->modified)
                        m_document->modified = known ? *known : BlockChangesCells(target, block);
                    block.alone ? WriteAlone(target, block) : WriteBlock(target, block);
                });
            } catch (const HostError&) {
                // While the office still works, a refused block is retried cell by cell to name
                // the cell it refuses. A lost office ends the flush instead.
                if (!m_document->office->usable())
                    throw;
                writeCellByCell(block); // find the cell the office refused
            }
        }
    } catch (...) {
        // Cells that were not sent are dropped rather than kept pending, and they count as
        // written.
        written();
        m_pending.clear();
        throw;
    }
    written();
    m_pending.clear();
}

// Would writing the block change a cell? Known without asking the office for
// numbers written over the numbers read in bulk, in cells not written before.
std::optional<bool> OfficeWorksheet::changesKnownCells(const PendingWrites::Block& block) const
{
    // Each cell is looked up among the formula blocks: past a few of them the office compares faster.
    constexpr std::size_t kFormulaBlocks = 64;
    // This gives no answer until both numbers and write info are read, or when there are more than
    // 64 formula blocks.
    if (!m_numbers || !m_writeInfo || m_writeInfo->formulaCells.size() > kFormulaBlocks)
        return std::nullopt;
    // Entries follow the block in row-major order, one per cell.
    auto entry = block.entries.begin();
    for (std::int32_t row = block.cells.firstRow; row <= block.cells.lastRow; ++row)
        for (std::int32_t column = block.cells.firstColumn; column <= block.cells.lastColumn; ++column, ++entry) {
            // Text or empty entries, and cells written before, make the answer unknown, so the
            // office compares.
            if (entry->kind != CellEntry::Kind::Number || m_written.count({row, column}) != 0)
                return std::nullopt;
            const SheetNumbers::Number* held = m_numbers->find(row, column);
            // For example, a two-cell block whose numbers both equal the held values, outside any
            // formula, gives false, and the office is not asked.
            if (!held || held->value != entry->number || inAny(m_writeInfo->formulaCells, row, column))
                return true; // a change, whatever the other cells are
        }
    return false;
}

// Each cell is sent as its own block, never alone. Cells before the refused one stay written. The
// first refusal throws with that cell's position, and the cells after it are not sent.
void OfficeWorksheet::writeCellByCell(const PendingWrites::Block& block) const
{
    const SheetRef& target = sheet();
    auto entry = block.entries.begin();
    for (std::int32_t row = block.cells.firstRow; row <= block.cells.lastRow; ++row)
        for (std::int32_t column = block.cells.firstColumn; column <= block.cells.lastColumn; ++column, ++entry) {
            const PendingWrites::Block one{{row, column, row, column}, {*entry}, false};
            try {
                m_document->call(where(row, column), [&] {
                    if (!m_document->modified)
                        m_document->modified = BlockChangesCells(target, one);
                    WriteBlock(target, one);
                });
            } catch (const HostError&) {
                if (!m_document->office->usable())
                    throw;
                throw HostError("Cannot change " + where(row, column)
                                + ": LibreOffice refused the change (the cell may be part of an array formula or "
                                  "a data table)");
            }
        }
}

} // namespace quill::host

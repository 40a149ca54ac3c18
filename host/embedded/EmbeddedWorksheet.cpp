/*
 * Adapts one engine worksheet to the host's Worksheet interface. Each call first checks that the
 * instance is alive and, for single cells and blocks, that the cells lie inside the sheet's
 * limits. It then runs the engine through engineCall, so the engine's failures become HostError.
 * Ranges are made on demand by range, which shares ownership of this sheet through
 * shared_from_this, so the sheet must itself be held by a shared_ptr. The bulk walks (readShown,
 * updateCells, forEachCell) hand callbacks to the engine and check again inside them that the
 * instance is alive.
 */
#include "host/embedded/EmbeddedWorksheet.h"

#include "host/embedded/EmbeddedRange.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace quill::host {

void CheckCellInSheet(std::int64_t row, std::int64_t column)
{
    // Rows and columns count from 1. Zero, negatives and values past kMaxRows or kMaxColumns are
    // refused, which keeps the callers' casts to 32 bits within range.
    if (row < 1 || row > xlsx::kMaxRows || column < 1 || column > xlsx::kMaxColumns)
        throw HostError("The cell at row " + std::to_string(row) + ", column " + std::to_string(column)
                        + " lies outside the sheet (rows 1 to " + std::to_string(xlsx::kMaxRows) + ", columns 1 to "
                        + std::to_string(xlsx::kMaxColumns) + ").");
}

namespace {

// The part of a rectangle inside the sheet's limits (beyond them there are no cells),
// or none.
std::optional<xlsx::CellRect> insideTheSheet(std::int64_t firstRow, std::int64_t firstColumn, std::int64_t lastRow,
                                             std::int64_t lastColumn)
{
    // Clamps instead of refusing: rows -5 to 3 become rows 1 to 3.
    firstRow = std::max<std::int64_t>(firstRow, 1);
    firstColumn = std::max<std::int64_t>(firstColumn, 1);
    lastRow = std::min<std::int64_t>(lastRow, xlsx::kMaxRows);
    lastColumn = std::min<std::int64_t>(lastColumn, xlsx::kMaxColumns);
    // Reversed corners, or a rectangle lying wholly outside the sheet, leave nothing.
    if (firstRow > lastRow || firstColumn > lastColumn)
        return std::nullopt;
    return xlsx::CellRect{static_cast<std::int32_t>(firstRow), static_cast<std::int32_t>(firstColumn),
                          static_cast<std::int32_t>(lastRow), static_cast<std::int32_t>(lastColumn)};
}

} // namespace

EmbeddedWorksheet::EmbeddedWorksheet(std::shared_ptr<EmbeddedInstance> instance, xlsx::Worksheet& sheet)
    : m_instance(std::move(instance))
    , m_sheet(sheet)
{
}

std::string EmbeddedWorksheet::name() const
{
    return engineCall(*m_instance, [&] { return m_sheet.name(); });
}

std::shared_ptr<Range> EmbeddedWorksheet::usedRange() const
{
    // A sheet without cells reports its first cell, as the spreadsheet does.
    const std::optional<xlsx::CellRect> used = engineCall(*m_instance, [&] { return m_sheet.usedRange(); });
    // No answer and an empty rectangle both fall back to the single cell (1, 1).
    return range(used && !used->empty() ? *used : xlsx::CellRect{1, 1, 1, 1});
}

std::shared_ptr<Range> EmbeddedWorksheet::cells(std::int64_t row, std::int64_t column) const
{
    m_instance->ensureAlive();
    CheckCellInSheet(row, column);
    const auto r = static_cast<std::int32_t>(row);
    const auto c = static_cast<std::int32_t>(column);
    return range({r, c, r, c});
}

std::shared_ptr<Range> EmbeddedWorksheet::block(std::int64_t firstRow, std::int64_t firstColumn, std::int64_t lastRow,
                                                std::int64_t lastColumn) const
{
    m_instance->ensureAlive();
    // Both corners are checked before narrowing, and min and max then order them: corners (5, 5)
    // and (2, 3) give rows 2 to 5 and columns 3 to 5.
    CheckCellInSheet(firstRow, firstColumn);
    CheckCellInSheet(lastRow, lastColumn);
    return range({static_cast<std::int32_t>(std::min(firstRow, lastRow)),
                  static_cast<std::int32_t>(std::min(firstColumn, lastColumn)),
                  static_cast<std::int32_t>(std::max(firstRow, lastRow)),
                  static_cast<std::int32_t>(std::max(firstColumn, lastColumn))});
}

std::string EmbeddedWorksheet::cellText(std::int64_t row, std::int64_t column) const
{
    m_instance->ensureAlive();
    CheckCellInSheet(row, column);
    return engineCall(*m_instance, [&] {
        return m_sheet.cellText(static_cast<std::int32_t>(row), static_cast<std::int32_t>(column));
    });
}

numfmt::ShownValue EmbeddedWorksheet::cellShown(std::int64_t row, std::int64_t column) const
{
    m_instance->ensureAlive();
    CheckCellInSheet(row, column);
    return engineCall(*m_instance, [&] {
        return m_sheet.cellShown(static_cast<std::int32_t>(row), static_cast<std::int32_t>(column));
    });
}

void EmbeddedWorksheet::readShown(std::span<const CellAt> cells, const ShownUse& use,
                                  const std::function<void()>& meanwhile) const
{
    m_instance->ensureAlive();
    // The member buffer is reused for each reading on this sheet; it is mutable because this
    // method is const.
    std::vector<xlsx::CellPosition>& positions = m_positions;
    positions.assign(cells.size(), xlsx::CellPosition{});
    // Cells outside the sheet keep the default position and are still passed, so indexes match
    // `cells`; the callback recognises them by row 0.
    for (std::size_t i = 0; i < cells.size(); ++i)
        if (cells[i].row >= 1 && cells[i].row <= xlsx::kMaxRows && cells[i].column >= 1
            && cells[i].column <= xlsx::kMaxColumns)
            positions[i] = {static_cast<std::int32_t>(cells[i].row), static_cast<std::int32_t>(cells[i].column)};
    // The engine is prepared for reading ahead only when there is work to run meanwhile.
    if (meanwhile)
        engineCall(*m_instance, [&] { m_sheet.prepareReadAhead(); });
    // What the walk sets meanwhile throws HostError already; only the engine's own
    // failures are turned into one here.
    engineCall(*m_instance, [&] {
        m_sheet.readShown(
            positions,
            [&](std::size_t i, numfmt::ShownValue& shown, std::exception_ptr failure) {
                // What cellShown would have thrown.
                try {
                    // An out-of-range cell gets the HostError that CheckCellInSheet throws, in
                    // place of whatever the engine reported.
                    if (positions[i].row == 0)
                        CheckCellInSheet(cells[i].row, cells[i].column);
                    // Rethrown through engineCall so that WorkbookError and FormatError become
                    // HostError, and a quit instance reports that it has quit.
                    if (failure)
                        engineCall(*m_instance, [&] { std::rethrow_exception(failure); });
                } catch (...) {
                    // Whatever was thrown replaces the failure passed on, so `use` sees what
                    // cellShown would throw for that cell.
                    failure = std::current_exception();
                }
                // Called for every cell, whether it failed or not.
                use(i, shown, failure);
            },
            meanwhile);
    });
}

bool EmbeddedWorksheet::updateCells(std::int64_t firstRow, std::int64_t firstColumn, std::int64_t lastRow,
                                    std::int64_t lastColumn, const UpdateRule& rule, const UpdateReporter& report,
                                    const UpdateOptions& options)
{
    m_instance->ensureAlive();
    // Clipped, not checked: only the part inside the sheet is walked, and a rectangle wholly
    // outside does nothing and returns true.
    const std::optional<xlsx::CellRect> part = insideTheSheet(firstRow, firstColumn, lastRow, lastColumn);
    if (!part)
        return true;
    const xlsx::CellRect& rect = *part;
    return engineCall(*m_instance, [&] {
        return m_sheet.updateCells(
            rect, rule,
            [&](const xlsx::Worksheet::UpdateReport& cells) {
                UpdateReport seen;
                seen.row = cells.row;
                seen.column = cells.column;
                seen.visited = cells.visited;
                seen.updated = cells.updated;
                seen.changed = cells.changed;
                seen.failed = cells.failed;
                seen.shown = cells.shown;
                seen.text = cells.typed;
                // The reporter's answer goes back to the engine unchanged; the engine's `typed` is
                // reported as `text`.
                const std::uint64_t next = report(seen);
                // A report may quit the instance; nothing more may be touched then.
                m_instance->ensureAlive();
                return next;
            },
            xlsx::Worksheet::UpdateOptions{options.keepTexts, options.ruleLeavesDatesAndOwnDigits});
    });
}

void EmbeddedWorksheet::setCellValue(std::int64_t row, std::int64_t column, const std::string& text)
{
    m_instance->ensureAlive();
    CheckCellInSheet(row, column);
    engineCall(*m_instance,
               [&] { m_sheet.setCellValue(static_cast<std::int32_t>(row), static_cast<std::int32_t>(column), text); });
}

void EmbeddedWorksheet::forEachCell(std::int64_t firstRow, std::int64_t firstColumn, std::int64_t lastRow,
                                    std::int64_t lastColumn,
                                    const std::function<void(std::int64_t, std::int64_t)>& visit) const
{
    m_instance->ensureAlive();
    // Clipped as in updateCells; a rectangle wholly outside visits nothing.
    const std::optional<xlsx::CellRect> rect = insideTheSheet(firstRow, firstColumn, lastRow, lastColumn);
    if (!rect)
        return;
    engineCall(*m_instance, [&] {
        m_sheet.forEachCell(*rect, [&](std::int32_t row, std::int32_t column) {
            // A visit may quit the instance; nothing more may be touched then.
            m_instance->ensureAlive();
            visit(row, column);
        });
    });
}

std::shared_ptr<Range> EmbeddedWorksheet::range(const xlsx::CellRect& rect) const
{
    // shared_from_this is const here, so constness is cast away for the range's sheet pointer; it
    // throws std::bad_weak_ptr when no shared_ptr owns this sheet.
    auto self = std::const_pointer_cast<EmbeddedWorksheet>(shared_from_this());
    return std::make_shared<EmbeddedRange>(std::move(self), rect);
}

} // namespace quill::host

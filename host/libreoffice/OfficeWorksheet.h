#pragma once

#include "host/SpreadsheetHost.h"
#include "host/libreoffice/OfficeInstance.h"
#include "host/libreoffice/PendingWrites.h"
#include "host/libreoffice/SheetCells.h"
#include "host/libreoffice/SheetIo.h"

#include <memory>
#include <optional>
#include <string>

namespace quill::host {

// One sheet of a document open in the office. On first use its shown texts
// come over in one export; values set go back in blocks, when a walk over the
// sheet ends, before a save, or when a changed cell is read. Texts are those
// of the sheet as it was opened (a changed cell shows its new text; cells
// computed from it keep the text they had, as with the embedded engine).
class OfficeWorksheet : public Worksheet, public std::enable_shared_from_this<OfficeWorksheet> {
public:
    OfficeWorksheet(std::shared_ptr<OfficeDocument> document, sal_Int32 index, std::string name);

    std::string name() const override;
    std::shared_ptr<Range> usedRange() const override;
    std::shared_ptr<Range> cells(std::int64_t row, std::int64_t column) const override;
    std::shared_ptr<Range> block(std::int64_t firstRow, std::int64_t firstColumn, std::int64_t lastRow,
                                 std::int64_t lastColumn) const override;
    std::string cellText(std::int64_t row, std::int64_t column) const override;
    void setCellValue(std::int64_t row, std::int64_t column, const std::string& text) override;
    // The number and its format come over in bulk with the sheet's first shown value.
    numfmt::ShownValue cellShown(std::int64_t row, std::int64_t column) const override;
    // Only cells that show something are visited; the values set meanwhile are sent at the end.
    void forEachCell(std::int64_t firstRow, std::int64_t firstColumn, std::int64_t lastRow, std::int64_t lastColumn,
                     const std::function<void(std::int64_t row, std::int64_t column)>& visit) const override;

    // Sends the values set so far to the office. Throws HostError naming the
    // first cell the office refused; the values after it are dropped.
    void flush() const;
    std::shared_ptr<Range> range(const CellBlock& block) const;
    void ensureAlive() const { m_document->ensureOpen(); }

private:
    const SheetCells& texts() const;
    // Of the cells the sheet showed when first read (their formats were read for those only).
    const SheetWriteInfo& writeInfo() const;
    // Of any cell.
    const SheetWriteInfo& writeInfoFor(std::int32_t row, std::int32_t column) const;
    const std::vector<FormatBlocks>& formats() const;
    SheetNumbers& numbers() const;
    const SheetRef& sheet() const;
    CellEntry entryFor(std::int32_t row, std::int32_t column, const std::string& text) const;
    void writeCellByCell(const PendingWrites::Block& block) const;
    std::optional<bool> changesKnownCells(const PendingWrites::Block& block) const;
    std::string where(std::int64_t row, std::int64_t column) const;

    std::shared_ptr<OfficeDocument> m_document;
    sal_Int32 m_index;
    std::string m_name;
    // Filled on demand; a const walk still loads and sends.
    mutable std::optional<SheetCells> m_texts;
    mutable std::optional<SheetWriteInfo> m_writeInfo;
    mutable std::optional<std::vector<FormatBlocks>> m_formats;
    mutable std::optional<CellBlock> m_formatArea; // where m_formats holds; none: the whole sheet
    mutable std::optional<SheetWriteInfo> m_outsideInfo;
    mutable std::optional<SheetNumbers> m_numbers;
    mutable SheetRef m_sheet;
    mutable PendingWrites m_pending;
    mutable std::set<std::pair<std::int32_t, std::int32_t>> m_changed; // written; their text is read anew
    mutable std::set<std::pair<std::int32_t, std::int32_t>> m_written; // ever written: what was read may be stale
};

// Throws HostError unless (row, column) lies inside a sheet's limits.
void CheckOfficeCell(std::int64_t row, std::int64_t column);

} // namespace quill::host

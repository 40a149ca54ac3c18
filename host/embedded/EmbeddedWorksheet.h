#pragma once

#include "host/SpreadsheetHost.h"
#include "host/embedded/EmbeddedInstance.h"
#include "xlsx/CellAddress.h"
#include "xlsx/Worksheet.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace quill::host {

// One worksheet of a workbook open in an embedded instance.
class EmbeddedWorksheet : public Worksheet, public std::enable_shared_from_this<EmbeddedWorksheet> {
public:
    EmbeddedWorksheet(std::shared_ptr<EmbeddedInstance> instance, xlsx::Worksheet& sheet);

    std::string name() const override;
    std::shared_ptr<Range> usedRange() const override;
    std::shared_ptr<Range> cells(std::int64_t row, std::int64_t column) const override;
    std::shared_ptr<Range> block(std::int64_t firstRow, std::int64_t firstColumn, std::int64_t lastRow,
                                 std::int64_t lastColumn) const override;
    std::string cellText(std::int64_t row, std::int64_t column) const override;
    numfmt::ShownValue cellShown(std::int64_t row, std::int64_t column) const override;
    void setCellValue(std::int64_t row, std::int64_t column, const std::string& text) override;
    // Only the cells that exist are visited.
    void forEachCell(std::int64_t firstRow, std::int64_t firstColumn, std::int64_t lastRow, std::int64_t lastColumn,
                     const std::function<void(std::int64_t row, std::int64_t column)>& visit) const override;

    // Setting a cell never changes another one: walks read ahead, on the
    // engine's threads.
    bool readsAhead() const override { return true; }
    void readShown(std::span<const CellAt> cells, const ShownUse& use,
                   const std::function<void()>& meanwhile) const override;
    // Read and decided on the engine's threads, set in order: the whole walk in one pass.
    bool updateCells(std::int64_t firstRow, std::int64_t firstColumn, std::int64_t lastRow, std::int64_t lastColumn,
                     const UpdateRule& rule, const UpdateReporter& report, const UpdateOptions& options) override;

    // For the ranges of this sheet.
    std::shared_ptr<Range> range(const xlsx::CellRect& rect) const;
    const EmbeddedInstance& instance() const { return *m_instance; }
    void ensureAlive() const { m_instance->ensureAlive(); }
    xlsx::Worksheet& engineSheet() const { return m_sheet; }

private:
    std::shared_ptr<EmbeddedInstance> m_instance;
    xlsx::Worksheet& m_sheet;
    // The cells of the reading under way, kept between readings: a batch's list is
    // larger than what the allocator keeps at hand, so a new one each time would be
    // mapped and faulted in again while the engine's threads wait.
    mutable std::vector<xlsx::CellPosition> m_positions;
};

// Throws HostError unless (row, column) lies inside the sheet's limits.
void CheckCellInSheet(std::int64_t row, std::int64_t column);

} // namespace quill::host

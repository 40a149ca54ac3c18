/*
 * Declares the range of the office back end, which holds its worksheet by shared_ptr so that the
 * sheet lives as long as any range of it.
 */
#pragma once

#include "host/SpreadsheetHost.h"
#include "host/libreoffice/SheetCells.h"

#include <memory>

namespace quill::host {

class OfficeWorksheet;

// A rectangle of one sheet of a document open in the office.
class OfficeRange : public Range {
public:
    OfficeRange(std::shared_ptr<OfficeWorksheet> sheet, const CellBlock& block);

    std::int64_t rowsCount() const override;
    std::int64_t columnsCount() const override;
    std::shared_ptr<Range> rows(std::int64_t index) const override;
    std::shared_ptr<Range> columns(std::int64_t index) const override;
    std::int64_t row() const override;
    std::int64_t column() const override;
    std::shared_ptr<Worksheet> worksheet() const override;
    std::string text() const override;
    void setValue(const std::string& text) override;

private:
    std::shared_ptr<OfficeWorksheet> m_sheet;
    // Bounds in the sheet's own numbering, inclusive at both ends, so each count is the difference
    // plus one.
    CellBlock m_block;
};

} // namespace quill::host

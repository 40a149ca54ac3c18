#pragma once

#include "host/SpreadsheetHost.h"
#include "xlsx/CellAddress.h"

#include <memory>

namespace quill::host {

class EmbeddedWorksheet;

// A rectangle of one worksheet of the embedded engine.
class EmbeddedRange : public Range {
public:
    // `rect` lies inside the sheet's limits and is not empty.
    EmbeddedRange(std::shared_ptr<EmbeddedWorksheet> sheet, const xlsx::CellRect& rect);

    std::int64_t rowsCount() const override;
    std::int64_t columnsCount() const override;
    std::shared_ptr<Range> rows(std::int64_t index) const override;
    std::shared_ptr<Range> columns(std::int64_t index) const override;
    std::int64_t row() const override;
    std::int64_t column() const override;
    std::shared_ptr<Worksheet> worksheet() const override;
    std::string text() const override;
    void setValue(const std::string& text) override;

    const xlsx::CellRect& rect() const { return m_rect; }

private:
    std::shared_ptr<EmbeddedWorksheet> m_sheet;
    xlsx::CellRect m_rect;
};

} // namespace quill::host

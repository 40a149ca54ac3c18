/*
 * Gives the public interface of one worksheet: each method forwards to the WorksheetImpl that the
 * Worksheet owns. Only cellText and cellShown check the address first. They return an empty result
 * for a row outside 1..kMaxRows or a column outside 1..kMaxColumns without reaching the impl.
 */
#include "xlsx/Worksheet.h"

#include "xlsx/internal/WorksheetImpl.h"

namespace xlsx {

// Private and reached only by the friend WorkbookImpl, which takes ownership of each impl it
// builds.
Worksheet::Worksheet(std::unique_ptr<WorksheetImpl> impl)
    : m_impl(std::move(impl))
{
}
Worksheet::~Worksheet() = default;

const std::string& Worksheet::name() const { return m_impl->name(); }
bool Worksheet::isHidden() const { return m_impl->isHidden(); }
std::optional<CellRect> Worksheet::usedRange() const { return m_impl->usedRange(); }
bool Worksheet::hasCell(std::int32_t row, std::int32_t column) const { return m_impl->hasCell(row, column); }

std::string Worksheet::cellText(std::int32_t row, std::int32_t column) const
{
    // Out-of-range addresses give an empty text instead of an error, so a call with row 0 or
    // column kMaxColumns + 1 returns "".
    if (row < 1 || row > kMaxRows || column < 1 || column > kMaxColumns)
        return {};
    return m_impl->cellText(row, column);
}

numfmt::ShownValue Worksheet::cellShown(std::int32_t row, std::int32_t column) const
{
    // Same bounds as cellText, returning a default ShownValue.
    if (row < 1 || row > kMaxRows || column < 1 || column > kMaxColumns)
        return {};
    return m_impl->cellShown(row, column);
}

void Worksheet::readShown(std::span<const CellPosition> cells, const ShownUse& use,
                          const std::function<void()>& meanwhile) const
{
    m_impl->readShown(cells, use, meanwhile);
}

void Worksheet::prepareReadAhead() { m_impl->prepareReadAhead(); }

bool Worksheet::updateCells(const CellRect& rect, const UpdateRule& rule, const UpdateReporter& report,
                            const UpdateOptions& options)
{
    return m_impl->updateCells(rect, rule, report, options);
}

void Worksheet::setCellValue(std::int32_t row, std::int32_t column, std::string_view typed)
{
    m_impl->setCellValue(row, column, typed);
}

void Worksheet::checkWritable(std::int32_t row, std::int32_t column) const { m_impl->checkWritable(row, column); }

void Worksheet::forEachCell(const CellRect& rect,
                            const std::function<void(std::int32_t row, std::int32_t column)>& visit) const
{
    m_impl->forEachCell(rect, visit);
}

} // namespace xlsx

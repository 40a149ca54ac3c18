/*
 * Gives Workbook and Worksheet members that answer as for an empty workbook. Opening any path
 * throws WorkbookError naming that path, so open never hands out a Workbook.
 */
#include "sheets/Workbook.h"

namespace sheets {

class WorkbookImpl {};
class WorksheetImpl {};

Workbook::Workbook(std::unique_ptr<WorkbookImpl> impl) : m_impl(std::move(impl)) {}
Workbook::~Workbook() = default;

std::unique_ptr<Workbook> Workbook::open(const std::string& path, const OpenOptions&)
{
    // The message carries the path, so the caller can show it as it stands.
    throw WorkbookError("Cannot open " + path + ": the workbook engine is not built yet");
}

// A function-local static keeps the returned reference valid after the call.
const std::string& Workbook::path() const { static const std::string none; return none; }
std::size_t Workbook::worksheetCount() const { return 0; }
// The count is 0, so every index throws.
Worksheet& Workbook::worksheet(std::size_t) { throw WorkbookError("no worksheet"); }
const Worksheet& Workbook::worksheet(std::size_t) const { throw WorkbookError("no worksheet"); }
std::optional<std::size_t> Workbook::activeSheetIndex() const { return std::nullopt; }
DateSystem Workbook::dateSystem() const { return DateSystem::Date1900; }
bool Workbook::isModified() const { return false; }
void Workbook::save() {}

Worksheet::Worksheet(std::unique_ptr<WorksheetImpl> impl) : m_impl(std::move(impl)) {}
Worksheet::~Worksheet() = default;
const std::string& Worksheet::name() const { static const std::string none; return none; }
bool Worksheet::isHidden() const { return false; }
std::optional<CellRect> Worksheet::usedRange() const { return std::nullopt; }
bool Worksheet::hasCell(std::int32_t, std::int32_t) const { return false; }
std::string Worksheet::cellText(std::int32_t, std::int32_t) const { return {}; }
void Worksheet::setCellValue(std::int32_t, std::int32_t, std::string_view) {}
void Worksheet::checkWritable(std::int32_t, std::int32_t) const {}
// The callback is never called.
void Worksheet::forEachCell(const CellRect&, const std::function<void(std::int32_t, std::int32_t)>&) const {}

} // namespace sheets

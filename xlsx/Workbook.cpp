/*
 * Public face of the workbook engine: calls forward to WorkbookImpl. UserFileError and bad_alloc
 * from opening or saving are rethrown as WorkbookError, so callers of open and save need catch
 * that one type. The memory message names the file's path.
 */
#include "xlsx/Workbook.h"

#include "userfile/UserFileError.h"
#include "xlsx/internal/WorkbookImpl.h"

#include <new>

namespace xlsx {

Workbook::Workbook(std::unique_ptr<WorkbookImpl> impl)
    : m_impl(std::move(impl))
{
}
Workbook::~Workbook() = default;

// The constructor is private, hence new instead of make_unique.
std::unique_ptr<Workbook> Workbook::open(const std::string& path, const OpenOptions& options)
{
    try {
        return std::unique_ptr<Workbook>(new Workbook(std::make_unique<WorkbookImpl>(path, options)));
    } catch (const userfile::UserFileError& error) {
        throw WorkbookError(error.what());
    } catch (const std::bad_alloc&) {
        throw WorkbookError("Cannot open " + path + ": not enough memory");
    }
}

const std::string& Workbook::path() const { return m_impl->context.path; }
std::size_t Workbook::worksheetCount() const { return m_impl->worksheets.size(); }

Worksheet& Workbook::worksheet(std::size_t index)
{
    if (index >= m_impl->worksheets.size())
        throw WorkbookError(path() + ": there is no worksheet " + std::to_string(index + 1));
    return *m_impl->worksheets[index];
}

// Reuses the non-const overload so both share its bounds check and message.
const Worksheet& Workbook::worksheet(std::size_t index) const { return const_cast<Workbook*>(this)->worksheet(index); }

std::optional<std::size_t> Workbook::activeSheetIndex() const { return m_impl->activeSheet; }
numfmt::DateSystem Workbook::dateSystem() const { return m_impl->context.formatOptions.dateSystem; }

// One sheet with unsaved cell changes, a changed part or a pending failure is enough to report the
// workbook as modified.
bool Workbook::isModified() const
{
    // Walks sheetImpls, not worksheets, so every sheet the engine tracks is checked.
    for (const auto* sheet : m_impl->sheetImpls)
        if (sheet->hasChanges() || sheet->partChanged() || sheet->hasPendingFailure())
            return true;
    return false;
}

void Workbook::save(const userfile::KeepStep& keep)
{
    try {
        m_impl->save(keep);
    } catch (const userfile::UserFileError& error) {
        throw WorkbookError(error.what());
    } catch (const std::bad_alloc&) {
        throw WorkbookError("Cannot save " + path() + ": not enough memory");
    }
}

std::unique_ptr<Worksheet> WorkbookImpl::makeWorksheet(std::unique_ptr<WorksheetImpl> impl)
{
    return std::unique_ptr<Worksheet>(new Worksheet(std::move(impl)));
}

} // namespace xlsx

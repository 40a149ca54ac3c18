/*
 * Answers the block prompt with one fixed cell reference and ignores the prompt text. The sheet is
 * the one the reference names, found among the workbook's worksheets without regard to case, or
 * else the active sheet. The reference's rectangle on that sheet is returned as the range.
 */
#include "cli/ReferenceBlockPicker.h"

#include <QString>

namespace quill::cli {

ReferenceBlockPicker::ReferenceBlockPicker(CellReference reference)
    : m_reference(std::move(reference))
{
}

std::shared_ptr<host::Range> ReferenceBlockPicker::pickBlock(const host::Workbook& workbook, const std::string&)
{
    std::shared_ptr<host::Worksheet> sheet;
    if (!m_reference.sheet) {
        sheet = workbook.activeSheet();
    } else {
        // Sheet names compare without regard to case, as in the spreadsheet.
        const QString wanted = QString::fromStdString(*m_reference.sheet);
        // The loop does not stop at a match, so when several names differ only by case, the last
        // one in worksheets() order is picked.
        for (const std::shared_ptr<host::Worksheet>& candidate : workbook.worksheets())
            if (QString::fromStdString(candidate->name()).compare(wanted, Qt::CaseInsensitive) == 0)
                sheet = candidate;
        if (!sheet)
            throw host::HostError("The workbook has no worksheet named \"" + *m_reference.sheet + "\" for the block "
                                  + m_reference.toString() + ".");
    }
    const xlsx::CellRect& area = m_reference.area;
    return sheet->block(area.firstRow, area.firstColumn, area.lastRow, area.lastColumn);
}

} // namespace quill::cli

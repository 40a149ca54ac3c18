/*
 * Adapts one engine workbook to the host's Workbook interface. Each of its worksheets is wrapped
 * once, at construction, and every call is refused after the instance has quit. Engine calls go
 * through engineCall, so the engine's failures arrive as HostError.
 */
#include "host/embedded/EmbeddedWorkbook.h"

namespace quill::host {

EmbeddedWorkbook::EmbeddedWorkbook(std::shared_ptr<EmbeddedInstance> instance, xlsx::Workbook& workbook)
    : m_instance(std::move(instance))
    , m_workbook(workbook)
{
    // One object per worksheet, so that every enumeration hands out the same ones.
    const std::size_t count = m_workbook.worksheetCount();
    m_sheets.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        m_sheets.push_back(std::make_shared<EmbeddedWorksheet>(m_instance, m_workbook.worksheet(i)));
}

std::string EmbeddedWorkbook::path() const
{
    m_instance->ensureAlive();
    return m_workbook.path();
}

std::shared_ptr<Worksheet> EmbeddedWorkbook::activeSheet() const
{
    const std::optional<std::size_t> index = engineCall(*m_instance, [&] { return m_workbook.activeSheetIndex(); });
    // The engine may give no index, or one past the wrapped worksheets; both are refused.
    if (!index || *index >= m_sheets.size())
        throw HostError("The active sheet of " + m_workbook.path()
                        + " is not a worksheet (a chart sheet, for instance), so it has no cells to round.");
    return m_sheets[*index];
}

std::vector<std::shared_ptr<Worksheet>> EmbeddedWorkbook::worksheets() const
{
    m_instance->ensureAlive();
    return {m_sheets.begin(), m_sheets.end()};
}

void EmbeddedWorkbook::save()
{
    // The instance's keep step runs right before the file is replaced.
    engineCall(*m_instance, [&] { m_workbook.save(m_instance->keep); });
}

bool EmbeddedWorkbook::isModified() const
{
    return engineCall(*m_instance, [&] { return m_workbook.isModified(); });
}

} // namespace quill::host

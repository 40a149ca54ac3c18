/*
 * Implements one embedded engine instance. The shared EmbeddedInstance holds the locale, block
 * picker, keep step, read-only flag, visibility, quit flag and engine workbooks, while this object
 * keeps the EmbeddedWorkbook wrappers it hands out. Members other than the constructor call
 * ensureAlive or go through engineCall first.
 */
#include "host/embedded/EmbeddedApplication.h"

#include "host/embedded/EmbeddedWorkbook.h"

namespace quill::host {

EmbeddedApplication::EmbeddedApplication(const numfmt::NumberLocale& locale, std::shared_ptr<BlockPicker> picker,
                                         userfile::KeepStep keep, bool readOnly)
    : m_instance(std::make_shared<EmbeddedInstance>())
{
    m_instance->locale = locale;
    m_instance->picker = std::move(picker);
    m_instance->keep = std::move(keep);
    m_instance->readOnly = readOnly;
}

std::string EmbeddedApplication::name() const
{
    m_instance->ensureAlive();
    return kApplicationName;
}

void EmbeddedApplication::open(const std::string& path)
{
    xlsx::OpenOptions options;
    options.locale = m_instance->locale;
    options.readOnly = m_instance->readOnly;
    // If opening throws, nothing is added to either list, so both lists keep the same length.
    std::unique_ptr<xlsx::Workbook> opened
        = engineCall(*m_instance, [&] { return xlsx::Workbook::open(path, options); });
    // The wrapper takes a reference to the engine workbook before the unique_ptr moves into the
    // instance's list; moving the pointer leaves the workbook where it is.
    auto workbook = std::make_shared<EmbeddedWorkbook>(m_instance, *opened);
    m_instance->workbooks.push_back(std::move(opened));
    m_workbooks.push_back(std::move(workbook));
}

int EmbeddedApplication::workbooksCount() const
{
    m_instance->ensureAlive();
    return static_cast<int>(m_workbooks.size());
}

std::shared_ptr<Workbook> EmbeddedApplication::workbook(int index) const
{
    m_instance->ensureAlive();
    // workbookPosition turns index 1 into position 0 and throws HostError outside 1 to count.
    return m_workbooks[workbookPosition(index, m_workbooks.size())];
}

void EmbeddedApplication::setVisible(bool visible)
{
    m_instance->ensureAlive();
    m_instance->visible = visible;
}

bool EmbeddedApplication::isVisible() const
{
    m_instance->ensureAlive();
    return m_instance->visible;
}

std::shared_ptr<Range> EmbeddedApplication::inputBoxRange(const std::string& prompt)
{
    m_instance->ensureAlive();
    if (!m_instance->picker)
        throw HostError("No block of cells can be marked here: nothing is set up to ask for one.");
    if (m_workbooks.empty())
        throw HostError("No workbook is open to mark a block of cells in.");
    // The block is picked in the workbook opened last.
    return m_instance->picker->pickBlock(*m_workbooks.back(), prompt);
}

void EmbeddedApplication::quit()
{
    m_instance->ensureAlive();
    // m_workbooks keeps its wrappers, so the count is not reset here; ensureAlive now throws
    // before it is read.
    m_instance->quit = true;
    // Closing without saving: nothing of this instance writes a file again.
    m_instance->workbooks.clear();
}

} // namespace quill::host

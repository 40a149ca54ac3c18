/*
 * Implements the application object of the office back end on top of one shared OfficeInstance.
 * Every public method first checks that the instance has not quit. Workbooks are built against
 * that same instance and kept in the order they were opened. Quitting closes each of them and
 * hands the instance's office back to OfficePool.
 */
#include "host/libreoffice/OfficeApplication.h"

#include "host/libreoffice/OfficePool.h"
#include "host/libreoffice/OfficeWorkbook.h"

namespace quill::host {

// No office process is taken here; OfficeInstance::ensureOffice takes one from the pool when a
// call first needs it.
OfficeApplication::OfficeApplication(const OfficeSettings& settings, const numfmt::NumberLocale& locale,
                                     std::shared_ptr<BlockPicker> picker)
    : m_instance(std::make_shared<OfficeInstance>())
{
    m_instance->settings = settings;
    m_instance->locale = locale;
    m_instance->picker = std::move(picker);
}

OfficeApplication::~OfficeApplication() = default;

std::string OfficeApplication::name() const
{
    m_instance->ensureAlive();
    return kOfficeApplicationName;
}

void OfficeApplication::open(const std::string& path)
{
    m_instance->ensureAlive();
    m_workbooks.push_back(std::make_shared<OfficeWorkbook>(m_instance, path));
}

int OfficeApplication::workbooksCount() const
{
    m_instance->ensureAlive();
    return static_cast<int>(m_workbooks.size());
}

std::shared_ptr<Workbook> OfficeApplication::workbook(int index) const
{
    m_instance->ensureAlive();
    // Indexes count from 1: with 3 workbooks open, 1 to 3 map to m_workbooks[0] to [2], and 0 or 4
    // throws.
    if (index < 1 || static_cast<std::size_t>(index) > m_workbooks.size())
        throw HostError("There is no open workbook number " + std::to_string(index) + " ("
                        + std::to_string(m_workbooks.size()) + " open).");
    return m_workbooks[static_cast<std::size_t>(index) - 1];
}

void OfficeApplication::setVisible(bool visible)
{
    // The office stays headless; being visible only lets the block dialog show the workbook.
    m_instance->ensureAlive();
    m_instance->visible = visible;
}

std::shared_ptr<Range> OfficeApplication::inputBoxRange(const std::string& prompt)
{
    m_instance->ensureAlive();
    if (!m_instance->picker)
        throw HostError("No block of cells can be marked here: nothing is set up to ask for one.");
    if (m_workbooks.empty())
        throw HostError("No workbook is open to mark a block of cells in.");
    // The block is asked for in the most recently opened workbook.
    return m_instance->picker->pickBlock(*m_workbooks.back(), prompt);
}

void OfficeApplication::quit()
{
    m_instance->ensureAlive();
    closeAll();
}

void OfficeApplication::closeAll()
{
    // Set first, so every later ensureAlive on this instance throws, including calls that come
    // through its workbooks.
    m_instance->quit = true;
    for (const std::shared_ptr<OfficeWorkbook>& workbook : m_workbooks)
        workbook->close();
    // giveBack drops a null or unusable office, so a broken process is never pooled again.
    OfficePool::instance().giveBack(std::move(m_instance->office));
}

} // namespace quill::host

/*
 * Presents one spreadsheet instance over up to two back ends, the embedded engine and LibreOffice,
 * each created on the first file that needs it. m_workbooks records, in opening order, each
 * workbook's back end and its index there, so workbook(i) maps the outer 1-based number to the
 * back end's own. The visibility flag is kept and applied to each back end as it is handed out,
 * and once quit has run every call throws.
 */
#include "host/AutoApplication.h"

#include "host/FileKind.h"
#include "host/LibreOfficeLoader.h"

#include <exception>

namespace quill::host {

AutoApplication::AutoApplication(Setup setup)
    : m_setup(std::move(setup))
{
}

void AutoApplication::ensureAlive() const
{
    if (m_quit)
        throw HostError("The spreadsheet instance has quit; its workbooks are closed.");
}

std::string AutoApplication::name() const
{
    ensureAlive();
    return "Microsoft Excel";
}

Application& AutoApplication::backEndFor(const std::string& path)
{
    bool office = m_setup.engine == Engine::LibreOffice;
    std::string extension = ".xlsx";
    // With Engine::Embedded the file is not probed and goes straight to the embedded engine.
    // Otherwise a refused file throws before any back end starts. LibreOffice is chosen when it is
    // forced or when the format is not Office Open XML, and the probed extension goes into its
    // missing-Calc message.
    if (m_setup.engine != Engine::Embedded) {
        const FileKind kind = ProbeWorkbookFile(path);
        if (kind.format == WorkbookFormat::Refused)
            throw HostError("Cannot open " + path + ": " + kind.problem + ".");
        office = office || kind.format != WorkbookFormat::OfficeOpenXml;
        extension = kind.extension;
    }
    if (!office) {
        if (!m_embedded)
            m_embedded = m_setup.makeEmbedded();
        m_embedded->setVisible(m_visible);
        return *m_embedded;
    }
    if (!m_office) {
        try {
            LibreOfficeBackend& backend = LoadLibreOfficeBackend(m_setup.office, extension);
            m_office = backend.createInstance(m_setup.office, m_setup.locale, m_setup.picker);
        } catch (const HostError& error) {
            throw HostError("Cannot open " + path + ": " + error.what());
        }
    }
    m_office->setVisible(m_visible);
    return *m_office;
}

void AutoApplication::open(const std::string& path)
{
    ensureAlive();
    Application& backEnd = backEndFor(path);
    backEnd.open(path);
    // The back end's count just after open is taken as the new workbook's index there; e.g. the
    // second file sent to LibreOffice is recorded as (office, 2).
    m_workbooks.emplace_back(&backEnd, backEnd.workbooksCount());
}

int AutoApplication::workbooksCount() const
{
    ensureAlive();
    return static_cast<int>(m_workbooks.size());
}

std::shared_ptr<Workbook> AutoApplication::workbook(int index) const
{
    ensureAlive();
    if (index < 1 || static_cast<std::size_t>(index) > m_workbooks.size())
        throw HostError("There is no open workbook number " + std::to_string(index) + " ("
                        + std::to_string(m_workbooks.size()) + " open).");
    const auto& [backEnd, there] = m_workbooks[static_cast<std::size_t>(index) - 1];
    return backEnd->workbook(there);
}

void AutoApplication::setVisible(bool visible)
{
    ensureAlive();
    m_visible = visible;
    for (const std::shared_ptr<Application>& backEnd : {m_embedded, m_office})
        if (backEnd)
            backEnd->setVisible(visible);
}

std::shared_ptr<Range> AutoApplication::inputBoxRange(const std::string& prompt)
{
    ensureAlive();
    if (m_workbooks.empty()) {
        if (!m_setup.picker)
            throw HostError("No block of cells can be marked here: nothing is set up to ask for one.");
        throw HostError("No workbook is open to mark a block of cells in.");
    }
    // The block is marked in the workbook opened last.
    return m_workbooks.back().first->inputBoxRange(prompt);
}

void AutoApplication::quit()
{
    ensureAlive();
    m_quit = true;
    std::exception_ptr first;
    for (const std::shared_ptr<Application>& backEnd : {m_embedded, m_office}) {
        if (!backEnd)
            continue;
        try {
            backEnd->quit();
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}

} // namespace quill::host

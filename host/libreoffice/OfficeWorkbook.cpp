#include "host/libreoffice/OfficeWorkbook.h"

#include "host/libreoffice/EmergencyCleanup.h"
#include "userfile/TemporaryFiles.h"
#include "userfile/UserFile.h"
#include "userfile/UserFileError.h"
#include "xlsx/package/BiffHeader.h"
#include "xlsx/package/CompoundFile.h"
#include "xlsx/package/OpenDocumentSettings.h"
#include "xlsx/package/WorkbookError.h"

#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/document/MacroExecMode.hpp>
#include <com/sun/star/document/UpdateDocMode.hpp>
#include <com/sun/star/frame/XLoadable.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/util/XCloseable.hpp>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string_view>

namespace quill::host {

namespace css = uno::css;
using css::uno::Reference;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

namespace {

// What a hidden office does not tell about an .xls: the sheet it opens at
// (only a shown view takes it from the file), and which formula results are
// truth values (shown as 1 or 0 without a recalculation, where the
// spreadsheet shows TRUE or FALSE; rounding them would replace the formulas).
void readExcelFacts(OfficeDocument& document, std::size_t sheetCount)
{
    try {
        xlsx::CompoundFile file(document.path);
        for (const char* name : {"Workbook", "Book"}) {
            if (!file.hasRootStream(name))
                continue;
            const std::string stream = file.readRootStream(name, std::size_t{1} << 30);
            document.fileActiveSheet = static_cast<std::size_t>(xlsx::ReadBiffHeader(stream).activeSheet);
            int entries = 0;
            const std::vector<xlsx::BiffBooleanFormula> booleans = xlsx::ReadBiffBooleanFormulas(stream, entries);
            if (static_cast<std::size_t>(entries) != sheetCount)
                return; // sheets LibreOffice does not show as such: no safe way to match them
            document.excelBooleans.resize(sheetCount);
            for (const xlsx::BiffBooleanFormula& cell : booleans)
                document.excelBooleans[static_cast<std::size_t>(cell.sheet)].push_back(cell);
            return;
        }
    } catch (const xlsx::WorkbookError&) {
        // A file LibreOffice opened but we cannot read: it keeps what the office shows.
    }
}

// A copy of the opened file in the office's own work folder, under the file's
// name (the office picks its filter by content and name).
std::string readingCopy(const Office& office, const userfile::UserFile& file)
{
    const std::filesystem::path folder = std::filesystem::path(office.workFolder()) / "reading";
    const std::filesystem::path copy = folder / userfile::newTemporaryName() / file.name();
    std::error_code error;
    std::filesystem::create_directories(copy.parent_path(), error);
    if (!error)
        std::filesystem::copy_file(file.readPath(), copy, error);
    // The copy of a read-only file would be opened read-only too.
    if (!error)
        std::filesystem::permissions(copy, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                     error);
    if (error)
        throw HostError("Cannot open " + file.path() + ": it cannot be copied for reading (" + error.message() + ")");
    return copy.string();
}

// The name of the sheet an OpenDocument file opens at, from its view settings.
std::optional<std::string> openDocumentActiveSheet(const std::string& path)
{
    std::optional<std::string> settings;
    try {
        settings = xlsx::ReadOpenDocumentSettings(path);
    } catch (const xlsx::WorkbookError&) {
        return std::nullopt;
    }
    if (!settings)
        return std::nullopt;
    const std::size_t item = settings->find("config:name=\"ActiveTable\"");
    const std::size_t open = item == std::string::npos ? item : settings->find('>', item);
    const std::size_t close = open == std::string::npos ? open : settings->find('<', open);
    if (close == std::string::npos)
        return std::nullopt;
    std::string name;
    const std::string_view raw = std::string_view(*settings).substr(open + 1, close - open - 1);
    for (std::size_t at = 0; at < raw.size(); ++at) {
        if (raw[at] != '&') {
            name += raw[at];
            continue;
        }
        bool known = false;
        for (const auto& [entity, text] : {std::pair{"&amp;", '&'}, std::pair{"&lt;", '<'}, std::pair{"&gt;", '>'},
                                           std::pair{"&quot;", '"'}, std::pair{"&apos;", '\''}})
            if (raw.substr(at).starts_with(entity)) {
                name += text;
                at += std::string_view(entity).size() - 1;
                known = true;
                break;
            }
        if (!known)
            return std::nullopt; // a character reference: left to the first sheet
    }
    return name;
}

// Loads the document into a spreadsheet model of its own, without a frame:
// no window, view or controller, which spares the office much of its work per
// file. A file the office cannot read comes back as nothing, as from a load
// with a frame.
Reference<css::lang::XComponent> loadWithoutView(Office& office, const rtl::OUString& url, const rtl::OUString& filter,
                                                 const std::vector<css::beans::PropertyValue>& arguments)
{
    const Reference<css::uno::XComponentContext> context = office.context();
    const Reference<css::frame::XLoadable> model(
        context->getServiceManager()->createInstanceWithContext("com.sun.star.sheet.SpreadsheetDocument", context),
        UNO_QUERY_THROW);
    std::vector<css::beans::PropertyValue> descriptor = arguments;
    descriptor.push_back(uno::Property("URL", css::uno::Any(url)));
    descriptor.push_back(uno::Property("FilterName", css::uno::Any(filter)));
    try {
        model->load(uno::Properties(descriptor));
    } catch (const css::lang::DisposedException&) {
        throw; // the connection went: the office's end says why
    } catch (const css::uno::Exception&) {
        if (!office.usable())
            throw;
        try {
            Reference<css::util::XCloseable>(model, UNO_QUERY_THROW)->close(true);
        } catch (const css::uno::Exception&) {
        }
        return {};
    }
    return Reference<css::lang::XComponent>(model, UNO_QUERY_THROW);
}

} // namespace

OfficeWorkbook::OfficeWorkbook(std::shared_ptr<OfficeInstance> instance, const std::string& path)
{
    const std::string what = "Cannot open " + path;
    // A file that may not be replaced is refused before an office starts.
    const bool readOnly = instance->settings.readOnly;
    std::unique_ptr<userfile::UserFile> file;
    try {
        file
            = std::make_unique<userfile::UserFile>(path, readOnly ? userfile::Access::Read : userfile::Access::Replace);
    } catch (const userfile::UserFileError& error) {
        throw HostError(error.what());
    }
    Office& office = instance->ensureOffice();
    // The office opens a file it may not write as read-only, and then takes no
    // change of a cell; for reading only it loads a private copy of the file
    // as it was opened, which also leaves nothing beside the user's file.
    std::string source = file->target();
    std::string copyFolder;
    if (readOnly) {
        source = readingCopy(office, *file);
        copyFolder = std::filesystem::path(source).parent_path().string();
    }
    const auto dropCopy = [&] {
        std::error_code error;
        if (!copyFolder.empty())
            std::filesystem::remove_all(copyFolder, error);
    };
    const std::vector<css::beans::PropertyValue> arguments{
        uno::Property("Hidden", css::uno::Any(true)),
        uno::Property("MacroExecutionMode", css::uno::Any(css::document::MacroExecMode::NEVER_EXECUTE)),
        uno::Property("UpdateDocMode", css::uno::Any(css::document::UpdateDocMode::NO_UPDATE)),
        uno::Property("AsTemplate", css::uno::Any(false)),
        uno::Property("ReadOnly", css::uno::Any(false)),
    };
    // The office reads the link's target; should another program replace it
    // meanwhile, the save finds the file changed and leaves it alone.
    const rtl::OUString url = uno::FileUrl(source);
    Reference<css::lang::XComponent> component;
    bool withoutView = false;
    try {
        // Loading without a view needs the filter beforehand: a file the office
        // takes for anything but a spreadsheet loads with a frame, as the office
        // opens it, and fails from there with what it is.
        const OfficeTimeLimit limit(instance->settings.timeLimit);
        const rtl::OUString filter = office.detectFilter(what, url, limit);
        withoutView = !filter.isEmpty() && office.readsSpreadsheets(filter, limit);
        component = office.guarded(what, limit, [&] {
            return withoutView ? loadWithoutView(office, url, filter, arguments)
                               : office.desktop()->loadComponentFromURL(url, "_blank", 0, uno::Properties(arguments));
        });
    } catch (...) {
        dropCopy();
        throw;
    }
    if (!component.is()) {
        dropCopy();
        throw HostError(what
                        + ": LibreOffice cannot read it (the file may be damaged, or be in a format it "
                          "does not know).");
    }
    m_document = std::make_shared<OfficeDocument>();
    m_document->instance = std::move(instance);
    m_document->office = m_document->instance->office;
    m_document->path = path;
    m_document->file = std::move(file);
    m_document->component = component;
    m_document->readingCopy = copyFolder;
    m_document->withoutView = withoutView;
    try {
        inspect();
    } catch (...) {
        close();
        throw;
    }
}

void OfficeWorkbook::inspect()
{
    const std::string what = "Cannot open " + m_document->path;
    std::vector<std::string> names;
    m_document->call(what, [&] {
        const Reference<css::sheet::XSpreadsheetDocument> spreadsheet(m_document->component, UNO_QUERY);
        if (!spreadsheet.is())
            throw HostError(what + ": LibreOffice reads it as a document that is not a spreadsheet.");
        const Reference<css::frame::XModel> model(m_document->component, UNO_QUERY_THROW);
        for (const css::beans::PropertyValue& argument : model->getArgs())
            if (argument.Name == "FilterName")
                argument.Value >>= m_document->filter;
        if (Reference<css::frame::XStorable>(model, UNO_QUERY_THROW)->isReadonly())
            throw HostError(what + ": LibreOffice opened it read-only (it has a password to modify it).");
        // Faster bulk changes, and row heights left as saved.
        const Reference<css::beans::XPropertySet> properties(model, UNO_QUERY_THROW);
        properties->setPropertyValue("IsUndoEnabled", css::uno::Any(false));
        properties->setPropertyValue("IsAdjustHeightEnabled", css::uno::Any(false));
        for (const rtl::OUString& name : spreadsheet->getSheets()->getElementNames())
            names.push_back(uno::ToUtf8(name));
    });
    if (!m_document->office->canSaveWith(m_document->filter))
        throw HostError(what + ": LibreOffice can read this format (" + uno::ToUtf8(m_document->filter)
                        + ") but cannot save it, so the file is left unchanged.");
    if (m_document->filter.startsWith("MS Excel 97"))
        readExcelFacts(*m_document, names.size());
    else if (m_document->withoutView && !m_document->fileActiveSheet)
        if (const std::optional<std::string> active = openDocumentActiveSheet(m_document->file->target()))
            if (const auto found = std::find(names.begin(), names.end(), *active); found != names.end())
                m_document->fileActiveSheet = static_cast<std::size_t>(found - names.begin());
    m_document->sheetNames = names;
    for (std::size_t i = 0; i < names.size(); ++i)
        m_sheets.push_back(std::make_shared<OfficeWorksheet>(m_document, static_cast<sal_Int32>(i), names[i]));
}

std::string OfficeWorkbook::path() const
{
    m_document->ensureOpen();
    return m_document->path;
}

std::shared_ptr<Worksheet> OfficeWorkbook::activeSheet() const
{
    m_document->ensureOpen();
    if (const std::optional<std::size_t> index = m_document->fileActiveSheet; index && *index < m_sheets.size())
        return m_sheets[*index];
    const std::string active = m_document->call("Cannot read the active sheet of " + m_document->path, [&] {
        const Reference<css::frame::XModel> model(m_document->component, UNO_QUERY_THROW);
        const Reference<css::sheet::XSpreadsheetView> view(model->getCurrentController(), UNO_QUERY);
        if (!view.is())
            return std::string();
        return uno::ToUtf8(Reference<css::container::XNamed>(view->getActiveSheet(), UNO_QUERY_THROW)->getName());
    });
    for (const std::shared_ptr<OfficeWorksheet>& sheet : m_sheets)
        if (sheet->name() == active)
            return sheet;
    if (!m_sheets.empty() && active.empty())
        return m_sheets.front();
    throw HostError("The active sheet of " + m_document->path + " is not a worksheet, so it has no cells to round.");
}

std::vector<std::shared_ptr<Worksheet>> OfficeWorkbook::worksheets() const
{
    m_document->ensureOpen();
    return {m_sheets.begin(), m_sheets.end()};
}

void OfficeWorkbook::save()
{
    m_document->ensureOpen();
    for (const std::shared_ptr<OfficeWorksheet>& sheet : m_sheets)
        sheet->flush();
    try {
        store();
    } catch (const userfile::UserFileError& error) {
        throw HostError(error.what());
    }
    m_document->modified = false;
    // What was saved is the file a later save checks against.
    try {
        m_document->file = std::make_unique<userfile::UserFile>(m_document->path);
    } catch (const userfile::UserFileError&) {
        // The next save, if any, finds the file changed and says so.
    }
}

bool OfficeWorkbook::isModified() const
{
    m_document->ensureOpen();
    for (const std::shared_ptr<OfficeWorksheet>& sheet : m_sheets)
        sheet->flush();
    return m_document->modified;
}

namespace {

// A hidden office writes an OpenDocument file without view settings (active
// sheet, cursor, zoom, frozen panes); the original's are carried over.
std::optional<std::string> settingsToKeep(const OfficeDocument& document, const std::string& original)
{
    const std::string filter = uno::ToUtf8(document.filter);
    if (!filter.starts_with("calc8") && filter != "OpenDocument Spreadsheet Flat XML")
        return std::nullopt;
    try {
        return xlsx::ReadOpenDocumentSettings(original);
    } catch (const xlsx::WorkbookError&) {
        return std::nullopt; // unreadable settings: the file keeps what LibreOffice writes
    }
}

} // namespace

void OfficeWorkbook::store()
{
    const userfile::UserFile& file = *m_document->file;
    const std::optional<std::string> settings = settingsToKeep(*m_document, file.target());
    // The office writes to a named temporary beside the file, a name every walk skips.
    userfile::Replacement replacement = file.beginReplacement(userfile::TemporaryKind::Named);
    const int guard = emergency::AddFile(replacement.path());
    try {
        const rtl::OUString url = uno::FileUrl(replacement.path());
        m_document->call("Cannot save " + m_document->path, [&] {
            Reference<css::frame::XStorable>(m_document->component, UNO_QUERY_THROW)
                ->storeToURL(url,
                             uno::Properties({uno::Property("FilterName", css::uno::Any(m_document->filter)),
                                              uno::Property("Overwrite", css::uno::Any(true))}));
        });
        if (settings) {
            // The settings go through a scratch file of their own, named so that walks skip it
            // and a later run removes it should this one be killed meanwhile.
            const std::string scratch
                = std::filesystem::path(replacement.path()).replace_filename(userfile::newTemporaryName());
            const int settingsGuard = emergency::AddFile(scratch);
            try {
                xlsx::ReplaceOpenDocumentSettings(replacement.path(), *settings, scratch);
            } catch (const xlsx::WorkbookError&) {
                // The copy as LibreOffice wrote it is whole; only the view settings are its own.
            }
            emergency::RemoveFile(settingsGuard);
        }
        replacement.commit(m_document->instance->settings.keep);
    } catch (...) {
        emergency::RemoveFile(guard);
        throw;
    }
    emergency::RemoveFile(guard);
}

void OfficeWorkbook::close()
{
    if (m_document)
        m_document->close();
}

} // namespace quill::host

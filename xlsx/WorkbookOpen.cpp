/*
 * Opens a workbook package from a path and builds its worksheets. The constructor stores the path
 * and locale in the shared context. readPackage then refuses files that are not Office Open XML,
 * reads the content types, and finds the main part through _rels/.rels. It requires that part to
 * be a workbook, reads the workbook's relationships and part, loads styles and shared strings, and
 * makes one Worksheet for each worksheet sheet. Every read goes through package(), which opens the
 * user file and its zip directory again whenever the zip reader has been reset. Each failure
 * throws WorkbookError naming the path.
 */
#include "xlsx/internal/ContentTypesPart.h"
#include "xlsx/internal/PartName.h"
#include "xlsx/internal/SharedStringsPart.h"
#include "xlsx/internal/StylesPart.h"
#include "xlsx/internal/WorkbookImpl.h"

namespace xlsx {

namespace {

// The main-part content types that are accepted, compared exactly by requireWorkbookType: workbook
// and template, each with and without macros.
const char* const kWorkbookTypes[] = {
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
    "application/vnd.ms-excel.sheet.macroEnabled.main+xml",
    "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml",
    "application/vnd.ms-excel.template.macroEnabled.main+xml",
};

// Appended to every refusal of a package that is not one of these four kinds, so the message says
// what can be opened.
const char* const kVersionOpens = "this version opens .xlsx, .xlsm, .xltx and .xltm";

} // namespace

WorkbookImpl::WorkbookImpl(const std::string& path, const OpenOptions& openOptions)
    : options(openOptions)
{
    context.path = path;
    context.typingLocale = options.locale;
    // The pointer goes into context.typingLocale rather than into options, so it stays valid for
    // as long as the context does; the locale must be copied first.
    context.formatOptions.locale = &context.typingLocale;
    // Runs last, once the context is ready; any WorkbookError it throws makes the construction
    // fail.
    readPackage();
}

std::string WorkbookImpl::what() const { return "Cannot open " + context.path; }

// Returns the entry's name as the zip directory holds it, which later reads and the save match
// entries by; nullopt when find gives a negative index.
std::optional<std::string> WorkbookImpl::storedName(const std::string& partName)
{
    const long index = package().find(partName);
    if (index < 0)
        return std::nullopt;
    return package().entries()[static_cast<std::size_t>(index)].name;
}

std::string WorkbookImpl::readPart(const std::string& partName, bool required)
{
    const long index = package().find(partName);
    if (index < 0) {
        // With required false, a missing part reads as an empty string, so callers cannot tell it
        // from an empty part; readMainPartName treats both alike.
        if (required)
            throw WorkbookError(what() + ": the package has no part " + partName);
        return {};
    }
    return package().readExpandedString(package().entries()[static_cast<std::size_t>(index)]);
}

// Always required, and gives the expanded bytes; each worksheet calls it through its reader only
// when it first loads its XML.
ByteBuffer WorkbookImpl::readPartBuffer(const std::string& partName)
{
    const long index = package().find(partName);
    if (index < 0)
        throw WorkbookError(what() + ": the package has no part " + partName);
    return package().readExpanded(package().entries()[static_cast<std::size_t>(index)]);
}

void WorkbookImpl::readPackage()
{
    // openZip throws before any part is parsed when the file is not a package at all.
    openZip();
    const std::string contentTypesPart(kContentTypesPart);
    const ContentTypes contentTypes
        = readContentTypesPart(readPart(contentTypesPart, true), what() + ": " + contentTypesPart);
    const std::string mainPart = readMainPartName();
    requireWorkbookType(contentTypes.typeOf(mainPart));
    const auto relationships = readWorkbookRelationships(mainPart);
    // workbookPart is set by readWorkbookRelationships just above, so these two calls must stay in
    // this order.
    const WorkbookPartInfo workbook = readWorkbookPart(readPart(workbookPart, true), what() + ": " + workbookPart);
    // Only a true date1904 changes the date system; otherwise the context keeps the one it has.
    if (workbook.date1904)
        context.formatOptions.dateSystem = numfmt::DateSystem::Date1904;
    readRelatedParts(relationships);
    addWorksheets(workbook, relationships);
}

userfile::Access WorkbookImpl::access() const
{
    return options.readOnly ? userfile::Access::Read : userfile::Access::Replace;
}

// The user's file, and its zip directory read through the file userfile opened; the
// package must already be known to be one.
void WorkbookImpl::openFile()
{
    file = std::make_unique<userfile::UserFile>(context.path, access());
    openDirectory();
}

void WorkbookImpl::openDirectory()
{
    // Reads through file->readPath(), so file must already be set; the limits bound each part's
    // size and expansion ratio.
    zip = std::make_unique<ZipReader>(file->readPath(), ZipLimits{options.maxPartSize, options.maxExpansionRatio},
                                      context.path);
}

ZipReader& WorkbookImpl::package()
{
    // Only when no zip reader is open: if the user file is still held, only its directory is read
    // again; otherwise both are opened. Userfile errors become WorkbookError with the same text.
    if (!zip) {
        try {
            if (file)
                openDirectory();
            else
                openFile();
        } catch (const userfile::UserFileError& error) {
            throw WorkbookError(error.what());
        }
    }
    return *zip;
}

// Opens the zip directory, after refusing files that are no Office Open XML package.
void WorkbookImpl::openZip()
{
    file = std::make_unique<userfile::UserFile>(context.path, access());
    const std::string problem = describeNonPackage(file->readPath());
    if (!problem.empty())
        throw WorkbookError(problem.starts_with("is ") ? context.path + " " + problem : what() + ": " + problem);
    openDirectory();

    // This is checked before the content types, so an .ods file gets a message naming its format
    // rather than "not an Office Open XML package".
    if (package().find("mimetype") >= 0) {
        const std::string mime = readPart("mimetype", false);
        if (mime.starts_with("application/vnd.oasis.opendocument"))
            throw WorkbookError(context.path + " is an OpenDocument file (.ods); " + kVersionOpens);
    }
    if (package().find(kContentTypesPart) < 0)
        throw WorkbookError(what() + ": not an Office Open XML package (it has no [Content_Types].xml)");
}

std::string WorkbookImpl::readMainPartName()
{
    const std::string rels = readPart("_rels/.rels", false);
    if (rels.empty())
        throw WorkbookError(what() + ": not an Office Open XML package (it has no _rels/.rels)");
    const std::string mainPart = readMainDocumentName(rels, what() + ": _rels/.rels");
    if (mainPart.empty())
        throw WorkbookError(what() + ": the package names no main document");
    return mainPart;
}

void WorkbookImpl::requireWorkbookType(const std::string& contentType) const
{
    for (const char* type : kWorkbookTypes)
        if (contentType == type)
            return;
    // Binary workbooks are recognised by a substring of the type, only to give a more specific
    // message; every other type gets the generic refusal.
    if (contentType.find("sheet.binary") != std::string::npos)
        throw WorkbookError(context.path + " is an Excel binary workbook (.xlsb); " + kVersionOpens);
    throw WorkbookError(what() + ": not a workbook (its main part is of type \"" + contentType + "\"); "
                        + kVersionOpens);
}

// Finds the workbook part and its relationships part, and reads the latter.
std::map<std::string, Relationship> WorkbookImpl::readWorkbookRelationships(const std::string& mainPart)
{
    const auto mainName = storedName(mainPart);
    if (!mainName)
        throw WorkbookError(what() + ": the package has no part " + mainPart);
    // Stored as a member for readPackage, and later for the save, which matches entries by this
    // stored name.
    workbookPart = *mainName;
    const auto relsName = storedName(relationshipsPartOf(workbookPart));
    if (!relsName)
        throw WorkbookError(what() + ": the workbook has no relationships part");
    workbookRelsPart = *relsName;
    return readRelationshipsPart(readPart(workbookRelsPart, true), what() + ": " + workbookRelsPart, workbookPart);
}

// Styles, shared strings and the calculation chain: parts the workbook may lack.
void WorkbookImpl::readRelatedParts(const std::map<std::string, Relationship>& relationships)
{
    // External targets are skipped. A styles or shared-strings target missing from the package is
    // skipped silently. Only the calculation chain's stored name is recorded, and only if the part
    // exists.
    for (const auto& [id, rel] : relationships) {
        if (rel.external)
            continue;
        if (rel.type.ends_with("/styles")) {
            if (package().find(rel.target) >= 0)
                readStylesPart(readPart(rel.target, true), what() + ": " + rel.target, context);
        } else if (rel.type.ends_with("/sharedStrings")) {
            if (package().find(rel.target) >= 0)
                readSharedStringsPart(readPart(rel.target, true), what() + ": " + rel.target, context.sharedStrings);
        } else if (rel.type.ends_with("/calcChain")) {
            if (const auto name = storedName(rel.target))
                calcChainPart = *name;
        }
    }
}

void WorkbookImpl::addWorksheets(const WorkbookPartInfo& workbook,
                                 const std::map<std::string, Relationship>& relationships)
{
    // tab counts every sheet entry, including the ones skipped below, because activeTab indexes
    // them all. activeSheet indexes worksheets instead: with entries (chart, Data) and activeTab
    // 1, activeSheet becomes 0. If the active tab is a skipped sheet, activeSheet is left
    // unchanged.
    for (std::size_t tab = 0; tab < workbook.sheets.size(); ++tab) {
        const SheetEntry& sheet = workbook.sheets[tab];
        const auto rel = relationships.find(sheet.relationshipId);
        if (rel == relationships.end())
            continue; // a sheet without a part (a module placeholder some writers leave) holds no cells
        if (!rel->second.type.ends_with("/worksheet"))
            continue; // chart, macro and dialog sheets are not worksheets
        const auto part = storedName(rel->second.target);
        if (!part)
            throw WorkbookError(what() + ": the part of sheet '" + sheet.name + "' is missing");
        if (static_cast<int>(tab) == workbook.activeTab)
            activeSheet = worksheets.size();
        auto impl = std::make_unique<WorksheetImpl>(context, sheet.name, *part, sheet.hidden,
                                                    [this, name = *part] { return readPartBuffer(name); });
        // Before a sheet loads, the other sheets whose loaded size exceeds
        // options.setAsideSheetsAbove are parked.
        impl->setBeforeLoad([this](const WorksheetImpl& loading, const std::function<void()>& startLoading) {
            setAsideOtherSheets(loading, startLoading);
        });
        // The impl is moved on into makeWorksheet, so sheetImpls keeps the raw pointer to reach it
        // later.
        sheetImpls.push_back(impl.get());
        worksheets.push_back(makeWorksheet(std::move(impl)));
    }
}

} // namespace xlsx

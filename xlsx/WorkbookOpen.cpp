#include "xlsx/internal/WorkbookImpl.h"
#include "xlsx/package/XmlReader.h"

#include <charconv>
#include <map>

namespace xlsx {

namespace {

bool isTrue(std::string_view value) { return value == "1" || value == "true"; }

bool endsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

int toInt(std::string_view text, int fallback)
{
    int value = fallback;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : fallback;
}

std::string lower(std::string_view text)
{
    std::string out(text);
    for (char& ch : out)
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch - 'A' + 'a');
    return out;
}

struct Relationship {
    std::string type;
    std::string target;
    bool external = false;
};

std::string relsPartOf(const std::string& part)
{
    const auto slash = part.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? part : part.substr(slash + 1);
    return folder + "_rels/" + file + ".rels";
}

const char* const kWorkbookTypes[] = {
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
    "application/vnd.ms-excel.sheet.macroEnabled.main+xml",
    "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml",
    "application/vnd.ms-excel.template.macroEnabled.main+xml",
};

} // namespace

std::string resolvePartName(const std::string& sourcePart, std::string_view target)
{
    std::string decoded;
    for (std::size_t i = 0; i < target.size(); ++i) {
        if (target[i] == '%' && i + 2 < target.size()) {
            int value = 0;
            const auto [end, error] = std::from_chars(target.data() + i + 1, target.data() + i + 3, value, 16);
            if (error == std::errc() && end == target.data() + i + 3) {
                decoded.push_back(static_cast<char>(value));
                i += 2;
                continue;
            }
        }
        decoded.push_back(target[i] == '\\' ? '/' : target[i]);
    }
    std::string path;
    if (!decoded.empty() && decoded.front() == '/') {
        path = decoded.substr(1);
    } else {
        const auto slash = sourcePart.rfind('/');
        path = (slash == std::string::npos ? std::string() : sourcePart.substr(0, slash + 1)) + decoded;
    }
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto slash = path.find('/', start);
        const std::string piece = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (piece == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!piece.empty() && piece != ".") {
            parts.push_back(piece);
        }
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    std::string out;
    for (const auto& piece : parts)
        out += (out.empty() ? "" : "/") + piece;
    return out;
}

WorkbookImpl::WorkbookImpl(const std::string& path, const OpenOptions& openOptions)
    : options(openOptions)
{
    context.path = path;
    context.typingLocale = options.locale;
    context.formatOptions.locale = &context.typingLocale;
    readPackage();
}

std::string WorkbookImpl::what() const { return "Cannot open " + context.path; }

std::string WorkbookImpl::readPart(const std::string& partName, bool required)
{
    const long index = zip->find(partName);
    if (index < 0) {
        if (required)
            throw WorkbookError(what() + ": the package has no part " + partName);
        return {};
    }
    return zip->readExpandedString(zip->entries()[static_cast<std::size_t>(index)]);
}

ByteBuffer WorkbookImpl::readPartBuffer(const std::string& partName)
{
    const long index = zip->find(partName);
    if (index < 0)
        throw WorkbookError(what() + ": the package has no part " + partName);
    return zip->readExpanded(zip->entries()[static_cast<std::size_t>(index)]);
}

void WorkbookImpl::readPackage()
{
    const std::string problem = describeNonPackage(context.path);
    if (!problem.empty())
        throw WorkbookError(problem.starts_with("is ") ? context.path + " " + problem : what() + ": " + problem);
    zip = std::make_unique<ZipReader>(context.path, ZipLimits{options.maxPartSize, options.maxExpansionRatio});

    if (zip->find("mimetype") >= 0) {
        const std::string mime = readPart("mimetype", false);
        if (mime.starts_with("application/vnd.oasis.opendocument"))
            throw WorkbookError(context.path
                                + " is an OpenDocument file (.ods); this version opens .xlsx, .xlsm, .xltx and .xltm");
    }
    if (zip->find("[Content_Types].xml") < 0)
        throw WorkbookError(what() + ": not an Office Open XML package (it has no [Content_Types].xml)");

    std::map<std::string, std::string> defaults;
    std::map<std::string, std::string> overrides;
    {
        XmlReader reader;
        reader.onStart = [&](const XmlElement& element) {
            if (element.depth != 2)
                return;
            if (element.name == "Default")
                defaults[lower(element.attribute("Extension"))] = std::string(element.attribute("ContentType"));
            else if (element.name == "Override")
                overrides[lower(resolvePartName("", element.attribute("PartName")))]
                    = std::string(element.attribute("ContentType"));
        };
        reader.parse(readPart("[Content_Types].xml", true), what() + ": [Content_Types].xml");
    }

    std::string mainPart;
    {
        XmlReader reader;
        reader.onStart = [&](const XmlElement& element) {
            if (element.depth == 2 && element.name == "Relationship" && mainPart.empty()
                && endsWith(element.attribute("Type"), "/officeDocument"))
                mainPart = resolvePartName("", element.attribute("Target"));
        };
        const std::string rels = readPart("_rels/.rels", false);
        if (rels.empty())
            throw WorkbookError(what() + ": not an Office Open XML package (it has no _rels/.rels)");
        reader.parse(rels, what() + ": _rels/.rels");
    }
    if (mainPart.empty())
        throw WorkbookError(what() + ": the package names no main document");

    std::string contentType;
    if (const auto it = overrides.find(lower(mainPart)); it != overrides.end()) {
        contentType = it->second;
    } else {
        const auto dot = mainPart.rfind('.');
        if (const auto def
            = defaults.find(lower(mainPart.substr(dot == std::string::npos ? mainPart.size() : dot + 1)));
            def != defaults.end())
            contentType = def->second;
    }
    bool accepted = false;
    for (const char* type : kWorkbookTypes)
        accepted = accepted || contentType == type;
    if (!accepted) {
        if (contentType.find("sheet.binary") != std::string::npos)
            throw WorkbookError(
                context.path
                + " is an Excel binary workbook (.xlsb); this version opens .xlsx, .xlsm, .xltx and .xltm");
        throw WorkbookError(what() + ": not a workbook (its main part is of type \"" + contentType
                            + "\"); this version opens .xlsx, .xlsm, .xltx and .xltm");
    }
    readWorkbookPart(mainPart);
}

void WorkbookImpl::readWorkbookPart(const std::string& mainPart)
{
    const long mainIndex = zip->find(mainPart);
    if (mainIndex < 0)
        throw WorkbookError(what() + ": the package has no part " + mainPart);
    workbookPart = zip->entries()[static_cast<std::size_t>(mainIndex)].name;
    workbookRelsPart = relsPartOf(workbookPart);

    std::map<std::string, Relationship> relationships;
    {
        XmlReader reader;
        reader.onStart = [&](const XmlElement& element) {
            if (element.depth != 2 || element.name != "Relationship")
                return;
            Relationship rel;
            rel.type = std::string(element.attribute("Type"));
            rel.external = element.attribute("TargetMode") == "External";
            rel.target = rel.external ? std::string(element.attribute("Target"))
                                      : resolvePartName(workbookPart, element.attribute("Target"));
            relationships[std::string(element.attribute("Id"))] = rel;
        };
        const long rels = zip->find(workbookRelsPart);
        if (rels < 0)
            throw WorkbookError(what() + ": the workbook has no relationships part");
        workbookRelsPart = zip->entries()[static_cast<std::size_t>(rels)].name;
        reader.parse(readPart(workbookRelsPart, true), what() + ": " + workbookRelsPart);
    }

    struct SheetEntry {
        std::string name, id;
        bool hidden = false;
    };
    std::vector<SheetEntry> sheets;
    int activeTab = 0;
    bool sawView = false;
    {
        XmlReader reader;
        reader.onStart = [&](const XmlElement& element) {
            if (element.depth == 2 && element.name == "workbookPr") {
                if (isTrue(element.attribute("date1904")))
                    context.formatOptions.dateSystem = numfmt::DateSystem::Date1904;
            } else if (element.depth == 3 && element.name == "workbookView" && !sawView) {
                sawView = true;
                activeTab = toInt(element.attribute("activeTab"), 0);
            } else if (element.depth == 3 && element.name == "sheet") {
                SheetEntry entry;
                entry.name = std::string(element.attribute("name"));
                const auto state = element.attribute("state");
                entry.hidden = state == "hidden" || state == "veryHidden";
                for (const auto& [name, value] : element.attributes)
                    if (name == "id")
                        entry.id = std::string(value);
                sheets.push_back(std::move(entry));
            }
        };
        reader.parse(readPart(workbookPart, true), what() + ": " + workbookPart);
    }

    for (const auto& [id, rel] : relationships) {
        if (rel.external)
            continue;
        if (endsWith(rel.type, "/styles"))
            readStyles(rel.target);
        else if (endsWith(rel.type, "/sharedStrings"))
            readSharedStrings(rel.target);
        else if (endsWith(rel.type, "/calcChain") && zip->find(rel.target) >= 0)
            calcChainPart = zip->entries()[static_cast<std::size_t>(zip->find(rel.target))].name;
    }

    for (std::size_t tab = 0; tab < sheets.size(); ++tab) {
        const auto rel = relationships.find(sheets[tab].id);
        if (rel == relationships.end())
            continue; // a sheet without a part (a module placeholder some writers leave) holds no cells
        if (!endsWith(rel->second.type, "/worksheet"))
            continue; // chart, macro and dialog sheets are not worksheets
        const long index = zip->find(rel->second.target);
        if (index < 0)
            throw WorkbookError(what() + ": the part of sheet '" + sheets[tab].name + "' is missing");
        const std::string part = zip->entries()[static_cast<std::size_t>(index)].name;
        if (static_cast<int>(tab) == activeTab)
            activeSheet = worksheets.size();
        auto impl = std::make_unique<WorksheetImpl>(context, sheets[tab].name, part, sheets[tab].hidden,
                                                    [this, part] { return readPartBuffer(part); });
        sheetImpls.push_back(impl.get());
        worksheets.push_back(makeWorksheet(std::move(impl)));
    }
}

void WorkbookImpl::readStyles(const std::string& partName)
{
    if (zip->find(partName) < 0)
        return;
    XmlReader reader;
    bool inCellXfs = false;
    bool inXf = false;
    reader.onStart = [&](const XmlElement& element) {
        if (element.depth == 2 && element.name == "cellXfs")
            inCellXfs = true;
        else if (element.depth == 3 && element.name == "numFmt")
            context.customFormats[toInt(element.attribute("numFmtId"), -1)]
                = std::string(element.attribute("formatCode"));
        else if (element.depth == 3 && inCellXfs && element.name == "xf") {
            inXf = true;
            context.styles.push_back(CellStyle{toInt(element.attribute("numFmtId"), 0), true});
        } else if (element.depth == 4 && inXf && element.name == "protection") {
            const auto locked = element.attribute("locked");
            context.styles.back().locked = !(locked == "0" || locked == "false");
        }
    };
    reader.onEnd = [&](std::string_view name, std::size_t depth, std::size_t) {
        if (depth == 2 && name == "cellXfs")
            inCellXfs = false;
        else if (depth == 3 && name == "xf")
            inXf = false;
    };
    reader.parse(readPart(partName, true), what() + ": " + partName);
}

void WorkbookImpl::readSharedStrings(const std::string& partName)
{
    if (zip->find(partName) < 0)
        return;
    XmlReader reader;
    std::size_t textDepth = 0;
    std::size_t phoneticDepth = 0;
    reader.onStart = [&](const XmlElement& element) {
        if (element.depth == 2 && element.name == "si")
            context.sharedStrings.emplace_back();
        else if (element.name == "rPh" && phoneticDepth == 0)
            phoneticDepth = element.depth;
        else if (element.name == "t" && element.depth >= 3 && phoneticDepth == 0 && !context.sharedStrings.empty())
            textDepth = element.depth;
    };
    reader.onEnd = [&](std::string_view, std::size_t depth, std::size_t) {
        if (depth == textDepth)
            textDepth = 0;
        if (depth == phoneticDepth)
            phoneticDepth = 0;
    };
    reader.onText = [&](std::string_view text) {
        if (textDepth != 0)
            context.sharedStrings.back().append(text);
    };
    reader.parse(readPart(partName, true), what() + ": " + partName);
}

} // namespace xlsx

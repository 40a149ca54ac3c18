#include "xlsx/internal/WorkbookImpl.h"
#include "xlsx/package/ByteBuffer.h"
#include "xlsx/package/WorkbookError.h"
#include "xlsx/package/XmlReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace xlsx {

namespace {

thread_local std::function<void(std::string_view)> t_saveFaultHook;

void step(std::string_view name)
{
    if (t_saveFaultHook)
        t_saveFaultHook(name);
}

bool endsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The text with [begin, end) replaced by `insert`.
std::string spliced(const std::string& text, std::size_t begin, std::size_t end, std::string_view insert)
{
    std::string out;
    out.reserve(text.size() + insert.size());
    out.append(text, 0, begin);
    out.append(insert);
    out.append(text, end, std::string::npos);
    return out;
}

// workbook.xml with calcPr's fullCalcOnLoad set, so that the formulas left
// show fresh values when the file is next opened.
std::string withFullCalcOnLoad(const std::string& xml, const std::string& what)
{
    static constexpr std::string_view kAfterCalcPr[]
        = {"oleSize",       "customWorkbookViews", "pivotCaches",       "smartTagPr", "smartTagTypes",
           "webPublishing", "fileRecoveryPr",      "webPublishObjects", "extLst"};
    std::string rootPrefix;
    std::size_t calcBegin = std::string::npos, calcTagEnd = 0, insertAt = std::string::npos, rootEnd = 0;
    std::string calcQName;
    std::string calcValue;
    bool hasAttribute = false;
    XmlReader reader;
    reader.onStart = [&](const XmlElement& element) {
        if (element.depth == 1)
            rootPrefix = std::string(element.prefix);
        if (element.depth != 2)
            return;
        if (element.name == "calcPr" && calcBegin == std::string::npos) {
            calcBegin = element.begin;
            calcTagEnd = element.startTagEnd;
            calcQName = element.prefix.empty() ? "calcPr" : std::string(element.prefix) + ":calcPr";
            for (const auto& [name, value] : element.attributes)
                if (name == "fullCalcOnLoad") {
                    hasAttribute = true;
                    calcValue = std::string(value);
                }
        }
        if (insertAt == std::string::npos)
            for (auto name : kAfterCalcPr)
                if (element.name == name)
                    insertAt = element.begin;
    };
    reader.onEnd = [&](std::string_view, std::size_t depth, std::size_t end) {
        if (depth == 1)
            rootEnd = end;
    };
    reader.parse(xml, what);
    if (calcBegin != std::string::npos) {
        if (hasAttribute && (calcValue == "1" || calcValue == "true"))
            return xml;
        const std::string tag = xml.substr(calcBegin, calcTagEnd - calcBegin);
        if (hasAttribute) {
            const auto at = tag.find("fullCalcOnLoad");
            const auto quote = at == std::string::npos ? at : tag.find_first_of("\"'", at);
            const auto close = quote == std::string::npos ? quote : tag.find(tag[quote], quote + 1);
            if (close == std::string::npos)
                throw WorkbookError(what + ": an unreadable calcPr element");
            return spliced(xml, calcBegin + quote + 1, calcBegin + close, "1");
        }
        const std::size_t afterName = calcBegin + 1 + calcQName.size();
        return spliced(xml, afterName, afterName, " fullCalcOnLoad=\"1\"");
    }
    if (insertAt == std::string::npos) {
        insertAt = xml.rfind("</", rootEnd);
        if (insertAt == std::string::npos)
            return xml;
    }
    std::string element = "<";
    if (!rootPrefix.empty())
        element.append(rootPrefix).append(":");
    element.append("calcPr fullCalcOnLoad=\"1\"/>");
    return spliced(xml, insertAt, insertAt, element);
}

// The part without the elements at depth 2 that `drop` picks.
std::string withoutElements(const std::string& xml, const std::string& what,
                            const std::function<bool(const XmlElement&)>& drop)
{
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    std::size_t dropping = std::string::npos;
    XmlReader reader;
    reader.onStart = [&](const XmlElement& element) {
        if (element.depth == 2 && drop(element))
            dropping = element.begin;
    };
    reader.onEnd = [&](std::string_view, std::size_t depth, std::size_t end) {
        if (depth == 2 && dropping != std::string::npos) {
            spans.emplace_back(dropping, end);
            dropping = std::string::npos;
        }
    };
    reader.parse(xml, what);
    std::string out;
    std::size_t from = 0;
    for (const auto& [begin, end] : spans) {
        out.append(xml, from, begin - from);
        from = end;
    }
    out.append(xml, from);
    return out;
}

ZipEntry deflatedEntry(const ZipEntry& original, std::string_view data, ByteBuffer& compressed)
{
    ZipEntry entry = original;
    compressed = deflateRawBuffer(data);
    entry.method = 8;
    entry.uncompressedSize = data.size();
    entry.compressedSize = compressed.size();
    entry.crc = crc32Of(data);
    entry.flag &= 0x800u;
    return entry;
}

void syncPath(const std::string& path, bool directory)
{
    const int fd = ::open(path.c_str(), (directory ? O_DIRECTORY : 0) | O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error(std::strerror(errno));
    const int result = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (result != 0 && !directory)
        throw std::runtime_error(std::strerror(error));
}

} // namespace

void setSaveFaultHook(std::function<void(std::string_view step)> hook) { t_saveFaultHook = std::move(hook); }

void WorkbookImpl::save()
{
    const std::string& path = context.path;
    const std::string failure = "Cannot save " + path + ": ";

    for (auto* sheet : sheetImpls)
        sheet->applyEdits();
    bool changed = false;
    bool formulaReplaced = false;
    for (auto* sheet : sheetImpls) {
        changed = changed || sheet->partChanged();
        formulaReplaced = formulaReplaced || sheet->formulaReplaced();
    }
    if (formulaReplaced && !calcChainPart.empty())
        calcChainDropped = true;

    // The small parts a save changes.
    std::string workbookXml, relsXml, contentTypesXml;
    bool workbookChanged = false, relsChanged = false, typesChanged = false;
    if (changed) {
        const std::string original = readPart(workbookPart, true);
        workbookXml = withFullCalcOnLoad(original, failure + workbookPart);
        workbookChanged = workbookXml != original;
    }
    if (calcChainDropped) {
        relsXml = withoutElements(readPart(workbookRelsPart, true), failure + workbookRelsPart,
                                  [](const XmlElement& e) { return endsWith(e.attribute("Type"), "/calcChain"); });
        relsChanged = true;
        const std::string chain = "/" + calcChainPart;
        contentTypesXml = withoutElements(
            readPart("[Content_Types].xml", true), failure + "[Content_Types].xml", [&](const XmlElement& e) {
                return e.name == "Override" && resolvePartName("", e.attribute("PartName")) == calcChainPart;
            });
        typesChanged = true;
    }

    const std::filesystem::path target(path);
    const std::string folder = target.parent_path().empty() ? std::string(".") : target.parent_path().string();
    std::string temp = folder + "/." + target.filename().string() + ".saving-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        throw WorkbookError(failure + "cannot create a temporary file in " + folder + " (" + std::strerror(errno)
                            + ")");
    ::close(fd);
    try {
        {
            ZipWriter writer(temp, path);
            for (const ZipEntry& entry : zip->entries()) {
                step(entry.name);
                if (calcChainDropped && entry.name == calcChainPart)
                    continue;
                const std::string* replacement = nullptr;
                if (workbookChanged && entry.name == workbookPart)
                    replacement = &workbookXml;
                else if (relsChanged && entry.name == workbookRelsPart)
                    replacement = &relsXml;
                else if (typesChanged && entry.name == "[Content_Types].xml")
                    replacement = &contentTypesXml;
                ByteBuffer compressed;
                if (replacement) {
                    const ZipEntry written = deflatedEntry(entry, *replacement, compressed);
                    writer.addRaw(written, compressed.view());
                    continue;
                }
                WorksheetImpl* sheet = nullptr;
                for (auto* candidate : sheetImpls)
                    if (candidate->partChanged() && candidate->partName() == entry.name)
                        sheet = candidate;
                if (sheet) {
                    const ZipEntry written = deflatedEntry(entry, sheet->xml(), compressed);
                    writer.addRaw(written, compressed.view());
                    continue;
                }
                writer.addRaw(entry, zip->readRaw(entry));
            }
            step("close");
            writer.close();
        }
        step("sync");
        syncPath(temp, false);
        struct stat original { };
        if (::stat(path.c_str(), &original) == 0) {
            ::chmod(temp.c_str(), original.st_mode & 07777);
            if (::chown(temp.c_str(), original.st_uid, original.st_gid) != 0) {
                // Only the owner's group may differ; the file stays the user's.
            }
        }
        step("rename");
        if (::rename(temp.c_str(), path.c_str()) != 0)
            throw std::runtime_error(std::string("cannot replace the file (") + std::strerror(errno) + ")");
    } catch (const WorkbookError&) {
        ::unlink(temp.c_str());
        throw;
    } catch (const std::exception& error) {
        ::unlink(temp.c_str());
        throw WorkbookError(failure + error.what());
    }
    try {
        syncPath(folder, true);
    } catch (const std::exception&) {
        // The rename is done; a folder that cannot be synced changes nothing for the user.
    }
    for (auto* sheet : sheetImpls)
        sheet->markSaved();
    if (calcChainDropped) {
        calcChainPart.clear();
        calcChainDropped = false;
    }
    zip = std::make_unique<ZipReader>(path, ZipLimits{options.maxPartSize, options.maxExpansionRatio});
}

} // namespace xlsx

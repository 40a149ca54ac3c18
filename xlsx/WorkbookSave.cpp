#include "xlsx/internal/ContentTypesPart.h"
#include "xlsx/internal/RelationshipsPart.h"
#include "xlsx/internal/WorkbookImpl.h"
#include "xlsx/internal/WorkbookPart.h"
#include "xlsx/package/ByteBuffer.h"
#include "xlsx/package/ChunkedDeflate.h"
#include "xlsx/package/ThreadPool.h"
#include "xlsx/package/WorkbookError.h"

#include <new>

namespace xlsx {

namespace {

thread_local std::function<void(std::string_view)> t_saveFaultHook;

void step(std::string_view name)
{
    if (t_saveFaultHook)
        t_saveFaultHook(name);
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

void addDeflated(ZipWriter& writer, const ZipEntry& original, std::string_view data)
{
    ByteBuffer compressed;
    const ZipEntry written = deflatedEntry(original, data, compressed);
    writer.addRaw(written, compressed.view());
}

void addCompressed(ZipWriter& writer, const ZipEntry& original, const DeflatedPart& part, std::uint64_t size)
{
    ZipEntry entry = original;
    entry.method = 8;
    entry.uncompressedSize = size;
    entry.compressedSize = part.data.size();
    entry.crc = part.crc;
    entry.flag &= 0x800u;
    writer.addRaw(entry, part.data.view());
}

// A changed sheet: as it was set aside, or its XML compressed now.
void addSheet(ZipWriter& writer, const ZipEntry& original, const WorksheetImpl& sheet, const std::string& path)
{
    if (const DeflatedPart* part = sheet.deflated()) {
        addCompressed(writer, original, *part, sheet.deflatedFrom());
        return;
    }
    if (!sheet.isLoaded())
        throw WorkbookError("Cannot save " + path + ": the new sheet '" + sheet.name()
                            + "' is no longer in memory (an internal fault)");
    const DeflatedPart part = ChunkedDeflate(ThreadPool::shared()).compress(sheet.xml());
    addCompressed(writer, original, part, sheet.xml().size());
}

} // namespace

void WorkbookImpl::setAsideOtherSheets(const WorksheetImpl& loading, const std::function<void()>& startLoading)
{
    for (auto* sheet : sheetImpls)
        if (sheet != &loading && sheet->loadedSize() > options.setAsideSheetsAbove)
            sheet->park(ThreadPool::shared(), startLoading);
}

void setSaveFaultHook(std::function<void(std::string_view step)> hook) { t_saveFaultHook = std::move(hook); }

void WorkbookImpl::save(const userfile::KeepStep& keep)
{
    const bool sheetsChanged = applySheetEdits();
    const auto rewritten = rewrittenSmallParts(sheetsChanged);
    package();
    userfile::Replacement replacement = file->beginReplacement();
    try {
        writePackage(replacement.path(), rewritten);
    } catch (const WorkbookError&) {
        throw;
    } catch (const std::exception& error) {
        throw WorkbookError("Cannot save " + context.path + ": " + error.what());
    }
    // Checks that the file is still the one read, keeps it, renames; throws with the
    // file untouched otherwise.
    replacement.commit(keep);
    finishSave();
}

// Applies each sheet's edits and compresses its new part (each sheet's pieces on
// every thread, one sheet after the other as they share the workbook's caches);
// true when a sheet's part now differs from the file's. A replaced formula drops
// the calculation chain.
bool WorkbookImpl::applySheetEdits()
{
    ThreadPool& pool = ThreadPool::shared();
    for (auto* sheet : sheetImpls) {
        try {
            sheet->applyEditsDeflated(pool);
        } catch (const WorkbookError&) {
            throw;
        } catch (const std::bad_alloc&) {
            throw WorkbookError("Cannot save " + context.path + ": not enough memory");
        } catch (const std::exception& error) {
            throw WorkbookError("Cannot save " + context.path + ": " + error.what());
        }
    }
    bool changed = false;
    bool formulaReplaced = false;
    for (auto* sheet : sheetImpls) {
        changed = changed || sheet->partChanged();
        formulaReplaced = formulaReplaced || sheet->formulaReplaced();
    }
    if (formulaReplaced && !calcChainPart.empty())
        calcChainDropped = true;
    return changed;
}

// The small parts the save rewrites, by stored name: the workbook, to be
// recalculated on load; the relationships and content types that name a
// dropped calculation chain.
std::map<std::string, std::string> WorkbookImpl::rewrittenSmallParts(bool sheetsChanged)
{
    const std::string failure = "Cannot save " + context.path + ": ";
    std::map<std::string, std::string> parts;
    if (sheetsChanged) {
        const std::string original = readPart(workbookPart, true);
        std::string workbookXml = workbookWithFullCalcOnLoad(original, failure + workbookPart);
        if (workbookXml != original)
            parts.emplace(workbookPart, std::move(workbookXml));
    }
    if (calcChainDropped) {
        parts.emplace(
            workbookRelsPart,
            relationshipsWithoutType(readPart(workbookRelsPart, true), failure + workbookRelsPart, "/calcChain"));
        const std::string contentTypesPart(kContentTypesPart);
        parts.emplace(
            contentTypesPart,
            contentTypesWithoutOverride(readPart(contentTypesPart, true), failure + contentTypesPart, calcChainPart));
    }
    return parts;
}

// Every part in the package's order: rewritten parts and changed sheets
// deflated afresh, the rest copied as stored.
void WorkbookImpl::writePackage(const std::string& target, const std::map<std::string, std::string>& rewritten)
{
    ZipWriter writer(target, context.path);
    for (const ZipEntry& entry : package().entries()) {
        step(entry.name);
        if (calcChainDropped && entry.name == calcChainPart)
            continue;
        if (const auto part = rewritten.find(entry.name); part != rewritten.end())
            addDeflated(writer, entry, part->second);
        else if (const WorksheetImpl* sheet = changedSheetOf(entry.name))
            addSheet(writer, entry, *sheet, context.path);
        else
            writer.addRaw(entry, package().readRaw(entry));
    }
    step("close");
    writer.close();
}

WorksheetImpl* WorkbookImpl::changedSheetOf(const std::string& partName) const
{
    WorksheetImpl* sheet = nullptr;
    for (auto* candidate : sheetImpls)
        if (candidate->partChanged() && candidate->partName() == partName)
            sheet = candidate;
    return sheet;
}

// The file now holds what the workbook holds: nothing is pending any more.
void WorkbookImpl::finishSave()
{
    for (auto* sheet : sheetImpls)
        sheet->markSaved();
    if (calcChainDropped) {
        calcChainPart.clear();
        calcChainDropped = false;
    }
    // The path holds the new file now; it is read from there again, also when this user
    // file can no longer be opened (package() then says why, on the next read). The file
    // is opened now, so that a file put there later by someone else is not taken for
    // ours; its directory is read when something is read (after a last save, never).
    zip.reset();
    file.reset();
    try {
        file = std::make_unique<userfile::UserFile>(context.path, access());
    } catch (const std::exception&) {
        file.reset();
    }
}

} // namespace xlsx

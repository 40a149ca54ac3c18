#pragma once

#include "userfile/UserFile.h"
#include "xlsx/Workbook.h"
#include "xlsx/internal/RelationshipsPart.h"
#include "xlsx/internal/WorkbookContext.h"
#include "xlsx/internal/WorkbookPart.h"
#include "xlsx/internal/WorksheetImpl.h"
#include "xlsx/package/PackageProbe.h"
#include "xlsx/package/ZipArchive.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xlsx {

// An open package: where its parts are, what the workbook part says, and the
// worksheets. Opening reads the parts in order (content types, package
// relationships, workbook relationships, workbook, styles, shared strings);
// each worksheet reads its own part when first used. Saving copies every part
// the edits leave alone byte for byte and rewrites the others. The package is
// read from the very file userfile opened, never from whatever the path
// holds later.
class WorkbookImpl {
public:
    WorkbookImpl(const std::string& path, const OpenOptions& options);

    static std::unique_ptr<Worksheet> makeWorksheet(std::unique_ptr<WorksheetImpl> impl);

    WorkbookContext context;
    OpenOptions options;
    // Null after a save until the new file is opened again (package()).
    std::unique_ptr<userfile::UserFile> file;
    std::unique_ptr<ZipReader> zip;
    std::vector<std::unique_ptr<Worksheet>> worksheets;
    std::vector<WorksheetImpl*> sheetImpls;
    std::optional<std::size_t> activeSheet;

    std::string workbookPart; // "xl/workbook.xml"
    std::string workbookRelsPart; // "xl/_rels/workbook.xml.rels"
    std::string calcChainPart; // "" when none
    bool calcChainDropped = false; // by the last save, or pending

    void save(const userfile::KeepStep& keep);
    // Sets aside every large sheet in memory but `loading` (WorksheetImpl::park).
    void setAsideOtherSheets(const WorksheetImpl& loading, const std::function<void()>& startLoading);
    // The open package, opened again after a save replaced the file.
    ZipReader& package();

private:
    // The steps of opening, in the order readPackage takes them.
    void readPackage();
    void openZip();
    void openFile();
    void openDirectory();
    userfile::Access access() const;
    std::string readMainPartName();
    void requireWorkbookType(const std::string& contentType) const;
    std::map<std::string, Relationship> readWorkbookRelationships(const std::string& mainPart);
    void readRelatedParts(const std::map<std::string, Relationship>& relationships);
    void addWorksheets(const WorkbookPartInfo& workbook, const std::map<std::string, Relationship>& relationships);

    // The steps of saving, in the order save takes them.
    bool applySheetEdits();
    std::map<std::string, std::string> rewrittenSmallParts(bool sheetsChanged);
    void writePackage(const std::string& target, const std::map<std::string, std::string>& rewritten);
    void finishSave();

    std::string readPart(const std::string& partName, bool required);
    ByteBuffer readPartBuffer(const std::string& partName);
    // The name a part is stored under (parts are looked up without case);
    // nullopt when the package lacks it.
    std::optional<std::string> storedName(const std::string& partName);
    WorksheetImpl* changedSheetOf(const std::string& partName) const;
    std::string what() const;
};

// Test hook: called at each step of writing the new package (with each part's
// name before it is written, then "close"); throwing from it makes the save
// fail there. The steps that follow (the file's replacement) have the hook of
// userfile/StepHook.h. Per thread.
void setSaveFaultHook(std::function<void(std::string_view step)> hook);

} // namespace xlsx

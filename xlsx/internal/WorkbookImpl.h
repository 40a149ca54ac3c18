#pragma once

#include "xlsx/Workbook.h"
#include "xlsx/internal/WorkbookContext.h"
#include "xlsx/internal/WorksheetImpl.h"
#include "xlsx/package/PackageProbe.h"
#include "xlsx/package/ZipArchive.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace xlsx {

// An open package: where its parts are, what the workbook part says, and the
// worksheets. Small parts that a save changes are kept as edited text.
class WorkbookImpl {
public:
    WorkbookImpl(const std::string& path, const OpenOptions& options);

    static std::unique_ptr<Worksheet> makeWorksheet(std::unique_ptr<WorksheetImpl> impl);

    WorkbookContext context;
    OpenOptions options;
    std::unique_ptr<ZipReader> zip;
    std::vector<std::unique_ptr<Worksheet>> worksheets;
    std::vector<WorksheetImpl*> sheetImpls;
    std::optional<std::size_t> activeSheet;

    std::string workbookPart; // "xl/workbook.xml"
    std::string workbookRelsPart; // "xl/_rels/workbook.xml.rels"
    std::string calcChainPart; // "" when none
    bool calcChainDropped = false; // by the last save, or pending

    void save();

private:
    void readPackage();
    void readWorkbookPart(const std::string& rootRelsTarget);
    void readStyles(const std::string& partName);
    void readSharedStrings(const std::string& partName);
    std::string readPart(const std::string& partName, bool required);
    ByteBuffer readPartBuffer(const std::string& partName);
    std::string what() const;
};

// The part a relationship target points to, from the folder of its source part.
std::string resolvePartName(const std::string& sourcePart, std::string_view target);

// Test hook: called at each step of a save (after each part, before the
// rename); throwing from it makes the save fail there. Per thread.
void setSaveFaultHook(std::function<void(std::string_view step)> hook);

} // namespace xlsx

#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace xlsx {

// One <sheet> of the workbook part, in tab order.
struct SheetEntry {
    std::string name;
    std::string relationshipId; // "" when the sheet has no part
    bool hidden = false; // hidden or very hidden
};

// What the engine reads from the workbook part.
struct WorkbookPartInfo {
    bool date1904 = false;
    int activeTab = 0; // of the first workbook view
    std::vector<SheetEntry> sheets;
};

// Reads the workbook part. Throws WorkbookError "<what>: …" when its XML is damaged.
WorkbookPartInfo readWorkbookPart(std::string_view xml, const std::string& what);

// The workbook part with calcPr's fullCalcOnLoad set, so that the formulas
// left show fresh values when the file is next opened; the same text when it
// is set already.
std::string workbookWithFullCalcOnLoad(const std::string& xml, const std::string& what);

} // namespace xlsx

#pragma once

#include "tests/common/TemporaryFolder.h"

#include <string>
#include <utility>
#include <vector>

// Workbooks for the engine's tests: written by libxlsxwriter, or assembled
// part by part where a test needs XML that writer never produces.
namespace fixtures {

// The tests' temporary folder, with its path as text, as the engine's calls take it.
class TempDir : public quill::test::TemporaryFolder {
public:
    std::string path() const { return TemporaryFolder::path().string(); }
};

// Sheet "Data" (active): A1 3.14159 as 0.00, B1 "hello" (shared), C1 =A1*2
// cached 6.28318, D1 a date (m/d/yyyy), E1 0.5 as 0.0%, F1 TRUE, A2 1234.5678,
// B2 "00123" formatted as Text, C2 =B1&"!" cached "hello!", A3:A4 an array
// formula {=A1:A2*2}, A6 -0.000123456 as 0.00E+00, C8 7 (far cell); sheet
// "Hidden" (hidden): A1 42; sheet "Locked" (protected): A1 1 locked, B1 2 unlocked.
std::string writeBasicWorkbook(const std::string& path);

// A workbook of `rows` x `columns` numbers (value = row * 1000 + column + 0.123456).
std::string writeNumberGrid(const std::string& path, int rows, int columns);

// One sheet per family of number formats (General, decimals, grouping, scaling
// commas, percents, scientific, fractions, dates, times, sections, colours,
// literals, currencies, native numerals): row 1 names each column's code, the
// rows below show a set of values in it; sheet "Other" holds texts, truth
// values and formula results under a few codes.
std::string writeFormatFamilies(const std::string& path);

using Parts = std::vector<std::pair<std::string, std::string>>;

// Writes a package of these parts, in this order, deflated; or stored, so
// that a part deflated again shows in its raw bytes.
void writePackage(const std::string& path, const Parts& parts, bool stored = false);

// A one-sheet workbook package around this worksheet XML; `extra` parts are
// added (a styles or shared-strings part needs its relationship in
// `workbookRels`, given as extra Relationship elements).
Parts minimalParts(const std::string& sheetXml, const std::string& extraRels = {},
                   const std::string& extraOverrides = {});
std::string sheetXml(const std::string& sheetData, const std::string& afterSheetData = {});

// Parts of a package as stored: name and raw (compressed) bytes.
std::vector<std::pair<std::string, std::string>> rawEntries(const std::string& path);
// The expanded text of one part ("" when absent).
std::string partText(const std::string& path, const std::string& part);

// LibreOffice's headless converter, or "" when it is not installed.
std::string sofficePath();
// Converts the workbook's first sheet to CSV with LibreOffice; "" on failure.
std::string convertToCsv(const std::string& workbook, const std::string& outDir);

} // namespace fixtures

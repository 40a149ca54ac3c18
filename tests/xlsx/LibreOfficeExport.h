#pragma once

#include <map>
#include <string>
#include <vector>

// LibreOffice's own text for every cell of a workbook, for comparing with the
// engine: its CSV filter, cell contents saved as shown, en-US, one file per
// sheet. Each batch of workbooks is one LibreOffice start with a private
// profile, so a test never touches a user's office settings.
namespace fixtures {

using CsvRows = std::vector<std::vector<std::string>>;

// Comma-separated fields, quoted with double quotes where they hold commas,
// quotes or line breaks.
CsvRows parseCsv(const std::string& text);
CsvRows readCsvFile(const std::string& path);

struct ShownExport {
    // For each workbook given: sheet name → its CSV file. Empty for a workbook
    // LibreOffice could not read.
    std::vector<std::map<std::string, std::string>> sheets;
    // Workbooks whose conversion did not end in time, even on their own.
    std::vector<std::string> timedOut;
};

// `workDir` receives the links, the CSV files and the profile.
ShownExport exportShownText(const std::vector<std::string>& workbooks, const std::string& workDir);

} // namespace fixtures

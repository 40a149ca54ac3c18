// The engine's shown text against a second opinion: LibreOffice's CSV export
// of the same workbooks, cell contents saved as shown. Generated workbooks
// cover every family of number formats; the real-world corpus covers what
// people write. Accepted differences, each with its reason, are listed in
// libreoffice_shown_differences.tsv beside this file; any other difference
// fails, and all of them are written to shown_text_differences.tsv in the
// build folder.

#include "tests/xlsx/Fixtures.h"
#include "tests/xlsx/LibreOfficeExport.h"
#include "tests/xlsx/ShownTextDifferences.h"
#include "xlsx/Workbook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace {

// Absent on some machines, in which case the corpus test is skipped.
const fs::path kCorpus = fs::path(QUILLMERE_SHARED_DIR) / "corpus" / "real-world";

struct Tally {
    // Cells where both sides are empty are not counted at all.
    long long cells = 0; // positions where either side shows something
    long long equal = 0;
    // Accepted differences, counted per reason from the expectations file.
    std::map<std::string, long long> byReason;
    // Differences that no rule accepts; report turns each into a test failure.
    std::vector<fixtures::CellDifference> unexplained;
    int workbooks = 0;
    int refused = 0; // the engine refuses to open it (and says why)
    // Workbooks the engine opens but LibreOffice exported no sheets for.
    int unreadByThem = 0;
};

// Tabs and newlines become \t and \n, so each log entry stays a single tab-separated line;
// "a<tab>b" is logged as "a\tb".
std::string escaped(const std::string& s)
{
    std::string out;
    for (const char c : s)
        out += c == '\t' ? std::string("\\t") : c == '\n' ? std::string("\\n") : std::string(1, c);
    return out;
}

void record(Tally& tally, fixtures::ShownTextDifferences& accepted, fixtures::CellDifference difference,
            std::ofstream& log)
{
    ++tally.cells;
    // Equal cells are counted but not logged, so the log holds only differences.
    if (difference.ours == difference.theirs) {
        ++tally.equal;
        return;
    }
    const std::string& reason = accepted.reasonFor(difference);
    log << difference.workbook << '\t' << difference.sheet << '\t' << xlsx::cellName(difference.row, difference.column)
        << '\t' << escaped(difference.ours) << '\t' << escaped(difference.theirs) << '\t' << reason << '\n';
    // An empty reason means no rule matched, so the difference is unexplained.
    if (reason.empty())
        tally.unexplained.push_back(std::move(difference));
    else
        ++tally.byReason[reason];
}

// Every cell either side shows, ours from the engine and theirs from the CSV file.
void compareSheet(const xlsx::Worksheet& sheet, const std::string& workbook, const fixtures::CsvRows& csv, Tally& tally,
                  fixtures::ShownTextDifferences& accepted, std::ofstream& log)
{
    std::vector<std::pair<int, int>> seen; // in row then column order, as visited
    // Converts 1-based cell coordinates to CSV indices; row 3, column 2 reads csv[2][1], and
    // anything outside the CSV reads as empty.
    const auto theirs = [&](int row, int column) {
        const auto r = static_cast<std::size_t>(row - 1);
        const auto c = static_cast<std::size_t>(column - 1);
        return r < csv.size() && c < csv[r].size() ? csv[r][c] : std::string();
    };
    // The engine's side first: every cell in the used range, with its position recorded.
    if (const auto used = sheet.usedRange())
        sheet.forEachCell(*used, [&](int row, int column) {
            fixtures::CellDifference d{workbook,           sheet.name(), row, column, sheet.cellText(row, column),
                                       theirs(row, column)};
            seen.emplace_back(row, column);
            if (!d.ours.empty() || !d.theirs.empty())
                record(tally, accepted, std::move(d), log);
        });
    // Then the CSV cells the engine never visited, which count as the engine showing nothing.
    // binary_search only works because seen is filled in row-then-column order.
    for (std::size_t r = 0; r < csv.size(); ++r)
        for (std::size_t c = 0; c < csv[r].size(); ++c) {
            const int row = static_cast<int>(r + 1);
            const int column = static_cast<int>(c + 1);
            if (!csv[r][c].empty() && !std::binary_search(seen.begin(), seen.end(), std::pair(row, column)))
                record(tally, accepted, {workbook, sheet.name(), row, column, std::string(), csv[r][c]}, log);
        }
}

// The CSV file of a sheet. LibreOffice renames some sheets on import
// ("sheet1" becomes "sheet1 -1"); such a name is taken when no other fits.
std::string csvOf(const std::map<std::string, std::string>& sheets, const std::string& name)
{
    // An exact name match wins; otherwise the first name in map order that starts with "name -" is
    // used.
    if (const auto it = sheets.find(name); it != sheets.end())
        return it->second;
    for (const auto& [theirName, file] : sheets)
        if (theirName.rfind(name + " -", 0) == 0)
            return file;
    return {};
}

// `names`: how each workbook is called in the expectations (poi/x.xlsx, generated).
Tally compareAll(const std::vector<std::string>& paths, const std::vector<std::string>& names,
                 const std::string& logName)
{
    fixtures::TempDir work;
    const auto start = std::chrono::steady_clock::now();
    // Every workbook is exported in a single batch, and that batch is what the timing measures.
    const fixtures::ShownExport exported = fixtures::exportShownText(paths, work.path());
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << "[ shown    ] LibreOffice exported " << paths.size() << " workbooks in " << std::lround(seconds)
              << " s\n";
    fixtures::ShownTextDifferences accepted(
        (fs::path(QUILLMERE_SOURCE_DIR) / "tests" / "xlsx" / "libreoffice_shown_differences.tsv").string());
    std::ofstream log(fs::path(QUILLMERE_BINARY_DIR) / logName);
    log << "# workbook\tsheet\tcell\tours\ttheirs\taccepted as\n";
    Tally tally;
    // A conversion that hung fails the test, but the other workbooks are still compared.
    for (const std::string& hung : exported.timedOut)
        ADD_FAILURE() << "LibreOffice did not finish converting " << hung;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        std::unique_ptr<xlsx::Workbook> book;
        try {
            xlsx::OpenOptions forReading;
            forReading.readOnly = true; // the shared corpus is read-only
            book = xlsx::Workbook::open(paths[i], forReading);
        } catch (const xlsx::WorkbookError&) {
            ++tally.refused;
            continue;
        }
        // Checked after the open, so a workbook the engine refuses counts as refused even when
        // LibreOffice could not read it either.
        if (exported.sheets[i].empty()) {
            ++tally.unreadByThem;
            continue;
        }
        ++tally.workbooks;
        for (std::size_t s = 0; s < book->worksheetCount(); ++s) {
            const xlsx::Worksheet& sheet = book->worksheet(s);
            const std::string csv = csvOf(exported.sheets[i], sheet.name());
            // A sheet with no CSV compares against empty rows, so every cell the engine shows
            // becomes a difference.
            const fixtures::CsvRows rows = csv.empty() ? fixtures::CsvRows() : fixtures::readCsvFile(csv);
            try {
                compareSheet(sheet, names[i], rows, tally, accepted, log);
            } catch (const xlsx::WorkbookError& error) {
                std::cout << names[i] << ": " << error.what() << '\n';
            }
        }
    }
    // Rules that matched nothing are only printed and never fail the test; the second argument is
    // true only when more than one workbook is compared.
    for (const std::string& rule : accepted.unusedRules(names, names.size() > 1))
        std::cout << "[ shown    ] accepted but not seen: " << rule << '\n';
    return tally;
}

void report(const Tally& tally, const std::string& what)
{
    std::cout << "[ shown    ] " << what << ": " << tally.workbooks << " workbooks (" << tally.refused
              << " refused by the engine, " << tally.unreadByThem << " unread by LibreOffice), " << tally.cells
              << " cells compared, " << tally.equal << " equal\n";
    for (const auto& [reason, count] : tally.byReason)
        std::cout << "[ shown    ]   " << count << "  " << reason << '\n';
    std::size_t shown = 0;
    for (const auto& d : tally.unexplained) {
        // At most 40 failures, one per difference; the 41st difference is replaced by a single
        // failure that gives the count still left.
        if (shown++ == 40) {
            ADD_FAILURE() << "… and " << tally.unexplained.size() - 40 << " more unexplained differences";
            break;
        }
        ADD_FAILURE() << d.workbook << " " << d.sheet << "!" << xlsx::cellName(d.row, d.column) << ": ours \""
                      << escaped(d.ours) << "\", LibreOffice \"" << escaped(d.theirs) << '"';
    }
}

// Files of the corpus that the engine reads: neither hostile, malformed nor encrypted.
std::vector<std::string> corpusWorkbooks(std::vector<std::string>& names)
{
    std::set<std::string> skipped;
    std::ifstream readme(kCorpus / "README.md");
    for (std::string line; std::getline(readme, line);) {
        // Only table rows of the README are considered, those starting with a pipe and a backtick.
        if (line.rfind("| `", 0) != 0)
            continue;
        const bool hostile = line.find("HOSTILE") != std::string::npos || line.find("malformed") != std::string::npos
            || line.find("OLE2") != std::string::npos;
        if (hostile)
            skipped.insert(line.substr(3, line.find('`', 3) - 3));
    }
    std::vector<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(kCorpus)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".xlsx" && ext != ".xlsm" && ext != ".xltx" && ext != ".xltm"))
            continue;
        const std::string name = fs::relative(entry.path(), kCorpus).generic_string();
        if (!skipped.count(name))
            paths.push_back(entry.path().string());
    }
    // Sorted so the run order and the log are stable; names is filled in the same order, so
    // names[i] belongs to paths[i].
    std::sort(paths.begin(), paths.end());
    for (const auto& path : paths)
        names.push_back(fs::relative(path, kCorpus).generic_string());
    return paths;
}

} // namespace

TEST(WorkbookShownText, EveryFormatFamilyAgreesWithLibreOffice)
{
    if (fixtures::sofficePath().empty())
        GTEST_SKIP() << "LibreOffice is not installed (scripts/test installs it)";
    fixtures::TempDir dir;
    const std::string path = fixtures::writeFormatFamilies(dir.file("families.xlsx"));
    // The single generated workbook is called "generated" in the expectations.
    const Tally tally = compareAll({path}, {"generated"}, "shown_text_families.tsv");
    report(tally, "format families");
    EXPECT_EQ(tally.workbooks, 1);
    EXPECT_GT(tally.cells, 1500);
}

TEST(WorkbookShownText, TheRealWorldCorpusAgreesWithLibreOffice)
{
    if (fixtures::sofficePath().empty() || !fs::exists(kCorpus))
        GTEST_SKIP() << "LibreOffice or the corpus is missing (scripts/test installs LibreOffice)";
    std::vector<std::string> names;
    const std::vector<std::string> paths = corpusWorkbooks(names);
    const Tally tally = compareAll(paths, names, "shown_text_corpus.tsv");
    report(tally, "real-world corpus");
    // Lower bounds that catch a corpus or export that silently shrank.
    EXPECT_GT(tally.workbooks, 350);
    EXPECT_GT(tally.cells, 400000);
}

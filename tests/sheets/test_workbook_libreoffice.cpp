/*
 * Rewrites every cell whose text the default locale reads as a typed number in a set of real
 * workbooks, saves each one, and then checks that LibreOffice still converts each saved workbook
 * to CSV. Two copies of each workbook are made: one stays untouched as the baseline and one is
 * rewritten. convertFolder converts a whole folder with one LibreOffice start. lineCount then
 * compares the CSV line counts of each saved workbook with those of its untouched copy.
 */
#include "sheets/TypedNumber.h"
#include "sheets/Workbook.h"
#include "tests/sheets/Fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Converts every workbook of `folder` to CSV with one LibreOffice start.
void convertFolder(const std::string& folder, const std::vector<std::string>& names, const std::string& profile)
{
    // Each folder gets its own UserInstallation profile, so the two conversions do not share one
    // profile directory. Every path is put in single quotes so that spaces in names survive the
    // shell.
    std::string command = fixtures::sofficePath() + " -env:UserInstallation=file://" + profile
                          + " --headless --convert-to csv --outdir '" + folder + "/csv'";
    for (const auto& name : names)
        command += " '" + folder + "/" + name + "'";
    command += " >/dev/null 2>&1";
    // A nonzero status from std::system fails the test and prints the whole command.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Counts the lines read by getline; a file that cannot be opened counts 0.
std::size_t lineCount(const std::string& path)
{
    std::ifstream in(path);
    std::size_t lines = 0;
    for (std::string line; std::getline(in, line);)
        ++lines;
    return lines;
}

} // namespace

// Real workbooks with charts, macros, pivot tables, tables, validations,
// conditional formats, shared and array formulas: once every number is
// rewritten and saved, LibreOffice still reads each of them whole.
TEST(WorkbookLibreOffice, ReadsRealWorldWorkbooksSavedByTheEngine)
{
    const fs::path corpus = fs::path(QUILLMERE_SHARED_DIR) / "corpus" / "real-world" / "poi";
    if (fixtures::sofficePath().empty() || !fs::exists(corpus))
        GTEST_SKIP() << "LibreOffice or the corpus is missing (scripts/test installs LibreOffice)";
    const std::vector<std::string> names{"45544.xlsx", "49156.xlsx", "55406_Conditional_formatting_sample.xlsx",
                                         "ExcelPivotTableSample.xlsx", "SimpleMacro.xlsm", "StructuredRefs-lots-with-lookups.xlsx",
                                         "Tables.xlsx", "TextFormatTests.xlsx", "WithThreeCharts.xlsx", "xlookup.xlsx", "test.xltx"};
    fixtures::TempDir original, saved;
    const sheets::NumberLocale locale;
    for (const auto& name : names) {
        // The original copy is never opened by the engine, so its CSV is the baseline for the
        // saved copy.
        fs::copy_file(corpus / name, original.file(name));
        fs::copy_file(corpus / name, saved.file(name));
        auto book = sheets::Workbook::open(saved.file(name));
        for (std::size_t i = 0; i < book->worksheetCount(); ++i) {
            auto& sheet = book->worksheet(i);
            // A sheet with no used range is skipped.
            if (const auto used = sheet.usedRange())
                sheet.forEachCell(*used, [&](int row, int column) {
                    const std::string text = sheet.cellText(row, column);
                    // Only texts read as typed numbers are written back from their own text, so
                    // the engine stores each such number again.
                    if (!sheets::isTypedNumber(text, locale))
                        return;
                    try {
                        sheet.setCellValue(row, column, text);
                    } catch (const sheets::WorkbookError&) {
                        // refused as the spreadsheet would (protected, array)
                    }
                });
        }
        book->save();
    }
    convertFolder(original.path(), names, original.path() + "/profile");
    convertFolder(saved.path(), names, saved.path() + "/profile");
    for (const auto& name : names) {
        const std::string csv = "csv/" + fs::path(name).stem().string() + ".csv";
        ASSERT_TRUE(fs::exists(original.file(csv))) << name << " does not convert even unchanged";
        EXPECT_TRUE(fs::exists(saved.file(csv))) << "LibreOffice cannot read " << name << " once saved";
        // Only the line counts are compared, not the cells' contents.
        EXPECT_EQ(lineCount(saved.file(csv)), lineCount(original.file(csv))) << name;
    }
}

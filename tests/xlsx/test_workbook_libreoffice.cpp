#include "numfmt/TypedNumber.h"
#include "tests/xlsx/Fixtures.h"
#include "xlsx/Workbook.h"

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
    std::string command = fixtures::sofficePath() + " -env:UserInstallation=file://" + profile
        + " --headless --convert-to csv --outdir '" + folder + "/csv'";
    for (const auto& name : names)
        command += " '" + folder + "/" + name + "'";
    command += " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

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
    const std::vector<std::string> names{"45544.xlsx",
                                         "49156.xlsx",
                                         "55406_Conditional_formatting_sample.xlsx",
                                         "ExcelPivotTableSample.xlsx",
                                         "SimpleMacro.xlsm",
                                         "StructuredRefs-lots-with-lookups.xlsx",
                                         "Tables.xlsx",
                                         "TextFormatTests.xlsx",
                                         "WithThreeCharts.xlsx",
                                         "xlookup.xlsx",
                                         "test.xltx"};
    fixtures::TempDir original, saved;
    const numfmt::NumberLocale locale;
    for (const auto& name : names) {
        fs::copy_file(corpus / name, original.file(name));
        fs::copy_file(corpus / name, saved.file(name));
        // The shared corpus is read-only, and so would be the copy: a read-only file is refused.
        fs::permissions(saved.file(name), fs::perms::owner_write, fs::perm_options::add);
        auto book = xlsx::Workbook::open(saved.file(name));
        for (std::size_t i = 0; i < book->worksheetCount(); ++i) {
            auto& sheet = book->worksheet(i);
            if (const auto used = sheet.usedRange())
                sheet.forEachCell(*used, [&](int row, int column) {
                    const std::string text = sheet.cellText(row, column);
                    if (!numfmt::isTypedNumber(text, locale))
                        return;
                    try {
                        sheet.setCellValue(row, column, text);
                    } catch (const xlsx::WorkbookError&) {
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
        EXPECT_EQ(lineCount(saved.file(csv)), lineCount(original.file(csv))) << name;
    }
}

// A workbook as LibreOffice writes it (its own XML forms, styles and string
// table): the engine shows its cells as the spreadsheet does, and after a
// change and a save LibreOffice reads the new numbers and everything else unchanged.
TEST(WorkbookLibreOffice, RoundTripsAWorkbookLibreOfficeWrote)
{
    if (fixtures::sofficePath().empty())
        GTEST_SKIP() << "LibreOffice is missing (scripts/test installs it)";
    fixtures::TempDir folder;
    fixtures::writeBasicWorkbook(folder.file("basic.xlsx"));
    fs::create_directory(folder.file("lo"));
    const std::string command = fixtures::sofficePath() + " -env:UserInstallation=file://" + folder.path()
        + "/profile --headless --convert-to xlsx --outdir '" + folder.file("lo") + "' '" + folder.file("basic.xlsx")
        + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string written = folder.file("lo/basic.xlsx");
    ASSERT_TRUE(fs::exists(written));
    const std::string before = fixtures::convertToCsv(written, folder.file("before"));
    ASSERT_FALSE(before.empty());

    {
        auto book = xlsx::Workbook::open(written);
        ASSERT_GE(book->worksheetCount(), 1u);
        auto& data = book->worksheet(0);
        EXPECT_EQ(data.name(), "Data");
        EXPECT_EQ(data.cellText(1, 1), "3.14"); // 3.14159 shown with 0.00
        EXPECT_EQ(data.cellText(1, 2), "hello");
        EXPECT_EQ(data.cellText(1, 4), "3/15/2023"); // a date stays a date
        EXPECT_EQ(data.cellText(1, 5), "50.0%");
        EXPECT_EQ(data.cellText(2, 1), "1234.5678");
        data.setCellValue(2, 1, "1200");
        data.setCellValue(1, 3, "6.3"); // a formula replaced by its rounded value
        book->save();
    }

    auto reopened = xlsx::Workbook::open(written);
    EXPECT_EQ(reopened->worksheet(0).cellText(2, 1), "1200");
    EXPECT_EQ(reopened->worksheet(0).cellText(1, 3), "6.3");
    const std::string after = fixtures::convertToCsv(written, folder.file("after"));
    ASSERT_FALSE(after.empty()) << "LibreOffice cannot read the file the engine saved";
    std::string expected = before;
    const auto replace = [&](const std::string& from, const std::string& to) {
        const auto at = expected.find(from);
        ASSERT_NE(at, std::string::npos) << from << " not in\n" << before;
        expected.replace(at, from.size(), to);
    };
    replace("1234.5678", "1200");
    replace("hello,6.28318", "hello,6.3");
    // The array formula {=A1:A2*2} is recalculated on open from the changed A2.
    replace("2469.1356", "2400");
    EXPECT_EQ(after, expected);
}

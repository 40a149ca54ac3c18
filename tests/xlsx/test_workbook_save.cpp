#include "tests/xlsx/Fixtures.h"
#include "xlsx/Workbook.h"
#include "xlsx/internal/WorkbookImpl.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using xlsx::Workbook;
using xlsx::WorkbookError;

namespace {

std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

} // namespace

TEST(WorkbookSave, UntouchedPartsAreCopiedRawAndOnlyChangedCellsDiffer)
{
    fixtures::TempDir dir;
    const std::string path = fixtures::writeBasicWorkbook(dir.file("basic.xlsx"));
    const auto before = fixtures::rawEntries(path);
    const std::string sheetBefore = fixtures::partText(path, "xl/worksheets/sheet1.xml");
    {
        auto book = Workbook::open(path);
        book->worksheet(0).setCellValue(2, 1, "1230");
        book->save();
    }
    const auto after = fixtures::rawEntries(path);
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(before[i].first, after[i].first); // same order
        if (before[i].first == "xl/worksheets/sheet1.xml" || before[i].first == "xl/workbook.xml")
            continue;
        EXPECT_EQ(before[i].second, after[i].second) << before[i].first << " was not copied byte for byte";
    }
    std::string expected = sheetBefore;
    const std::string oldCell = "<c r=\"A2\"><v>1234.5678</v></c>";
    ASSERT_NE(expected.find(oldCell), std::string::npos);
    expected.replace(expected.find(oldCell), oldCell.size(), "<c r=\"A2\"><v>1230</v></c>");
    EXPECT_EQ(fixtures::partText(path, "xl/worksheets/sheet1.xml"), expected);
}

TEST(WorkbookSave, KeepsPermissionsAndSavesTwice)
{
    fixtures::TempDir dir;
    const std::string path = fixtures::writeNumberGrid(dir.file("grid.xlsx"), 3, 3);
    ::chmod(path.c_str(), 0640);
    auto book = Workbook::open(path);
    book->worksheet(0).setCellValue(1, 1, "1");
    book->save();
    book->worksheet(0).setCellValue(1, 2, "2");
    book->save();
    struct stat info { };
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    auto reopened = Workbook::open(path);
    EXPECT_EQ(reopened->worksheet(0).cellText(1, 1), "1");
    EXPECT_EQ(reopened->worksheet(0).cellText(1, 2), "2");
    EXPECT_EQ(reopened->worksheet(0).cellText(1, 3), "1003.123456");
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(WorkbookSave, AFailureAtAnyStepLeavesTheOriginalExactlyAsItWas)
{
    fixtures::TempDir dir;
    const std::string path = fixtures::writeBasicWorkbook(dir.file("basic.xlsx"));
    const std::string original = fileBytes(path);
    std::vector<std::string> steps;
    {
        // Which steps there are.
        fixtures::TempDir other;
        const std::string copy = other.file("copy.xlsx");
        std::filesystem::copy_file(path, copy);
        auto book = Workbook::open(copy);
        book->worksheet(0).setCellValue(1, 1, "2");
        xlsx::setSaveFaultHook([&](std::string_view step) { steps.emplace_back(step); });
        book->save();
        xlsx::setSaveFaultHook(nullptr);
    }
    ASSERT_GT(steps.size(), 5u);
    for (const auto& failing : steps) {
        auto book = Workbook::open(path);
        book->worksheet(0).setCellValue(1, 1, "2");
        xlsx::setSaveFaultHook([&](std::string_view step) {
            if (step == failing)
                throw std::runtime_error("injected fault");
        });
        try {
            book->save();
            ADD_FAILURE() << "the save went through despite a fault at " << failing;
        } catch (const WorkbookError& error) {
            EXPECT_NE(std::string(error.what()).find("Cannot save " + path), std::string::npos) << error.what();
        }
        xlsx::setSaveFaultHook(nullptr);
        EXPECT_EQ(fileBytes(path), original) << "fault at " << failing;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "fault at " << failing;
        // The edit survives the failed save and a later save writes it.
        EXPECT_TRUE(book->isModified());
    }
}

TEST(WorkbookSave, AReadOnlyFolderFailsCleanly)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    fixtures::TempDir dir;
    const std::string path = fixtures::writeNumberGrid(dir.file("grid.xlsx"), 2, 2);
    const std::string original = fileBytes(path);
    auto book = Workbook::open(path);
    book->worksheet(0).setCellValue(1, 1, "5");
    ::chmod(dir.path().c_str(), 0555);
    EXPECT_THROW(book->save(), WorkbookError);
    ::chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(fileBytes(path), original);
}

TEST(WorkbookSave, LibreOfficeOpensTheSavedFileWithTheNewValues)
{
    if (fixtures::sofficePath().empty())
        GTEST_SKIP() << "LibreOffice is not installed (scripts/test installs it)";
    fixtures::TempDir dir;
    const std::string path = fixtures::writeBasicWorkbook(dir.file("basic.xlsx"));
    {
        auto book = Workbook::open(path);
        auto& data = book->worksheet(0);
        data.setCellValue(1, 3, "6.3");
        data.setCellValue(2, 1, "1230");
        data.setCellValue(1, 2, "text & <more>");
        data.setCellValue(10, 2, "99");
        book->save();
    }
    const std::string csv = fixtures::convertToCsv(path, dir.path());
    ASSERT_FALSE(csv.empty()) << "LibreOffice could not read the saved file";
    std::istringstream lines(csv);
    std::string line;
    std::vector<std::string> rows;
    while (std::getline(lines, line))
        rows.push_back(line);
    ASSERT_GE(rows.size(), 10u) << csv;
    // The CSV holds the stored values.
    EXPECT_EQ(rows[0].substr(0, 26), "3.14159,text & <more>,6.3,") << csv;
    EXPECT_EQ(rows[1].substr(0, 11), "1230,00123,") << csv;
    EXPECT_EQ(rows[9], ",99,,,,") << csv;
}

// Sheets set aside while others are walked (compressed, their XML dropped) must
// save exactly what keeping every sheet in memory saves.

#include "tests/xlsx/Fixtures.h"
#include "xlsx/Workbook.h"
#include "xlsx/internal/WorkbookImpl.h"

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <charconv>
#include <filesystem>
#include <limits>
#include <map>
#include <stdexcept>

using xlsx::Workbook;
using xlsx::WorkbookError;

namespace {

constexpr std::uint64_t kAlways = 0;
constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

// Four sheets: numbers with a formula and texts, a larger grid, a protected sheet
// whose row 30 is locked (a walk fails there), and numbers after it.
std::string writeSheets(const std::string& path)
{
    lxw_workbook* book = workbook_new(path.c_str());
    lxw_format* unlocked = workbook_add_format(book);
    format_set_unlocked(unlocked);
    lxw_worksheet* mixed = workbook_add_worksheet(book, "Mixed");
    for (int r = 0; r < 200; ++r) {
        worksheet_write_number(mixed, static_cast<lxw_row_t>(r), 0, r * 1.234567, nullptr);
        worksheet_write_string(mixed, static_cast<lxw_row_t>(r), 1, "label", nullptr);
        worksheet_write_formula_num(mixed, static_cast<lxw_row_t>(r), 2, "=A1*2", nullptr, r * 2.469134);
    }
    lxw_worksheet* grid = workbook_add_worksheet(book, "Grid");
    for (int r = 0; r < 3000; ++r)
        for (int c = 0; c < 8; ++c)
            worksheet_write_number(grid, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c), r * 7.654321 + c,
                                   nullptr);
    lxw_worksheet* locked = workbook_add_worksheet(book, "Locked");
    for (int r = 0; r < 60; ++r)
        worksheet_write_number(locked, static_cast<lxw_row_t>(r), 0, r + 0.555, r == 29 ? nullptr : unlocked);
    worksheet_protect(locked, nullptr, nullptr);
    lxw_worksheet* last = workbook_add_worksheet(book, "Last");
    for (int r = 0; r < 100; ++r)
        worksheet_write_number(last, static_cast<lxw_row_t>(r), 0, r / 3.0, nullptr);
    if (workbook_close(book) != LXW_NO_ERROR)
        throw std::runtime_error("cannot write " + path);
    return path;
}

std::string rounded(double value)
{
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, static_cast<double>(static_cast<long>(value * 10)) / 10);
    return std::string(text, end.ptr);
}

// Every sheet in order, every number cell set to one decimal; while walking a sheet
// it reads a cell of the first one (which reads back a sheet set aside). Ends at the
// first failing cell, as the walks do; returns its message.
std::string walk(Workbook& book)
{
    try {
        for (std::size_t s = 0; s < book.worksheetCount(); ++s) {
            xlsx::Worksheet& sheet = book.worksheet(s);
            const auto range = sheet.usedRange();
            if (!range)
                continue;
            sheet.forEachCell(*range, [&](std::int32_t row, std::int32_t column) {
                if (row == 7 && column == 1) {
                    EXPECT_FALSE(book.worksheet(0).cellText(2, 1).empty());
                }
                const auto shown = sheet.cellShown(row, column);
                if (shown.number)
                    sheet.setCellValue(row, column, rounded(*shown.number));
            });
        }
    } catch (const WorkbookError& error) {
        return error.what();
    }
    return {};
}

std::map<std::string, std::string> expandedParts(const std::string& path)
{
    std::map<std::string, std::string> parts;
    for (const auto& [name, raw] : fixtures::rawEntries(path))
        parts.emplace(name, fixtures::partText(path, name));
    return parts;
}

xlsx::OpenOptions setAside(std::uint64_t above)
{
    xlsx::OpenOptions options;
    options.setAsideSheetsAbove = above;
    return options;
}

} // namespace

TEST(WorkbookSetAside, SavesWhatKeepingEverySheetSavesUpToTheFailingCell)
{
    fixtures::TempDir dir;
    const std::string original = writeSheets(dir.file("original.xlsx"));
    std::map<std::uint64_t, std::string> paths;
    std::map<std::uint64_t, std::string> failures;
    for (const std::uint64_t above : {kNever, kAlways}) {
        // Same name in a folder of its own: the failures name the file.
        const std::string folder = dir.file(above == kAlways ? "always" : "never");
        std::filesystem::create_directory(folder);
        const std::string path = folder + "/book.xlsx";
        std::filesystem::copy_file(original, path);
        auto book = Workbook::open(path, setAside(above));
        failures[above] = walk(*book);
        EXPECT_TRUE(book->isModified());
        book->save();
        paths[above] = path;
    }
    EXPECT_NE(failures[kAlways].find("sheet 'Locked', cell A30"), std::string::npos) << failures[kAlways];
    EXPECT_EQ(failures[kAlways].substr(failures[kAlways].find("book.xlsx")),
              failures[kNever].substr(failures[kNever].find("book.xlsx")));
    const auto kept = expandedParts(paths[kNever]);
    EXPECT_EQ(expandedParts(paths[kAlways]), kept);
    // Same chunked compression either way: the packages are the same bytes.
    EXPECT_EQ(fixtures::rawEntries(paths[kAlways]), fixtures::rawEntries(paths[kNever]));
    // The walk did change the sheets before the failure and only those.
    const auto before = expandedParts(original);
    EXPECT_NE(kept.at("xl/worksheets/sheet2.xml"), before.at("xl/worksheets/sheet2.xml"));
    EXPECT_NE(kept.at("xl/worksheets/sheet3.xml").find("<v>28.5</v>"), std::string::npos);
    EXPECT_EQ(kept.at("xl/worksheets/sheet4.xml"), before.at("xl/worksheets/sheet4.xml"));
}

TEST(WorkbookSetAside, ASheetSetAsideIsReadBackEditedAndSurvivesAFailedSave)
{
    fixtures::TempDir dir;
    const std::string original = writeSheets(dir.file("original.xlsx"));
    const std::string reference = dir.file("reference.xlsx");
    const std::string path = dir.file("book.xlsx");
    std::filesystem::copy_file(original, reference);
    std::filesystem::copy_file(original, path);
    const auto edit = [](Workbook& book) {
        book.worksheet(1).setCellValue(1, 1, "5");
        EXPECT_EQ(book.worksheet(3).cellText(1, 1), "0");
        book.worksheet(1).setCellValue(2, 1, "6"); // read back from its compressed part
        EXPECT_EQ(book.worksheet(1).cellText(1, 1), "5");
        book.worksheet(3).setCellValue(1, 1, "7");
    };
    {
        auto book = Workbook::open(reference, setAside(kNever));
        edit(*book);
        book->save();
    }
    auto book = Workbook::open(path, setAside(kAlways));
    edit(*book);
    xlsx::setSaveFaultHook([](std::string_view step) {
        if (step == "close")
            throw std::runtime_error("injected fault");
    });
    EXPECT_THROW(book->save(), WorkbookError);
    xlsx::setSaveFaultHook(nullptr);
    EXPECT_EQ(fixtures::rawEntries(path), fixtures::rawEntries(original));
    book->save();
    EXPECT_EQ(expandedParts(path), expandedParts(reference));
    EXPECT_FALSE(book->isModified());
    EXPECT_EQ(book->worksheet(1).cellText(2, 1), "6");
}

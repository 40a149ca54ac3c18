// A walk that names its sheet order has the next sheet read, and the one before set
// aside, on the pool; what it observes and what it saves must not change.

#include "tests/xlsx/Fixtures.h"
#include "xlsx/Workbook.h"

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <charconv>
#include <filesystem>
#include <stdexcept>

using xlsx::Workbook;
using xlsx::WorkbookError;

namespace {

enum class Third { Locked, Unreadable };

// Five sheets of numbers; the third is protected with its row 40 locked (a walk fails
// at A40), or its part is damaged (a walk fails as it reaches the sheet).
std::string writeFiveSheets(const std::string& path, Third third)
{
    lxw_workbook* book = workbook_new(path.c_str());
    lxw_format* unlocked = workbook_add_format(book);
    format_set_unlocked(unlocked);
    for (int s = 0; s < 5; ++s) {
        lxw_worksheet* sheet = workbook_add_worksheet(book, ("S" + std::to_string(s + 1)).c_str());
        for (int r = 0; r < 400 + 100 * s; ++r)
            for (int c = 0; c < 6; ++c)
                worksheet_write_number(sheet, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c),
                                       r * 1.234567 + c + s, s == 2 && r == 39 ? nullptr : unlocked);
        if (s == 2)
            worksheet_protect(sheet, nullptr, nullptr);
    }
    if (workbook_close(book) != LXW_NO_ERROR)
        throw std::runtime_error("cannot write " + path);
    if (third == Third::Unreadable) {
        fixtures::Parts parts;
        for (const auto& [name, raw] : fixtures::rawEntries(path)) {
            std::string text = fixtures::partText(path, name);
            if (name == "xl/worksheets/sheet3.xml")
                text = fixtures::sheetXml("<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"A1\"><v>2</v></c></row>");
            parts.emplace_back(name, text);
        }
        std::filesystem::remove(path);
        fixtures::writePackage(path, parts);
    }
    return path;
}

std::string oneDecimal(double value)
{
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, static_cast<double>(static_cast<long>(value * 10)) / 10);
    return std::string(text, end.ptr);
}

// Every sheet in order, numbers cut to one decimal, until the first failure (returned,
// from the file's name on). Walking the fourth sheet reads a cell of the first, out of
// the walk's order.
std::string walk(Workbook& book, const std::vector<std::size_t>& order)
{
    if (!order.empty())
        book.setWalkOrder(order);
    try {
        for (std::size_t s = 0; s < book.worksheetCount(); ++s) {
            xlsx::Worksheet& sheet = book.worksheet(s);
            const auto range = sheet.usedRange();
            sheet.forEachCell(*range, [&](std::int32_t row, std::int32_t column) {
                if (s == 3 && row == 5 && column == 1) {
                    EXPECT_FALSE(book.worksheet(0).cellText(2, 1).empty());
                }
                const auto shown = sheet.cellShown(row, column);
                if (shown.number)
                    sheet.setCellValue(row, column, oneDecimal(*shown.number));
            });
        }
    } catch (const WorkbookError& error) {
        const std::string message = error.what();
        return message.substr(message.find("book.xlsx"));
    }
    return {};
}

struct Outcome {
    std::string failure;
    std::vector<std::pair<std::string, std::string>> saved;
};

Outcome walkAndSave(const std::string& original, const std::string& folder, const std::vector<std::size_t>& order,
                    std::uint64_t setAside)
{
    std::filesystem::create_directory(folder);
    const std::string path = folder + "/book.xlsx";
    std::filesystem::copy_file(original, path);
    xlsx::OpenOptions options;
    options.setAsideSheetsAbove = setAside;
    auto book = Workbook::open(path, options);
    Outcome outcome{walk(*book, order), {}};
    book->save();
    outcome.saved = fixtures::rawEntries(path);
    return outcome;
}

} // namespace

TEST(WorkbookReadAhead, AFailureInTheThirdSheetLeavesWhatTheSequentialWalkLeaves)
{
    fixtures::TempDir dir;
    for (const Third third : {Third::Locked, Third::Unreadable}) {
        const std::string name = third == Third::Locked ? "locked" : "unreadable";
        const std::string original = writeFiveSheets(dir.file(name + ".xlsx"), third);
        // Setting aside every sheet, or none: the read-ahead must change nothing either way.
        for (const std::uint64_t setAside : {std::uint64_t{0}, std::uint64_t{1} << 40}) {
            const std::string tag = name + std::to_string(setAside);
            const Outcome sequential = walkAndSave(original, dir.file(tag + "-sequential"), {}, setAside);
            const Outcome ahead = walkAndSave(original, dir.file(tag + "-ahead"), {0, 1, 2, 3, 4}, setAside);
            SCOPED_TRACE(tag);
            EXPECT_EQ(ahead.failure, sequential.failure);
            EXPECT_EQ(ahead.saved, sequential.saved);
            const std::string where
                = third == Third::Locked ? "sheet 'S3', cell A40" : "sheet 'S3': cell A1 appears twice";
            EXPECT_NE(sequential.failure.find(where), std::string::npos) << sequential.failure;
            // The sheets before the failure were rounded, those after it left alone.
            const auto before = fixtures::rawEntries(original);
            const auto part = [](const auto& entries, const std::string& partName) {
                for (const auto& [entry, raw] : entries)
                    if (entry == partName)
                        return raw;
                return std::string();
            };
            EXPECT_NE(part(ahead.saved, "xl/worksheets/sheet2.xml"), part(before, "xl/worksheets/sheet2.xml"));
            EXPECT_EQ(part(ahead.saved, "xl/worksheets/sheet4.xml"), part(before, "xl/worksheets/sheet4.xml"));
            EXPECT_EQ(part(ahead.saved, "xl/worksheets/sheet5.xml"), part(before, "xl/worksheets/sheet5.xml"));
        }
    }
}

TEST(WorkbookReadAhead, AnOrderTheWalkDoesNotKeepOnlyCostsTime)
{
    fixtures::TempDir dir;
    const std::string original = writeFiveSheets(dir.file("original.xlsx"), Third::Locked);
    const Outcome sequential = walkAndSave(original, dir.file("sequential"), {}, 0);
    const Outcome reversed = walkAndSave(original, dir.file("reversed"), {4, 3, 2, 1, 0}, 0);
    const Outcome skipping = walkAndSave(original, dir.file("skipping"), {0, 2, 4}, 0);
    EXPECT_EQ(reversed.failure, sequential.failure);
    EXPECT_EQ(reversed.saved, sequential.saved);
    EXPECT_EQ(skipping.failure, sequential.failure);
    EXPECT_EQ(skipping.saved, sequential.saved);

    auto book = Workbook::open(original);
    EXPECT_THROW(book->setWalkOrder({0, 5}), WorkbookError);
}

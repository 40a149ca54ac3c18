// Updating a sheet's cells in one pass (read and decided on the pool's threads, set
// in order) leaves the sheet as reading and setting them one at a time does: the
// same edits, the same reports, the same failure at the same cell.

#include "tests/xlsx/Fixtures.h"
#include "xlsx/Workbook.h"
#include "xlsx/package/WorkbookError.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Every number is typed again as it shows (the same number, or the shown digits of
// a longer one), every other text with "!" after it: numbers, texts, truth values
// and formulas are all replaced.
bool retype(const numfmt::ShownValue& shown, std::string& typed, bool& changed)
{
    if (shown.text.empty())
        return false;
    typed = shown.number ? shown.text : shown.text + "!";
    changed = !shown.number || *shown.number != 0;
    return true;
}

// Every number gets a digit more ("1.5" becomes "1.51"): every number cell changes.
bool lengthen(const numfmt::ShownValue& shown, std::string& typed, bool& changed)
{
    if (!shown.number)
        return false;
    typed = shown.text + "1";
    changed = true;
    return true;
}

struct Updated {
    std::vector<std::string> reports;
    std::string failure;
    std::string xml; // the sheet's part once saved
    bool modified = false;
};

std::string reportText(std::int32_t row, std::int32_t column, bool failed, bool updated, bool changed,
                       std::string_view shown, std::string_view typed)
{
    return std::to_string(row) + "," + std::to_string(column) + (failed ? " failed" : "") + (updated ? " set" : "")
        + (changed ? " changed" : "") + " " + std::string(shown) + " -> " + std::string(typed);
}

// The cells of `rect` (all when empty) of sheet `sheet` of a copy of `path`, updated in
// one pass or cell by cell; a report throws at cell `stopAt` (from 1; 0: never).
Updated update(const std::string& path, const std::string& copy, int sheet, bool onePass, int stopAt,
               std::optional<xlsx::CellRect> only, const xlsx::Worksheet::UpdateRule& rule, std::uint64_t runLength = 1)
{
    std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
    Updated updated;
    auto book = xlsx::Workbook::open(copy);
    xlsx::Worksheet& cells = book->worksheet(sheet);
    const xlsx::CellRect rect = only ? *only : *cells.usedRange();
    try {
        if (onePass) {
            const bool done = cells.updateCells(
                rect, rule,
                [&](const xlsx::Worksheet::UpdateReport& run) {
                    updated.reports.push_back(runLength == 1
                                                  ? reportText(run.row, run.column, run.failed, run.updated > 0,
                                                               run.changed > 0, run.shown, run.typed)
                                                  : std::to_string(run.visited) + " " + std::to_string(run.updated)
                                                      + " " + std::to_string(run.changed));
                    if (static_cast<int>(updated.reports.size()) == stopAt)
                        throw std::runtime_error("stopped");
                    return runLength;
                },
                xlsx::Worksheet::UpdateOptions{runLength == 1, false});
            EXPECT_TRUE(done);
        } else {
            cells.forEachCell(rect, [&](std::int32_t row, std::int32_t column) {
                numfmt::ShownValue shown;
                std::string typed;
                bool changed = false;
                bool set = false;
                try {
                    shown = cells.cellShown(row, column);
                    set = rule(shown, typed, changed);
                    if (set)
                        cells.setCellValue(row, column, typed);
                } catch (...) {
                    updated.reports.push_back(reportText(row, column, true, false, false, "", ""));
                    throw;
                }
                updated.reports.push_back(
                    reportText(row, column, false, set, set && changed, set ? shown.text : "", set ? typed : ""));
                if (static_cast<int>(updated.reports.size()) == stopAt)
                    throw std::runtime_error("stopped");
            });
        }
    } catch (const std::exception& error) {
        updated.failure = error.what();
        if (const auto at = updated.failure.find(copy); at != std::string::npos)
            updated.failure.replace(at, copy.size(), "the book");
    }
    updated.modified = book->isModified();
    book->save();
    updated.xml = fixtures::partText(copy, "xl/worksheets/sheet" + std::to_string(sheet + 1) + ".xml");
    return updated;
}

Updated expectSameUpdate(const std::string& path, int sheet, int stopAt = 0,
                         std::optional<xlsx::CellRect> only = std::nullopt,
                         const xlsx::Worksheet::UpdateRule& rule = retype)
{
    fixtures::TempDir dir;
    const Updated onePass = update(path, dir.file("one-pass.xlsx"), sheet, true, stopAt, only, rule);
    const Updated oneByOne = update(path, dir.file("one-by-one.xlsx"), sheet, false, stopAt, only, rule);
    EXPECT_EQ(onePass.reports, oneByOne.reports);
    EXPECT_EQ(onePass.failure, oneByOne.failure);
    EXPECT_EQ(onePass.modified, oneByOne.modified);
    EXPECT_TRUE(onePass.xml == oneByOne.xml) << "the sheets differ";
    return onePass;
}

} // namespace

TEST(WorksheetUpdate, SetsWhatSettingCellByCellSetsAndStopsAtTheSameCell)
{
    fixtures::TempDir dir;
    const std::string basic = fixtures::writeBasicWorkbook(dir.file("basic.xlsx"));
    // Numbers, shared strings, a formula, a truth value, a Text cell, then a cell of an
    // array formula that refuses to be set.
    EXPECT_NE(expectSameUpdate(basic, 0).failure.find("part of an array"), std::string::npos);
    EXPECT_NE(expectSameUpdate(basic, 2).failure.find("protected"), std::string::npos); // its first cell
    EXPECT_EQ(expectSameUpdate(basic, 0, 4).failure, "stopped"); // by a report

    // A shared formula's head, replaced, passes the formula to the cells that share it.
    const std::string shared = dir.file("shared.xlsx");
    fixtures::writePackage(shared,
                           fixtures::minimalParts(fixtures::sheetXml(
                               "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><f t=\"shared\" ref=\"B1:B3\" "
                               "si=\"0\">A1*2+$A$1</f><v>3</v></c></row>"
                               "<row r=\"2\"><c r=\"A2\"><v>2</v></c><c r=\"B2\"><f t=\"shared\" si=\"0\"/><v>5</v></c>"
                               "<c r=\"C2\" t=\"inlineStr\"><is><t>x</t></is></c></row>"
                               "<row r=\"3\"><c r=\"A3\"><v>3</v></c><c r=\"B3\"><f t=\"shared\" si=\"0\"/><v>7</v></c>"
                               "</row>")));
    const Updated head = expectSameUpdate(shared, 0, 0, xlsx::CellRect{1, 1, 1, 2});
    EXPECT_NE(head.xml.find("<c r=\"B2\"><f t=\"shared\" ref=\"B2:B3\" si=\"0\">A2*2+$A$1</f>"), std::string::npos)
        << head.xml;
    expectSameUpdate(shared, 0);
}

TEST(WorksheetUpdate, NumbersAreWrittenIntoEveryFormOfCellAsCellByCell)
{
    // Start tags a number written keeps as they stand, and others it must not (a type,
    // metadata, other spacing, a prefix), with values in every form they take.
    fixtures::TempDir dir;
    const std::string path = dir.file("tags.xlsx");
    fixtures::writePackage(
        path,
        fixtures::minimalParts(fixtures::sheetXml(
            "<row r=\"1\"><c r=\"A1\"><v>1.5</v></c><c r=\"B1\"  s=\"0\"><v>2.5</v></c>"
            "<c r=\"C1\" s=\"0\" ><v>3.5</v></c><c r=\"D1\" t=\"n\"><v>4.5</v></c>"
            "<c r=\"E1\" cm=\"1\"><v>5.5</v></c><c r=\"F1\"\n s=\"0\"><v>6.5</v></c><c "
            "r=\"G1\"\ts=\"0\"><v>7.5</v></c></row>"
            "<row r=\"2\"><c r=\"A2\"><v><![CDATA[7.5]]></v></c><c r=\"B2\"><v>8&#46;5</v></c>"
            "<c r=\"C2\"><f>1+1</f><v>2</v></c><c r=\"D2\" s=\"0\"><v> 9.5 </v></c>"
            "<c r=\"E2\"><v>10.5</v><!-- kept? --></c><c r=\"F2\" s=\"0\" t=\"n\" r2=\"x\"><v>11.5</v></c></row>")));
    const Updated updated = expectSameUpdate(path, 0, 0, std::nullopt, lengthen);
    EXPECT_EQ(updated.failure, "");
    EXPECT_NE(updated.xml.find("<c r=\"A1\"><v>1.51</v></c><c r=\"B1\" s=\"0\"><v>2.51</v></c>"), std::string::npos)
        << updated.xml;
    EXPECT_NE(updated.xml.find("<c r=\"C2\"><v>21</v></c>"), std::string::npos) << updated.xml;

    const std::string prefixed = dir.file("prefixed.xlsx");
    std::string sheet = fixtures::sheetXml("<row r=\"1\"><c r=\"A1\" s=\"0\"><v>1.5</v></c></row>");
    for (const std::string name : {"worksheet", "sheetData", "row", "c", "v"}) {
        for (std::size_t at = 0; (at = sheet.find("<" + name, at)) != std::string::npos; at += name.size())
            if (!std::isalpha(static_cast<unsigned char>(sheet[at + 1 + name.size()])))
                sheet.insert(at + 1, "x:");
        for (std::size_t at = 0; (at = sheet.find("</" + name + ">", at)) != std::string::npos; at += name.size())
            sheet.insert(at + 2, "x:");
    }
    sheet.replace(sheet.find("xmlns="), 6, "xmlns:x=");
    fixtures::writePackage(prefixed, fixtures::minimalParts(sheet));
    const Updated withPrefix = expectSameUpdate(prefixed, 0, 0, std::nullopt, lengthen);
    EXPECT_NE(withPrefix.xml.find("<x:c r=\"A1\" s=\"0\"><x:v>1.51</x:v></x:c>"), std::string::npos) << withPrefix.xml;
}

TEST(WorksheetUpdate, ThousandsOfCellsInSeveralBatchesAreSetInOrder)
{
    fixtures::TempDir dir;
    const std::string grid = fixtures::writeNumberGrid(dir.file("grid.xlsx"), 4000, 9);
    EXPECT_EQ(expectSameUpdate(grid, 0).failure, "");
    EXPECT_EQ(expectSameUpdate(grid, 0, 0, std::nullopt, lengthen).failure, "");
    EXPECT_EQ(expectSameUpdate(grid, 0, 20000).failure, "stopped"); // in the second batch, while the third is read
}

TEST(WorksheetUpdate, ReportsRunsOfCellsAsLongAsAskedAndStopsAfterTheRunThatThrew)
{
    fixtures::TempDir dir;
    const std::string grid = fixtures::writeNumberGrid(dir.file("grid.xlsx"), 4000, 9);
    const Updated inRuns = update(grid, dir.file("runs.xlsx"), 0, true, 0, std::nullopt, lengthen, 7);
    ASSERT_EQ(inRuns.reports.size(), 1 + (36000 - 1 + 6) / 7);
    EXPECT_EQ(inRuns.reports.front(), "1 1 1");
    EXPECT_EQ(inRuns.reports[1], "7 7 7");
    const std::string last = std::to_string((36000 - 1) % 7 == 0 ? 7 : (36000 - 1) % 7);
    EXPECT_EQ(inRuns.reports.back(), last + " " + last + " " + last);
    // Stopped by the 3,000th report: the cells of that run are set, none after them,
    // as when the cell-by-cell walk stops at its last cell (in the second batch).
    const Updated stopped = update(grid, dir.file("stopped.xlsx"), 0, true, 3000, std::nullopt, lengthen, 7);
    const Updated oneByOne = update(grid, dir.file("one-by-one.xlsx"), 0, false, 1 + 2999 * 7, std::nullopt, lengthen);
    EXPECT_EQ(stopped.failure, "stopped");
    EXPECT_EQ(oneByOne.failure, "stopped");
    EXPECT_TRUE(stopped.xml == oneByOne.xml) << "the sheets differ";
}

TEST(WorksheetUpdate, ASheetHoldingEditsIsLeftToTheCellByCellWalk)
{
    fixtures::TempDir dir;
    const std::string path = fixtures::writeNumberGrid(dir.file("grid.xlsx"), 3, 3);
    auto book = xlsx::Workbook::open(path);
    xlsx::Worksheet& sheet = book->worksheet(0);
    sheet.setCellValue(2, 2, "5");
    int reports = 0;
    EXPECT_FALSE(sheet.updateCells(*sheet.usedRange(), retype,
                                   [&](const xlsx::Worksheet::UpdateReport&) {
                                       ++reports;
                                       return std::uint64_t{1};
                                   },
                                   {}));
    EXPECT_EQ(reports, 0);
    EXPECT_EQ(sheet.cellText(1, 1), "1001.123456");
    EXPECT_EQ(sheet.cellText(2, 2), "5");
}

TEST(WorksheetUpdate, ARuleThatLeavesDatesIsNotShownThemAndLeavesTheSheetTheSame)
{
    // Dates, times and a format's own digits among numbers; the rule leaves them as
    // the rounding does, and lengthens every other number.
    fixtures::TempDir dir;
    const std::string path = fixtures::writeBasicWorkbook(dir.file("basic.xlsx"));
    std::atomic<int> datesShown{0};
    const auto leavesDates = [&datesShown](const numfmt::ShownValue& shown, std::string& typed, bool& changed) {
        if (shown.meaning.dateTime || shown.meaning.literalDigits) {
            ++datesShown;
            return false;
        }
        return lengthen(shown, typed, changed);
    };
    std::string xml[2];
    std::vector<std::string> reports[2];
    for (const bool leaves : {false, true}) {
        const std::string copy = dir.file(leaves ? "leaves.xlsx" : "shows.xlsx");
        std::filesystem::copy_file(path, copy);
        auto book = xlsx::Workbook::open(copy);
        xlsx::Worksheet& sheet = book->worksheet(0);
        xlsx::Worksheet::UpdateOptions options;
        options.ruleLeavesDatesAndOwnDigits = leaves;
        try {
            sheet.updateCells(
                *sheet.usedRange(), leavesDates,
                [&](const xlsx::Worksheet::UpdateReport& run) {
                    reports[leaves].push_back(reportText(run.row, run.column, run.failed, run.updated > 0,
                                                         run.changed > 0, run.shown, run.typed));
                    return std::uint64_t{1};
                },
                options);
        } catch (const xlsx::WorkbookError&) {
            // the array formula refuses, the same either way
        }
        book->save();
        xml[leaves] = fixtures::partText(copy, "xl/worksheets/sheet1.xml");
        if (!leaves) {
            EXPECT_GT(datesShown, 0);
            datesShown = 0;
        }
    }
    EXPECT_EQ(datesShown, 0);
    EXPECT_EQ(reports[0], reports[1]);
    EXPECT_EQ(xml[0], xml[1]);
}

/*
 * Tests editing cells through Worksheet::setCellValue. Numeric text is stored as a number and
 * other text as an inline string, replacing formulas while keeping the cell's style; numbers are
 * parsed in the book's locale but written with a dot. Refused edits change nothing. Replacing the
 * master cell of a shared formula hands the formula on, and new cells are placed in row and column
 * order. Setting a cell during forEachCell is allowed, and isModified reports changes against the
 * opened content. Each test checks the in-memory text and, in most cases, the saved sheet XML as
 * well.
 */
#include "tests/xlsx/Fixtures.h"
#include "xlsx/Workbook.h"

#include <gtest/gtest.h>

using xlsx::Workbook;
using xlsx::WorkbookError;

namespace {

// Gives the saved text of worksheet part n of the package at path.
std::string sheetPart(const std::string& path, int n = 1)
{
    return fixtures::partText(path, "xl/worksheets/sheet" + std::to_string(n) + ".xml");
}

// Gives the WorkbookError message the action raises, or "no error"; any other exception propagates
// and fails the test.
std::string errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const WorkbookError& error) {
        return error.what();
    }
    return "no error";
}

} // namespace

TEST(WorkbookEdit, TypedNumbersBecomeNumbersAndReplaceFormulasKeepingTheStyle)
{
    fixtures::TempDir dir;
    const std::string path = fixtures::writeBasicWorkbook(dir.file("basic.xlsx"));
    {
        auto book = Workbook::open(path);
        auto& data = book->worksheet(0);
        data.setCellValue(1, 1, "3.14"); // styled number
        data.setCellValue(1, 3, "6.28"); // formula
        data.setCellValue(1, 2, "0.1"); // shared string
        data.setCellValue(2, 2, "00123"); // Text format: stays text, the very text it holds
        data.setCellValue(2, 1, ""); // clears the value
        data.setCellValue(8, 3, "hello world"); // plain text
        EXPECT_EQ(data.cellText(1, 1), "3.14");
        EXPECT_EQ(data.cellText(1, 3), "6.28");
        EXPECT_EQ(data.cellText(2, 2), "00123");
        EXPECT_EQ(data.cellText(2, 1), "");
        EXPECT_TRUE(book->isModified());
        book->save();
        EXPECT_FALSE(book->isModified());
    }
    // Expected XML: A1 keeps style 1, C1 loses its formula, and B1 becomes a number, so its
    // shared-string type is dropped. B2 keeps style 4 and stays shared string 1 because its Text
    // format keeps "00123" as text. A2 is left as an empty element, and C8 becomes an inline
    // string.
    const std::string xml = sheetPart(path);
    EXPECT_NE(xml.find("<c r=\"A1\" s=\"1\"><v>3.14</v></c>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<c r=\"C1\"><v>6.28</v></c>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<c r=\"B1\"><v>0.1</v></c>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<c r=\"B2\" s=\"4\" t=\"s\"><v>1</v></c>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<c r=\"A2\"/>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<c r=\"C8\" t=\"inlineStr\"><is><t>hello world</t></is></c>"), std::string::npos) << xml;
    // fullCalcOnLoad makes the spreadsheet recompute formulas on the next open, since cached
    // results may no longer match the edited cells.
    EXPECT_NE(fixtures::partText(path, "xl/workbook.xml").find("fullCalcOnLoad=\"1\""), std::string::npos);

    auto reopened = Workbook::open(path);
    EXPECT_EQ(reopened->worksheet(0).cellText(1, 3), "6.28");
    EXPECT_EQ(reopened->worksheet(0).cellText(1, 2), "0.1");
    // Only the formula in C1 was replaced; C2's formula and its cached text are kept.
    EXPECT_EQ(reopened->worksheet(0).cellText(2, 3), "hello!"); // the other formula stays
}

TEST(WorkbookEdit, NumbersAreWrittenShortestWithADotWhateverTheLocale)
{
    fixtures::TempDir dir;
    const std::string path = fixtures::writeNumberGrid(dir.file("grid.xlsx"), 2, 2);
    xlsx::OpenOptions options;
    // With a comma decimal and dot thousands separator, both the shown text and the typed text use
    // this locale.
    options.locale.decimal = ",";
    options.locale.thousands = ".";
    {
        auto book = Workbook::open(path, options);
        auto& grid = book->worksheet(0);
        EXPECT_EQ(grid.cellText(1, 1), "1001,123456");
        grid.setCellValue(1, 1, "1001,12");
        grid.setCellValue(1, 2, "-1.234.567,5");
        // Typed text is parsed in the locale: "1001,12" gives 1001.12, "-1.234.567,5" gives
        // -1234567.5, and "1E+300" stays 1e300.
        grid.setCellValue(2, 1, "1E+300");
        book->save();
    }
    const std::string xml = sheetPart(path);
    EXPECT_NE(xml.find("<v>1001.12</v>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<v>-1234567.5</v>"), std::string::npos) << xml;
    // Saved values use a dot, no thousands separator and the shortest form, e.g. 1e+300 rather
    // than a long run of zeros.
    EXPECT_NE(xml.find("<v>1e+300</v>"), std::string::npos) << xml;
}

TEST(WorkbookEdit, RefusesWhatTheSpreadsheetRefusesAndChangesNothing)
{
    fixtures::TempDir dir;
    const std::string path = fixtures::writeBasicWorkbook(dir.file("basic.xlsx"));
    auto book = Workbook::open(path);
    // Sheet 2 is 'Locked', a protected sheet whose A1 is locked and B1 is not.
    auto& locked = book->worksheet(2);
    const std::string message = errorOf([&] { locked.setCellValue(1, 1, "5"); });
    EXPECT_NE(message.find("protected sheet"), std::string::npos) << message;
    EXPECT_NE(message.find(path), std::string::npos);
    EXPECT_NE(message.find("sheet 'Locked', cell A1"), std::string::npos) << message;
    // checkWritable raises the very error setCellValue would, without writing anything.
    EXPECT_EQ(errorOf([&] { locked.checkWritable(1, 1); }), message);
    EXPECT_EQ(errorOf([&] { locked.setCellValue(1, 2, "5"); }), "no error"); // unlocked cell
    // The refused write left A1 as it was.
    EXPECT_EQ(locked.cellText(1, 1), "1");

    auto& data = book->worksheet(0);
    // Rows 3 and 4 of column A belong to an array formula, so either cell is refused.
    EXPECT_NE(errorOf([&] { data.setCellValue(4, 1, "1"); }).find("part of an array"), std::string::npos);
    EXPECT_NE(errorOf([&] { data.setCellValue(3, 1, "1"); }).find("part of an array"), std::string::npos);
    // Column 16385 lies past column XFD, the 16384th and last column.
    EXPECT_NE(errorOf([&] { data.setCellValue(1, 16385, "1"); }).find("outside the sheet"), std::string::npos);
}

TEST(WorkbookEdit, ASharedFormulaKeepsWorkingWhenItsMasterIsReplaced)
{
    fixtures::TempDir dir;
    // B1 is the master of a shared formula over B1:B3; B2 and B3 hold only its si and cached
    // values.
    const std::string sheet = fixtures::sheetXml(
        "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><f t=\"shared\" ref=\"B1:B3\" "
        "si=\"0\">A1*2+$A$1+SUM(A:A)</f><v>4</v></c></row>"
        "<row r=\"2\"><c r=\"A2\"><v>2</v></c><c r=\"B2\"><f t=\"shared\" si=\"0\"/><v>6</v></c></row>"
        "<row r=\"3\"><c r=\"A3\"><v>3</v></c><c r=\"B3\"><f t=\"shared\" si=\"0\"/><v>8</v></c></row>");
    const std::string calcChain
        = "<?xml version=\"1.0\"?><calcChain xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
          "<c r=\"B1\" i=\"1\"/><c r=\"B2\"/><c r=\"B3\"/></calcChain>";
    auto parts = fixtures::minimalParts(
        sheet,
        "<Relationship Id=\"rId9\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/calcChain\" "
        "Target=\"calcChain.xml\"/>",
        "<Override PartName=\"/xl/calcChain.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml\"/>");
    parts.emplace_back("xl/calcChain.xml", calcChain);
    const std::string path = dir.file("shared.xlsx");
    fixtures::writePackage(path, parts);
    {
        auto book = Workbook::open(path);
        // B1 is set to a value equal to its cached 4, but the formula is still replaced.
        book->worksheet(0).setCellValue(1, 2, "4");
        book->save();
    }
    const std::string xml = sheetPart(path);
    EXPECT_NE(xml.find("<c r=\"B1\"><v>4</v></c>"), std::string::npos) << xml;
    // The master moves to B2: the ref shrinks to B2:B3 and the text is shifted down one row, so
    // A1*2 becomes A2*2 while $A$1 and A:A stay as they are.
    EXPECT_NE(xml.find("<c r=\"B2\"><f t=\"shared\" ref=\"B2:B3\" si=\"0\">A2*2+$A$1+SUM(A:A)</f><v>6</v></c>"),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<c r=\"B3\"><f t=\"shared\" si=\"0\"/><v>8</v></c>"), std::string::npos) << xml;
    // The chain of the replaced formula is dropped with its relationship and content type.
    EXPECT_EQ(fixtures::partText(path, "xl/calcChain.xml"), "");
    EXPECT_EQ(fixtures::partText(path, "xl/_rels/workbook.xml.rels").find("calcChain"), std::string::npos);
    EXPECT_EQ(fixtures::partText(path, "[Content_Types].xml").find("calcChain"), std::string::npos);
    // After reopening, B2 still shows its cached 6.
    EXPECT_EQ(Workbook::open(path)->worksheet(0).cellText(2, 2), "6");
}

TEST(WorkbookEdit, NewCellsGoIntoTheirRowsInOrder)
{
    fixtures::TempDir dir;
    const std::string path = dir.file("sparse.xlsx");
    fixtures::writePackage(
        path,
        fixtures::minimalParts(fixtures::sheetXml(
            "<row r=\"2\"><c r=\"B2\"><v>1</v></c><c r=\"D2\"><v>2</v></c></row><row r=\"4\" ht=\"20\"/>")));
    {
        auto book = Workbook::open(path);
        auto& sheet = book->worksheet(0);
        sheet.setCellValue(2, 3, "5"); // between B2 and D2
        sheet.setCellValue(2, 1, "6"); // before B2
        sheet.setCellValue(4, 1, "7"); // into an empty row element
        sheet.setCellValue(3, 2, "8"); // a new row
        sheet.setCellValue(9, 9, "x"); // after every row
        std::vector<std::pair<int, int>> seen;
        // forEachCell visits only existing cells in the rectangle, row by row and left to right
        // within a row, as the expected list shows.
        sheet.forEachCell({1, 1, 10, 10}, [&](int r, int c) { seen.emplace_back(r, c); });
        const std::vector<std::pair<int, int>> expected{{2, 1}, {2, 2}, {2, 3}, {2, 4}, {3, 2}, {4, 1}, {9, 9}};
        EXPECT_EQ(seen, expected);
        // The used range runs from row 2, column 1 to row 9, column 9, and so spans the new cells.
        EXPECT_EQ(sheet.usedRange(), (xlsx::CellRect{2, 1, 9, 9}));
        book->save();
    }
    const std::string xml = sheetPart(path);
    // New cells go into their rows in column order, row 3 is added between rows 2 and 4, row 4
    // keeps ht="20", and row 9 comes last in sheetData.
    EXPECT_NE(
        xml.find("<row r=\"2\"><c r=\"A2\"><v>6</v></c><c r=\"B2\"><v>1</v></c><c r=\"C2\"><v>5</v></c><c "
                 "r=\"D2\"><v>2</v></c></row>"
                 "<row r=\"3\"><c r=\"B3\"><v>8</v></c></row><row r=\"4\" ht=\"20\"><c r=\"A4\"><v>7</v></c></row>"
                 "<row r=\"9\"><c r=\"I9\" t=\"inlineStr\"><is><t>x</t></is></c></row></sheetData>"),
        std::string::npos)
        << xml;
    auto reopened = Workbook::open(path);
    EXPECT_EQ(reopened->worksheet(0).cellText(2, 3), "5");
    EXPECT_EQ(reopened->worksheet(0).cellText(9, 9), "x");
}

TEST(WorkbookEdit, AVisitMaySetTheCellItIsGiven)
{
    fixtures::TempDir dir;
    const std::string path = fixtures::writeNumberGrid(dir.file("grid.xlsx"), 20, 5);
    auto book = Workbook::open(path);
    auto& sheet = book->worksheet(0);
    int visits = 0;
    // Each of the 20 × 5 cells is rewritten to r × 10 + c during the walk; exactly 100 visits show
    // that writing the visited cell neither skips nor repeats cells.
    sheet.forEachCell(*sheet.usedRange(), [&](int r, int c) {
        ++visits;
        sheet.setCellValue(r, c, std::to_string(r * 10 + c));
    });
    EXPECT_EQ(visits, 100);
    book->save();
    auto reopened = Workbook::open(path);
    // Cell (20, 5) gives 20 × 10 + 5 = 205, and cell (1, 1) gives 11.
    EXPECT_EQ(reopened->worksheet(0).cellText(20, 5), "205");
    EXPECT_EQ(reopened->worksheet(0).cellText(1, 1), "11");
}

TEST(WorkbookEdit, ACellSetToWhatItHoldsIsNoChangeAFormulaReplacedByItsValueIsOne)
{
    fixtures::TempDir dir;
    const std::string path = fixtures::writeBasicWorkbook(dir.file("basic.xlsx"));
    auto book = Workbook::open(path);
    auto& data = book->worksheet(0);
    // Each of these sets a cell to what it already holds: the same number, the same shared-string
    // text, the same boolean, an empty cell cleared.
    data.setCellValue(1, 1, "3.14159"); // the number it holds
    data.setCellValue(1, 2, "hello"); // its shared string
    data.setCellValue(1, 6, "TRUE");
    data.setCellValue(99, 26, ""); // an empty cell cleared
    data.setCellValue(2, 1, "2");
    // A2 is changed and then set back, so the book is again unmodified: isModified compares cells
    // with what was opened, not with a count of calls.
    data.setCellValue(2, 1, "1234.5678"); // changed and changed back
    EXPECT_FALSE(book->isModified());

    data.setCellValue(1, 6, "FALSE");
    EXPECT_TRUE(book->isModified());
    data.setCellValue(1, 6, "TRUE");
    EXPECT_FALSE(book->isModified());

    // The same characters as a number differ from the text "1", so the cell's type changes.
    data.setCellValue(1, 2, "1"); // a text that becomes a number changes its type
    EXPECT_TRUE(book->isModified());
    data.setCellValue(1, 2, "hello");
    // B1 is back to "hello" by now, so the modification seen next comes from C1 alone: replacing a
    // formula with its own cached value is still a change.
    data.setCellValue(1, 3, "6.28318"); // the formula's own cached value
    EXPECT_TRUE(book->isModified());
}

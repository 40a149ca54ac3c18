/*
 * Tests how a worksheet's XML is indexed and rewritten: which rows and cells count, how cells
 * without references are numbered, the row and column limits, which cells may be written, and how
 * edits are spliced back into the XML. They also check that indexing or rewriting in pieces, on
 * one thread or several, gives exactly what one pass gives. LoadedSheet builds a WorksheetImpl
 * straight from an XML string. Each test feeds in text and edits through setCellValue. It applies
 * the edits with applyEdits or applyEditsDeflated, then reads cells, xml() or error messages back.
 * Piece sizes are set on the context after construction and before any read.
 */
#include "tests/xlsx/Fixtures.h"
#include "xlsx/internal/WorkbookContext.h"
#include "xlsx/internal/WorksheetImpl.h"
#include "xlsx/package/ThreadPool.h"
#include "xlsx/package/WorkbookError.h"
#include "xlsx/package/ZipArchive.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>

using xlsx::CellRect;

namespace {

// A worksheet read from XML alone, without a package around it.
struct LoadedSheet {
    // The loader reads `xml` back through `this`, and the sheet sees later changes to `context`,
    // such as piece sizes set after construction. xml is declared first, so it is set before the
    // sheet is built.
    explicit LoadedSheet(std::string sheetXml, std::vector<xlsx::CellStyle> styles = {})
        : xml(std::move(sheetXml))
    {
        context.path = "t.xlsx";
        context.styles = std::move(styles);
        context.formatOptions.locale = &context.typingLocale;
        sheet = std::make_unique<xlsx::WorksheetImpl>(context, "S", "xl/worksheets/sheet1.xml", false, [this] {
            xlsx::ByteBuffer buffer(xml.size() + 1);
            buffer.append(xml);
            return buffer;
        });
    }

    // Walks the whole sheet, from row 1 column 1 to the limits, and collects each indexed cell in
    // walk order, row then column.
    std::vector<std::pair<int, int>> cells() const
    {
        std::vector<std::pair<int, int>> seen;
        sheet->forEachCell({1, 1, xlsx::kMaxRows, xlsx::kMaxColumns}, [&](int r, int c) { seen.emplace_back(r, c); });
        return seen;
    }

    std::string xml;
    xlsx::WorkbookContext context;
    std::unique_ptr<xlsx::WorksheetImpl> sheet;
};

// Returns a WorkbookError's text or "no error", so refusals and successes compare as plain
// strings.
std::string errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const xlsx::WorkbookError& error) {
        return error.what();
    }
    return "no error";
}

using Cells = std::vector<std::pair<int, int>>;

} // namespace

TEST(WorksheetIndex, RowsAndCellsWithoutAReferenceFollowTheOnesBefore)
{
    LoadedSheet s(fixtures::sheetXml("<row><c><v>1</v></c><c r=\"C1\"><v>2</v></c><c><v>3</v></c></row>"
                                     "<row r=\"5\"><c/></row><row><c r=\"B6\"/><c><v>4</v></c></row>"));
    // A row without r takes the previous number plus one, so 6 follows 5. A cell without r takes
    // the column after the cell before: C1 is followed by D1, and B6 by C6.
    EXPECT_EQ(s.cells(), (Cells{{1, 1}, {1, 3}, {1, 4}, {5, 1}, {6, 2}, {6, 3}}));
    EXPECT_EQ(s.sheet->cellText(1, 4), "3");
    EXPECT_EQ(s.sheet->cellText(6, 3), "4");
    EXPECT_EQ(s.sheet->usedRange(), (CellRect{1, 1, 6, 4}));
}

TEST(WorksheetIndex, CellsStoredOutOfOrderAreWalkedInOrderAndEditedInPlace)
{
    // Stored B3, A3, A1: the walk's order is the reverse of the XML's.
    LoadedSheet s(fixtures::sheetXml("<row r=\"3\"><c r=\"B3\"><v>32</v></c><c r=\"A3\"><v>31</v></c></row>"
                                     "<row r=\"1\"><c r=\"A1\"><v>11</v></c></row>"));
    EXPECT_EQ(s.cells(), (Cells{{1, 1}, {3, 1}, {3, 2}}));
    EXPECT_EQ(s.sheet->cellText(3, 2), "32");
    // Existing cells can be edited even though their rows and cells are stored out of order.
    s.sheet->setCellValue(1, 1, "5");
    s.sheet->setCellValue(3, 2, "7");
    // B2 has no stored cell, so it has no place in the disordered XML, and setting it is refused
    // with a message about the order.
    EXPECT_NE(errorOf([&] { s.sheet->setCellValue(2, 2, "1"); }).find("stored out of order"), std::string::npos);
    s.sheet->applyEdits();
    // The edits are written where the cells stand, keeping B3 before A3 and row 3 before row 1.
    EXPECT_NE(s.sheet->xml().find("<row r=\"3\"><c r=\"B3\"><v>7</v></c><c r=\"A3\"><v>31</v></c></row>"
                                  "<row r=\"1\"><c r=\"A1\"><v>5</v></c></row>"),
              std::string::npos)
        << s.sheet->xml();
    EXPECT_EQ(s.cells(), (Cells{{1, 1}, {3, 1}, {3, 2}}));
    EXPECT_EQ(s.sheet->cellText(1, 1), "5");

    // A cell repeated within a row, and the same cell in a repeated row, are both reported as
    // duplicates once the sheet is indexed.
    for (const char* twice : {"<row r=\"1\"><c r=\"B1\"/><c r=\"A1\"/><c r=\"B1\"/></row>",
                              "<row r=\"1\"><c r=\"B1\"/></row><row r=\"1\"><c r=\"B1\"/></row>"}) {
        LoadedSheet d(fixtures::sheetXml(twice));
        EXPECT_EQ(errorOf([&] { d.sheet->usedRange(); }), "Cannot read t.xlsx, sheet 'S': cell B1 appears twice");
    }
}

TEST(WorksheetIndex, TheLastRowAndColumnAreInsideTheSheetAndBeyondIsRefused)
{
    LoadedSheet s(fixtures::sheetXml("<row r=\"1048576\"><c r=\"XFC1048576\"><v>1</v></c><c><v>2</v></c></row>"));
    // XFC is column 16383. The next cell has no r, so it takes 16384, the last column. 1048576 is
    // the last row.
    EXPECT_EQ(s.cells(), (Cells{{1048576, 16383}, {1048576, 16384}}));
    s.sheet->setCellValue(1048576, 16384, "3");
    // A new A1048576 goes before the stored cells, so it comes first in the walk.
    s.sheet->setCellValue(1048576, 1, "4");
    s.sheet->applyEdits();
    EXPECT_EQ(s.cells(), (Cells{{1048576, 1}, {1048576, 16383}, {1048576, 16384}}));
    EXPECT_EQ(s.sheet->cellText(1048576, 16384), "3");
    EXPECT_EQ(s.sheet->cellText(1048576, 1), "4");

    // Each pair holds damage and a fragment its message must contain. A row without r after row
    // 1048576 is reported with an empty number. 1e3 is not read as 1000. A cell without r after
    // XFD1 falls past the last column. A tab in r reads as a space. &#50; decodes to 2, giving A2
    // inside row 1.
    const std::pair<const char*, const char*> refused[] = {
        {"<row r=\"1048577\"/>", "a row number outside the sheet's limits (1048577)"},
        {"<row r=\"1048576\"/><row/>", "a row number outside the sheet's limits ()"},
        {"<row r=\"0\"/>", "a row number outside the sheet's limits (0)"},
        {"<row r=\"12345678901\"/>", "a row number outside the sheet's limits (12345678901)"},
        {"<row r=\"1e3\"/>", "a row number outside the sheet's limits (1e3)"},
        {"<row r=\"1\"><c r=\"A2\"/></row>", "cell A2 placed in row 1"},
        {"<row r=\"1\"><c r=\"XFE1\"/></row>", "a cell reference outside the sheet's limits or unreadable (XFE1)"},
        {"<row r=\"1\"><c r=\"XFD1\"/><c/></row>", "a cell beyond the last column of the sheet"},
        {"<row r=\"1\"><c r=\"A\t1\"/></row>", "unreadable (A 1)"}, // a blank in an attribute reads as a space
        {"<row r=\"1\"><c r=\"A&#50;\"/></row>", "cell A2 placed in row 1"},
    };
    for (const auto& [data, problem] : refused) {
        LoadedSheet bad(fixtures::sheetXml(data));
        const std::string message = errorOf([&] { bad.sheet->usedRange(); });
        // Every refusal starts with the damaged-XML prefix, at offset 0.
        EXPECT_EQ(message.find("Cannot read t.xlsx, sheet 'S': the XML is damaged ("), 0u) << message;
        EXPECT_NE(message.find(problem), std::string::npos) << data << ": " << message;
    } // A reference written with character references is read decoded.
    // &#66;&#51; decodes to B3, so the only cell is row 3, column 2.
    LoadedSheet escaped(fixtures::sheetXml("<row r=\"3\"><c r=\"&#66;&#51;\"><v>1</v></c></row>"));
    EXPECT_EQ(escaped.cells(), (Cells{{3, 2}}));
}

TEST(WorksheetIndex, OnlyCellsInTheRowsOfTheFirstSheetDataCount)
{
    // Cells under sheetPr, a cell directly in sheetData, a cell inside x:ext within a row, the
    // second sheetData and rows in extLst are all ignored. Only A1 counts.
    LoadedSheet s("<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                  "<x:sheetPr><x:c r=\"Z9\"/></x:sheetPr><x:sheetData><x:c r=\"Y1\"/>"
                  "<x:row r=\"1\"><x:c r=\"A1\"><x:v>1</x:v></x:c><x:ext><x:c r=\"B1\"/></x:ext></x:row></x:sheetData>"
                  "<x:sheetData><x:row r=\"2\"><x:c r=\"A2\"/></x:row></x:sheetData>"
                  "<x:extLst><x:row r=\"3\"><x:c r=\"A3\"/></x:row></x:extLst></x:worksheet>");
    EXPECT_EQ(s.cells(), (Cells{{1, 1}}));
    // B1 is new, since the one in x:ext did not count. It is added at the end of row 1, after
    // x:ext, with the row's x prefix.
    s.sheet->setCellValue(1, 2, "7");
    s.sheet->applyEdits();
    EXPECT_NE(s.sheet->xml().find("</x:ext><x:c r=\"B1\"><x:v>7</x:v></x:c></x:row>"), std::string::npos)
        << s.sheet->xml();
    EXPECT_EQ(s.cells(), (Cells{{1, 1}, {1, 2}}));

    // A chartsheet root and an empty part are both refused when indexing.
    LoadedSheet chart("<chartsheet/>");
    EXPECT_NE(errorOf([&] { chart.sheet->usedRange(); }).find("the part is not a worksheet"), std::string::npos);
    LoadedSheet empty("");
    EXPECT_EQ(errorOf([&] { empty.sheet->usedRange(); }),
              "Cannot read t.xlsx, sheet 'S': the part is empty or not a worksheet");

    // Without sheetData, reading gives no used range and no error, but writing a cell is refused.
    LoadedSheet noTable("<worksheet><dimension ref=\"A1\"/></worksheet>");
    EXPECT_FALSE(noTable.sheet->usedRange());
    EXPECT_NE(errorOf([&] { noTable.sheet->setCellValue(1, 1, "1"); }).find("no cell table"), std::string::npos);

    // An empty sheetData element is opened up to hold the new row. The text goes in as an inline
    // string, and pageMargins stays after it.
    LoadedSheet emptyTable("<worksheet><sheetData/><pageMargins/></worksheet>");
    emptyTable.sheet->setCellValue(2, 3, "x");
    emptyTable.sheet->applyEdits();
    EXPECT_EQ(emptyTable.sheet->xml(),
              "<worksheet><sheetData><row r=\"2\"><c r=\"C2\" t=\"inlineStr\"><is><t>x</t>"
              "</is></c></row></sheetData><pageMargins/></worksheet>");
    EXPECT_EQ(emptyTable.sheet->cellText(2, 3), "x");
}

TEST(WorksheetIndex, ArrayFormulasDataTablesAndProtectionLockCellsSharedFormulasDoNot)
{
    const std::string data = "<row r=\"1\"><c r=\"A1\"><f t=\"array\" ref=\"A1:A3\">B1:B3*2</f><v>2</v></c>"
                             "<c r=\"B1\" s=\"1\"><f t=\"shared\" ref=\"B1:B3\" si=\"0\">C1</f><v>0</v></c>"
                             "<c r=\"C1\"><f t=\"array\" ref=\"C1\">1</f><v>1</v></c><c r=\"D1\"><f t=\"dataTable\" "
                             "ref=\"D1:E2\"/></c></row>"
                             "<row r=\"2\"><c r=\"B2\" s=\"1\"><f t=\"shared\" si=\"0\"/><v>0</v></c></row>";
    // Cells without s use style 0. B1 and B2 use style 1, the unlocked one, which lets B2 be
    // written on the protected sheet below.
    const std::vector<xlsx::CellStyle> styles{{0, true}, {0, false}};
    LoadedSheet s(fixtures::sheetXml(data), styles);
    EXPECT_NE(errorOf([&] { s.sheet->checkWritable(3, 1); }).find("you can't change part of an array"),
              std::string::npos); // no cell there, but inside the array
    // A1, the cell that holds the array formula, is locked as well.
    EXPECT_NE(errorOf([&] { s.sheet->checkWritable(1, 1); }).find("part of an array"), std::string::npos);
    // E2 has no cell, but it lies inside the data table D1:E2.
    EXPECT_NE(errorOf([&] { s.sheet->checkWritable(2, 5); }).find("cannot change part of a data table"),
              std::string::npos);
    // The shared-formula cells B1 and B2, the one-cell array C1 and D4, outside every block, stay
    // writable.
    for (const auto& [row, column] : Cells{{1, 2}, {2, 2}, {1, 3}, {4, 4}})
        EXPECT_EQ(errorOf([&] { s.sheet->checkWritable(row, column); }), "no error") << row << "," << column;

    // With protection on, C1 (style 0) is refused, and so is the empty I9.
    LoadedSheet locked(fixtures::sheetXml(data, "<sheetProtection sheet=\"1\"/>"), styles);
    EXPECT_NE(errorOf([&] { locked.sheet->checkWritable(1, 3); }).find("protected sheet"), std::string::npos);
    EXPECT_NE(errorOf([&] { locked.sheet->checkWritable(9, 9); }).find("protected sheet"), std::string::npos);
    EXPECT_EQ(errorOf([&] { locked.sheet->checkWritable(2, 2); }), "no error"); // style 1 is unlocked
    // sheet="0" leaves protection off, so C1 is writable again.
    LoadedSheet open(fixtures::sheetXml(data, "<sheetProtection sheet=\"0\"/>"), styles);
    EXPECT_EQ(errorOf([&] { open.sheet->checkWritable(1, 3); }), "no error");
}

TEST(WorksheetRewrite, AReplacedSharedMasterHandsItsFormulaToTheNextCellOfItsGroup)
{
    const std::string data
        = "<row r=\"1\"><c r=\"A1\"><f t=\"shared\" ref=\"A1:A4\" si=\"3\">B1*2</f><v>2</v></c></row>"
          "<row r=\"2\"><c r=\"A2\"><f t=\"shared\" si=\"3\"/><v>4</v></c></row>"
          "<row r=\"3\"><c r=\"A3\"><f t=\"shared\" si=\"3\"/><v>6</v></c></row>"
          "<row r=\"4\"><c r=\"A4\"><f t=\"shared\" si=\"7\"/><v>8</v></c></row>";
    // A4's si is 7, so group 3 has only A1 to A3, although the master's ref reaches A4.
    LoadedSheet s(fixtures::sheetXml(data));
    s.sheet->setCellValue(1, 1, "10");
    s.sheet->setCellValue(2, 1, "20");
    // With A1 and A2 replaced, A3 is the first member left. It becomes the master with ref A3, and
    // its formula moves two rows, from B1*2 to B3*2.
    s.sheet->applyEdits();
    EXPECT_TRUE(s.sheet->formulaReplaced());
    EXPECT_NE(s.sheet->xml().find("<c r=\"A1\"><v>10</v></c></row><row r=\"2\"><c r=\"A2\"><v>20</v></c></row>"
                                  "<row r=\"3\"><c r=\"A3\"><f t=\"shared\" ref=\"A3\" si=\"3\">B3*2</f><v>6</v></c>"
                                  "</row><row r=\"4\"><c r=\"A4\"><f t=\"shared\" si=\"7\"/><v>8</v></c>"),
              std::string::npos)
        << s.sheet->xml();

    // With every cell of the group replaced, no formula of it is left.
    LoadedSheet all(fixtures::sheetXml(data));
    // Replacing A1 to A3 removes every member of group 3, while A4's group 7 stays.
    for (int row = 1; row <= 3; ++row)
        all.sheet->setCellValue(row, 1, "1");
    all.sheet->applyEdits();
    EXPECT_EQ(all.sheet->xml().find("si=\"3\""), std::string::npos) << all.sheet->xml();
    EXPECT_NE(all.sheet->xml().find("si=\"7\""), std::string::npos);
}

TEST(WorksheetRewrite, PiecesCutAnywhereInflateToTheWholeRewriteAndDoNotDependOnTheThreads)
{
    // Rows of numbers and texts with a shared formula group whose master is replaced
    // (its heir is spliced in), an empty row given a cell, a cell added before an
    // edited one, cells added at a row's end and a row added after the last.
    std::string data = "<row r=\"1\"><c r=\"A1\"><f t=\"shared\" ref=\"A1:A30\" si=\"0\">B1*2</f><v>2</v></c>"
                       "<c r=\"B1\"><v>1</v></c></row>";
    // Rows 2 to 30 each hold a shared member in A, a number in B and a shared-string cell in D.
    for (int row = 2; row <= 30; ++row) {
        const std::string r = std::to_string(row);
        data += "<row r=\"" + r + "\"><c r=\"A" + r + "\"><f t=\"shared\" si=\"0\"/><v>" + r + "</v></c><c r=\"B" + r
            + "\"><v>" + r + ".25</v></c><c r=\"D" + r + "\" t=\"s\"><v>0</v></c></row>";
    }
    // Row 40 is empty, and row 41 has only C41.
    data += "<row r=\"40\"/><row r=\"41\"><c r=\"C41\"><v>3</v></c></row>";
    // B is edited every third row. C7 is new text with spaces, D7 is emptied, E9 is added at a
    // row's end, B40 goes into the empty row, B41 goes before the edited C41, and row 60 comes
    // after the last row.
    const auto edit = [](xlsx::WorksheetImpl& sheet) {
        sheet.setCellValue(1, 1, "10");
        for (int row = 2; row <= 30; row += 3)
            sheet.setCellValue(row, 2, std::to_string(row) + ".5");
        sheet.setCellValue(7, 3, " spaced text ");
        sheet.setCellValue(7, 4, "");
        sheet.setCellValue(9, 5, "9");
        sheet.setCellValue(40, 2, "x");
        sheet.setCellValue(41, 2, "4");
        sheet.setCellValue(41, 3, "5");
        sheet.setCellValue(60, 1, "6");
    };
    LoadedSheet whole(fixtures::sheetXml(data));
    // A piece size of the largest size_t makes the whole rewrite one piece, whose XML is the
    // reference.
    whole.context.rewritePieceSize = std::numeric_limits<std::size_t>::max();
    edit(*whole.sheet);
    whole.sheet->applyEdits();
    const std::string expected(whole.sheet->xml());
    // A2 becomes the master with ref A2:A30, and its formula moves down one row.
    EXPECT_NE(expected.find("<c r=\"A2\"><f t=\"shared\" ref=\"A2:A30\" si=\"0\">B2*2</f>"), std::string::npos);

    xlsx::ThreadPool one(1);
    xlsx::ThreadPool three(3);
    // Sizes from 1 byte up cut the XML at arbitrary points. Each size runs once with a pool of one
    // thread and once with three.
    for (std::size_t pieceSize : {std::size_t{1}, std::size_t{2}, std::size_t{37}, std::size_t{200}, std::size_t{1000},
                                  std::numeric_limits<std::size_t>::max()}) {
        std::string deflated[2];
        for (int threads = 0; threads < 2; ++threads) {
            LoadedSheet s(fixtures::sheetXml(data));
            s.context.rewritePieceSize = pieceSize;
            edit(*s.sheet);
            // The rewritten XML is compressed into a raw deflate part, and the sheet is left
            // unloaded.
            s.sheet->applyEditsDeflated(threads == 0 ? one : three);
            ASSERT_NE(s.sheet->deflated(), nullptr);
            EXPECT_FALSE(s.sheet->isLoaded());
            const xlsx::DeflatedPart& part = *s.sheet->deflated();
            deflated[threads] = std::string(part.data.view());
            // Inflated, the part must match the one-piece XML byte for byte, and its stored CRC
            // must be the CRC of that XML.
            const xlsx::ByteBuffer inflated = xlsx::inflateRawBuffer(part.data.view(), s.sheet->deflatedFrom());
            EXPECT_EQ(inflated.view(), expected) << "pieces of " << pieceSize;
            EXPECT_EQ(part.crc, xlsx::crc32Of(expected));
            // Read back from the compressed part, the sheet shows its new cells.
            EXPECT_EQ(s.sheet->cellText(40, 2), "x");
            EXPECT_EQ(s.sheet->cellText(2, 1), "2");
        }
        // The compressed bytes must be the same for both pools, so the output does not depend on
        // the thread count.
        EXPECT_EQ(deflated[0], deflated[1]) << "pieces of " << pieceSize;
    }
}

TEST(WorksheetIndex, StretchesIndexedAtOnceFindWhatOneWalkFindsWhereverTheyAreCut)
{
    // Rows cut into stretches anywhere: clean rows, where stretches join, and a few
    // places that must make the sheet be indexed in one go when a cut lands there: a
    // comment holding a whole row, a CDATA section holding a row's tag, a row without a
    // number. Also prefixed tags, an attribute with an escaped "<row", cells out of
    // order within rows, an array formula and a data table in different stretches,
    // protection after the table, and rows of an extension after it.
    std::string data;
    for (int row = 1; row <= 120; ++row) {
        const std::string r = std::to_string(row);
        if (row == 90) {
            // Row 90 has no r and its cell has no reference, so they read as row 90, after 89, and
            // A90.
            data += "<x:row><x:c><x:v>" + r + "</x:v></x:c></x:row>";
            continue;
        }
        // Every row stores C before A and carries an attribute whose escaped value spells a row
        // tag.
        data += "<x:row r=\"" + r + "\" x:note=\"&lt;x:row \"><x:c r=\"C" + r + "\"><x:v>1</x:v></x:c><x:c r=\"A" + r
            + "\"><x:v>" + r + "</x:v></x:c>";
        if (row == 7)
            data += "<x:c r=\"D7\"><x:f t=\"array\" ref=\"D7:D9\">E7:E9*2</x:f><x:v>0</x:v></x:c>";
        if (row == 60)
            data += "<x:c r=\"B60\" t=\"inlineStr\"><x:is><x:t><![CDATA[<x:row r=\"99\">]]></x:t></x:is></x:c>";
        if (row == 100)
            data += "<x:c r=\"F100\"><x:f t=\"dataTable\" ref=\"F100:G101\"/></x:c>";
        data += "</x:row>";
        if (row == 30)
            data += "<!-- <x:row r=\"777\"><x:c r=\"A777\"><x:v>5</x:v></x:c></x:row> -->";
    }
    // Adds the protection flag and an extLst after sheetData, whose row 500 must never count.
    const auto sheet = [&](const char* protection) {
        return "<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><x:sheetData>" + data
            + "</x:sheetData><x:sheetProtection x:sheet=\"" + protection
            + "\"/><x:extLst><x:row r=\"500\"><x:c r=\"A500\"/></x:row></x:extLst></x:worksheet>";
    };
    // Sums up one indexing as text: every cell, the used range's last row and column, and the
    // write checks for D8 (in array D7:D9), G101 (in data table F100:G101) and B2. It also adds
    // the texts of A90 and B60.
    const auto findings = [](LoadedSheet& s) {
        std::string seen;
        for (const auto& [row, column] : s.cells())
            seen += std::to_string(row) + "," + std::to_string(column) + " ";
        const auto range = s.sheet->usedRange();
        seen += range ? std::to_string(range->lastRow) + ":" + std::to_string(range->lastColumn) : "none";
        for (const auto& [row, column] : Cells{{8, 4}, {101, 7}, {2, 2}})
            seen += " | " + errorOf([&] { s.sheet->checkWritable(row, column); });
        seen += " | " + s.sheet->cellText(90, 1) + " " + s.sheet->cellText(60, 2);
        return seen;
    };
    for (const char* protection : {"0", "1"}) {
        LoadedSheet whole(sheet(protection));
        // The whole sheet indexed as one stretch gives the reference findings.
        whole.context.indexPieceSize = std::numeric_limits<std::size_t>::max();
        const std::string expected = findings(whole);
        // With protection 1 the refusal is a protected-sheet one; with 0 it is the array.
        EXPECT_NE(expected.find(*protection == '1' ? "protected sheet" : "part of an array"), std::string::npos)
            << expected;
        // Neither row 500 in extLst nor the row inside the comment may appear.
        EXPECT_EQ(expected.find("500,1"), std::string::npos) << expected;
        EXPECT_EQ(expected.find("777,1"), std::string::npos) << expected;
        // Stretch sizes run 1, 98, 195 and so on up to 2911, in steps of 97, so cuts land at many
        // places in the rows.
        for (std::size_t pieceSize = 1; pieceSize < 3000; pieceSize += 97) {
            LoadedSheet s(sheet(protection));
            s.context.indexPieceSize = pieceSize;
            EXPECT_EQ(findings(s), expected) << "stretches of " << pieceSize;
        }
    }
    const std::string xml = sheet("0");

    // Damage and a cell stored twice are reported as one walk reports them.
    for (const std::string& bad :
         {xml.substr(0, xml.size() / 2), std::string(xml).replace(xml.find("<x:c r=\"A83\""), 12, "<x:c r=\"A82\""),
          std::string(xml).replace(xml.find("</x:row><x:row r=\"75\""), 8, "</x:rox>")}) {
        // There are three damaged copies: the first half of the XML, A83 rewritten as A82 inside
        // row 83, and a broken end tag before row 75. Every stretch size must give the message one
        // stretch gives.
        LoadedSheet one(bad);
        one.context.indexPieceSize = std::numeric_limits<std::size_t>::max();
        const std::string message = errorOf([&] { one.sheet->usedRange(); });
        // The one-stretch read must fail, so the comparisons below compare real errors.
        EXPECT_NE(message, "no error");
        for (std::size_t pieceSize : {std::size_t{5}, std::size_t{640}, std::size_t{2500}}) {
            LoadedSheet s(bad);
            s.context.indexPieceSize = pieceSize;
            EXPECT_EQ(errorOf([&] { s.sheet->usedRange(); }), message) << "stretches of " << pieceSize;
        }
    }
}

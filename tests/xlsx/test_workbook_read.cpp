/*
 * Tests that workbook packages are opened and shown the way a spreadsheet shows them. Each test
 * builds a package on disk, either the fixture's basic workbook or one assembled from
 * `minimalParts` and `sheetXml`, opens it with `Workbook::open` and checks `cellText`,
 * `usedRange`, `forEachCell` or the text of the `WorkbookError` raised. Package-level problems are
 * refused by `open` itself, which `messageOf` captures. Problems inside a sheet's XML surface only
 * when the sheet is first used (`usedRange`, `cellText`), so those tests open first and then
 * expect the throw on access. Coordinates are 1-based (row, column).
 */
#include "tests/xlsx/Fixtures.h"
#include "xlsx/Workbook.h"

#include <gtest/gtest.h>

#include <fstream>

using xlsx::Workbook;
using xlsx::WorkbookError;

namespace {

// Gives the message of the `WorkbookError` that `open` throws, or "opened" when it succeeds, so
// tests can search the text with `find`. The returned book is discarded at once.
std::string messageOf(const std::string& path)
{
    try {
        Workbook::open(path);
    } catch (const WorkbookError& error) {
        return error.what();
    }
    return "opened";
}

// Binary mode keeps embedded NULs and high bytes as given. The temporary stream is flushed and
// closed at the end of the statement, before the file is opened.
void writeFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

} // namespace

TEST(WorkbookRead, ListsWorksheetsInOrderWithActiveTabAndHiddenOnes)
{
    fixtures::TempDir dir;
    auto book = Workbook::open(fixtures::writeBasicWorkbook(dir.file("basic.xlsx")));
    ASSERT_EQ(book->worksheetCount(), 3u);
    EXPECT_EQ(book->worksheet(0).name(), "Data");
    EXPECT_EQ(book->worksheet(1).name(), "Hidden");
    // A hidden sheet still counts in `worksheetCount` and keeps its place in the order.
    EXPECT_TRUE(book->worksheet(1).isHidden());
    EXPECT_EQ(book->worksheet(2).name(), "Locked");
    EXPECT_EQ(book->activeSheetIndex(), 0u);
    EXPECT_EQ(book->dateSystem(), numfmt::DateSystem::Date1900);
}

TEST(WorkbookRead, CellTextIsWhatTheSpreadsheetShows)
{
    fixtures::TempDir dir;
    auto book = Workbook::open(fixtures::writeBasicWorkbook(dir.file("basic.xlsx")));
    const auto& data = book->worksheet(0);
    EXPECT_EQ(data.cellText(1, 1), "3.14");
    EXPECT_EQ(data.cellText(1, 2), "hello");
    EXPECT_EQ(data.cellText(1, 3), "6.28318");
    EXPECT_EQ(data.cellText(1, 4), "3/15/2023");
    EXPECT_EQ(data.cellText(1, 5), "50.0%");
    EXPECT_EQ(data.cellText(1, 6), "TRUE");
    EXPECT_EQ(data.cellText(2, 1), "1234.5678");
    EXPECT_EQ(data.cellText(2, 2), "00123");
    EXPECT_EQ(data.cellText(2, 3), "hello!");
    EXPECT_EQ(data.cellText(6, 1), "-1.23E-04");
    // An absent cell, like row 0 outside the 1-based grid, gives an empty text rather than a
    // throw.
    EXPECT_EQ(data.cellText(5, 5), "");
    EXPECT_EQ(data.cellText(0, 1), "");
    EXPECT_EQ(data.cellText(8, 3), "7");
}

TEST(WorkbookRead, UsedRangeIsTheBoundingBoxOfExistingCells)
{
    fixtures::TempDir dir;
    auto book = Workbook::open(fixtures::writeBasicWorkbook(dir.file("basic.xlsx")));
    // The rectangle is {first row, first column, last row, last column}: Data has cells as far as
    // row 8 and column F.
    EXPECT_EQ(book->worksheet(0).usedRange(), (xlsx::CellRect{1, 1, 8, 6}));
    EXPECT_EQ(book->worksheet(1).usedRange(), (xlsx::CellRect{1, 1, 1, 1}));
}

TEST(WorkbookRead, ForEachCellVisitsExistingCellsRowByRowOnly)
{
    fixtures::TempDir dir;
    auto book = Workbook::open(fixtures::writeBasicWorkbook(dir.file("basic.xlsx")));
    std::vector<std::pair<int, int>> seen;
    // Rows 3 to 7 hold nothing in columns B and C and row 8 only C3's column, so only five cells
    // are visited, row-major.
    book->worksheet(0).forEachCell({1, 2, 8, 3}, [&](int r, int c) { seen.emplace_back(r, c); });
    const std::vector<std::pair<int, int>> expected{{1, 2}, {1, 3}, {2, 2}, {2, 3}, {8, 3}};
    EXPECT_EQ(seen, expected);
}

TEST(WorkbookRead, ReadsEveryLegalFormOfTheCellXml)
{
    fixtures::TempDir dir;
    // The sheet uses an `x:` prefix with a comment before the root. A2 joins two rich runs around
    // a skipped phonetic `rPh` run, one of them CDATA. The next cell has no `r` and follows A2 in
    // column B. Its value `&#49;&#x32;.5` decodes to 12.5. The second row has no `r` and becomes
    // row 3.
    const std::string sheet = "<?xml version='1.0'?><!-- a comment --><x:worksheet "
                              "xmlns:x='http://schemas.openxmlformats.org/spreadsheetml/2006/main'>"
                              "<x:sheetData><x:row r='2'>"
                              "<x:c t='inlineStr' "
                              "r='A2'><x:is><x:r><x:t>a&amp;</x:t></x:r><x:rPh><x:t>skip</x:t></"
                              "x:rPh><x:r><x:t><![CDATA[<b>]]></x:t></x:r></x:is></x:c>"
                              "<x:c><!-- no r: column B --><x:v>&#49;&#x32;.5</x:v></x:c>"
                              "<x:c r=\"D2\" t=\"str\"><x:f>A2&amp;\"x\"</x:f><x:v>a&lt;x</x:v></x:c>"
                              "<x:c r='E2'><x:f>1/0</x:f></x:c>"
                              "<x:c r='F2' t='e'><x:v>#DIV/0!</x:v></x:c>"
                              "</x:row><x:row><x:c t='b'><x:v>0</x:v></x:c></x:row></x:sheetData></x:worksheet>";
    fixtures::writePackage(dir.file("forms.xlsx"), fixtures::minimalParts(sheet));
    auto book = Workbook::open(dir.file("forms.xlsx"));
    const auto& s = book->worksheet(0);
    EXPECT_EQ(s.cellText(2, 1), "a&<b>");
    EXPECT_EQ(s.cellText(2, 2), "12.5");
    EXPECT_EQ(s.cellText(2, 4), "a<x");
    // E2 has a formula but no cached `<v>`, so it shows empty: the formula 1/0 is not evaluated,
    // or it would read `#DIV/0!` like F2.
    EXPECT_EQ(s.cellText(2, 5), "");
    EXPECT_EQ(s.cellText(2, 6), "#DIV/0!");
    EXPECT_EQ(s.cellText(3, 1), "FALSE");
    // F2 sets the right edge and the unnumbered row 3 the bottom.
    EXPECT_EQ(s.usedRange(), (xlsx::CellRect{2, 1, 3, 6}));
}

// _xHHHH_ in a text is one character (a UTF-16 code unit), _x005F_ an underscore.
TEST(WorkbookRead, EscapedCharactersInTextsAreDecodedAndKeptOnWrite)
{
    fixtures::TempDir dir;
    // The two extra strings add the shared-string relationship and its content-type override to
    // the minimal package.
    auto parts = fixtures::minimalParts(
        fixtures::sheetXml("<row r='1'><c r='A1' t='s'><v>0</v></c><c r='B1' t='s'><v>1</v></c>"
                           "<c r='C1' t='inlineStr'><is><t>_x0031_23</t></is></c>"
                           "<c r='D1' t='str'><f>\"x\"</f><v>_xD83D__xDE00_ and _x000d_</v></c>"
                           "<c r='E1' t='s'><v>2</v></c></row>"),
        "<Relationship Id='rS' Type='http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "sharedStrings' Target='sharedStrings.xml'/>",
        "<Override PartName='/xl/sharedStrings.xml' "
        "ContentType='application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml'/>");
    // String 0 holds escaped CR and LF. String 1 escapes its leading underscore, so the `_x0041_`
    // after it stays literal. String 2 is two rich runs joined, the first without a valid escape.
    parts.push_back({"xl/sharedStrings.xml",
                     "<sst xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main'>"
                     "<si><t>ABC_x000D__x000A_DEF</t></si><si><t>_x005F_x0041_</t></si>"
                     "<si><r><t>edge_xb_t</t></r><r><t>_x0041_</t></r></si></sst>"});
    const std::string path = dir.file("escapes.xlsx");
    fixtures::writePackage(path, parts);
    auto book = Workbook::open(path);
    auto& sheet = book->worksheet(0);
    EXPECT_EQ(sheet.cellText(1, 1), "ABC\r\nDEF");
    EXPECT_EQ(sheet.cellText(1, 2), "_x0041_");
    EXPECT_EQ(sheet.cellText(1, 3), "123");
    // The two escaped UTF-16 halves combine into one four-byte UTF-8 character, and lowercase hex
    // (`_x000d_`) is decoded too.
    EXPECT_EQ(sheet.cellText(1, 4), "\xF0\x9F\x98\x80 and \r");
    EXPECT_EQ(sheet.cellText(1, 5), "edge_xb_tA"); // no escape without four hex digits
    // a typed text that looks like an escape reads back as typed
    sheet.setCellValue(2, 1, "_x0041_ stays");
    book->save();
    // Reopening from disk shows the saved text was not turned into "A stays" on the next read.
    EXPECT_EQ(Workbook::open(path)->worksheet(0).cellText(2, 1), "_x0041_ stays");
}

TEST(WorkbookRead, RefusesWhatItCannotOpenWithAClearMessage)
{
    fixtures::TempDir dir;
    writeFile(dir.file("text.xlsx"), "just some text\n");
    // Plain text is refused as a non-zip before any part is looked at.
    EXPECT_NE(messageOf(dir.file("text.xlsx")).find("not a zip package"), std::string::npos);

    // Both old-format files share this eight-byte header padded with zeros to 2048 bytes. Only the
    // UTF-16LE stream name written after it decides between the .xls message and the encrypted
    // one.
    std::string ole("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    ole.resize(2048, '\0');
    const std::string workbookName("W\0o\0r\0k\0b\0o\0o\0k\0", 16);
    writeFile(dir.file("old.xlsx"), ole + workbookName);
    // The whole message is pinned: the path, the format found and the four extensions accepted.
    EXPECT_EQ(messageOf(dir.file("old.xlsx")),
              dir.file("old.xlsx")
                  + " is an Excel 97-2003 workbook (.xls); this version opens .xlsx, .xlsm, .xltx and .xltm");
    const std::string encryptedName("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32);
    writeFile(dir.file("secret.xlsx"), ole + encryptedName);
    EXPECT_NE(messageOf(dir.file("secret.xlsx")).find("encrypted"), std::string::npos);

    fixtures::writePackage(dir.file("good.xlsx"), fixtures::minimalParts(fixtures::sheetXml("")));
    std::ifstream in(dir.file("good.xlsx"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // Half of a valid package is still a zip start, but it must be reported as damaged rather than
    // as a wrong format.
    writeFile(dir.file("cut.xlsx"), bytes.substr(0, bytes.size() / 2));
    EXPECT_NE(messageOf(dir.file("cut.xlsx")).find("damaged"), std::string::npos);

    // A package whose `mimetype` entry names an OpenDocument spreadsheet is recognised by that
    // entry alone.
    fixtures::writePackage(dir.file("doc.ods"), {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}});
    EXPECT_NE(messageOf(dir.file("doc.ods")).find("OpenDocument"), std::string::npos);

    auto binary = fixtures::minimalParts(fixtures::sheetXml(""));
    // Entry 0 of the parts is the content-type listing. The 28 replaced characters are exactly the
    // `spreadsheetml.sheet.main+xml` ending, so the workbook's override now carries the
    // binary-workbook type and is reported as .xlsb.
    binary[0].second.replace(binary[0].second.find("spreadsheetml.sheet.main+xml"), 28,
                             "application/vnd.ms-excel.sheet.binary.macroEnabled.main");
    fixtures::writePackage(dir.file("b.xlsx"), binary);
    EXPECT_NE(messageOf(dir.file("b.xlsx")).find("(.xlsb)"), std::string::npos);
}

TEST(WorkbookRead, RefusesHostileContentWithoutCrashingOrHanging)
{
    fixtures::TempDir dir;
    // Entity expansion in a small part.
    auto bomb = fixtures::minimalParts(fixtures::sheetXml(""));
    // Entry 2 is the workbook part. Its DOCTYPE declares one entity built from another, and the
    // refusal message mentions entities.
    bomb[2].second = "<?xml version=\"1.0\"?><!DOCTYPE w [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
                     "<workbook><sheets/><x>&b;</x></workbook>";
    fixtures::writePackage(dir.file("bomb.xlsx"), bomb);
    EXPECT_NE(messageOf(dir.file("bomb.xlsx")).find("entit"), std::string::npos);

    // A document type in the sheet, and a reference beyond the sheet's limits.
    fixtures::writePackage(dir.file("dtd.xlsx"),
                           fixtures::minimalParts("<!DOCTYPE x [<!ENTITY a 'b'>]>" + fixtures::sheetXml("")));
    fixtures::writePackage(dir.file("far.xlsx"),
                           fixtures::minimalParts(fixtures::sheetXml("<row r='1'><c r='XFE1'><v>1</v></c></row>")));
    fixtures::writePackage(dir.file("deep.xlsx"),
                           fixtures::minimalParts(fixtures::sheetXml("<row r='1048577'><c><v>1</v></c></row>")));
    // These three open without error and fail only when the sheet is read. XFE1 is one column past
    // the last (XFD), and row 1048577 one past the last row. Each message names the file and the
    // sheet 'S'.
    for (const char* name : {"dtd.xlsx", "far.xlsx", "deep.xlsx"}) {
        auto book = Workbook::open(dir.file(name));
        try {
            book->worksheet(0).usedRange();
            ADD_FAILURE() << name << " was read";
        } catch (const WorkbookError& error) {
            EXPECT_NE(std::string(error.what()).find(dir.file(name)), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find("sheet 'S'"), std::string::npos) << error.what();
        }
    }

    // A part that claims to expand a thousandfold and more.
    fixtures::writePackage(dir.file("zip-bomb.xlsx"),
                           fixtures::minimalParts(fixtures::sheetXml(std::string(50 << 20, ' '))));
    xlsx::OpenOptions small;
    small.maxPartSize = 10 << 20;
    // The part is refused as a zip bomb with the default options and also with a 10 MiB
    // `maxPartSize`.
    for (const auto& options : {xlsx::OpenOptions{}, small}) {
        auto book = Workbook::open(dir.file("zip-bomb.xlsx"), options);
        try {
            book->worksheet(0).usedRange();
            ADD_FAILURE() << "the zip bomb was expanded";
        } catch (const WorkbookError& error) {
            EXPECT_NE(std::string(error.what()).find("zip bomb"), std::string::npos) << error.what();
        }
    }
}

TEST(WorkbookRead, DatesFollowTheWorkbooksDateSystem)
{
    fixtures::TempDir dir;
    auto parts = fixtures::minimalParts(
        fixtures::sheetXml("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>0</v></c><c r=\"B1\" s=\"1\" "
                           "t=\"d\"><v>2024-02-29T00:00:00</v></c></row>"),
        "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
        "Target=\"styles.xml\"/>");
    // `workbookPr date1904` has to precede `<sheets>` in the workbook part, hence the insertion
    // there.
    parts[2].second.replace(parts[2].second.find("<sheets>"), 8, "<workbookPr date1904=\"1\"/><sheets>");
    parts.emplace_back("xl/styles.xml",
                       "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                       "<cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>");
    fixtures::writePackage(dir.file("mac.xlsx"), parts);
    auto book = Workbook::open(dir.file("mac.xlsx"));
    EXPECT_EQ(book->dateSystem(), numfmt::DateSystem::Date1904);
    // Style 1 uses built-in format 14. Serial 0 in the 1904 system is 1/1/1904, while the ISO date
    // in B1 (`t="d"`) shows the same day whatever the system.
    EXPECT_EQ(book->worksheet(0).cellText(1, 1), "1/1/1904");
    EXPECT_EQ(book->worksheet(0).cellText(1, 2), "2/29/2024");
}

// A style index is a whole number however it is written; anything else is refused.
TEST(WorkbookRead, StyleIndexesAreReadInEveryFormTheyTake)
{
    fixtures::TempDir dir;
    const std::string styles = "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                               "<cellXfs count=\"3\"><xf numFmtId=\"0\"/><xf numFmtId=\"2\"/><xf numFmtId=\"10\"/>"
                               "</cellXfs></styleSheet>";
    // Each call rewrites the same file, so each returned book is used before the next call.
    const auto bookWith = [&](const std::string& style) {
        auto parts = fixtures::minimalParts(
            fixtures::sheetXml("<row r=\"1\"><c r=\"A1\" s=\"" + style + "\"><v>1.5</v></c></row>"),
            "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
            "styles\" Target=\"styles.xml\"/>");
        parts.emplace_back("xl/styles.xml", styles);
        fixtures::writePackage(dir.file("styled.xlsx"), parts);
        return Workbook::open(dir.file("styled.xlsx"));
    };
    // Style 1 maps to format 2 (0.00) and style 2 to format 10 (0.00%): 1.5 shows as 1.50 and
    // 150.00%. "1.0" equals a whole number and is accepted.
    const std::pair<const char*, const char*> read[] = {
        {"1", "1.50"}, //
        {"001", "1.50"}, //
        {"2", "150.00%"}, //
        {"1.0", "1.50"}, // not plain digits: read as a number
        {"&#49;", "1.50"}, // a character reference
        {"", "1.5"}, // the default style
        {"999999999", "1.5"}, // past the table: General
    };
    for (const auto& [style, shown] : read)
        EXPECT_EQ(bookWith(style)->worksheet(0).cellText(1, 1), shown) << style;
    // A negative value, a fraction, a non-number and 4000000001 are all refused, while 999999999
    // falls back to General.
    for (const char* style : {"-1", "1.5", "x", "4000000001"}) {
        auto book = bookWith(style);
        try {
            book->worksheet(0).cellText(1, 1);
            ADD_FAILURE() << style << " was taken for a style index";
        } catch (const WorkbookError& error) {
            EXPECT_NE(std::string(error.what()).find("an unreadable style index"), std::string::npos) << error.what();
        }
    }
}

TEST(WorkbookRead, CellTagsInEveryWellFormedShapeAreReadAndMalformedOnesRefused)
{
    fixtures::TempDir dir;
    // Prefixes, either quote, blanks around '=' and before '>', comments and
    // processing instructions between cells, CDATA and references in values.
    fixtures::writePackage(dir.file("shapes.xlsx"),
                           fixtures::minimalParts(fixtures::sheetXml(
                               "<row r='1'><c r = 'A1' ><v>1.5</v ></c><!-- note --><?pi x?>"
                               "<c r=\"B1\" t='str'><v><![CDATA[a<b]]></v></c><c r='C1'><v>&#50;5</v></c></row>")));
    {
        auto book = Workbook::open(dir.file("shapes.xlsx"));
        const auto& sheet = book->worksheet(0);
        EXPECT_EQ(sheet.cellText(1, 1), "1.5");
        EXPECT_EQ(sheet.cellText(1, 2), "a<b");
        EXPECT_EQ(sheet.cellText(1, 3), "25");
    }

    // Each case pairs a sheet body with the phrase its error must contain. In the second, the
    // quote left open runs into the next tag, so a `<` appears inside the value. In the third, the
    // value is still open at the end of the part.
    const std::pair<const char*, const char*> malformed[] = {
        {"<row r='1'><c r='A1' s='1<'><v>1</v></c></row>", "'<' in an attribute value"},
        {"<row r='1'><c r='A1' s='1><v>1</v></c></row><row r='2'/>", "'<' in an attribute value"},
        {"<row r='1'><c r='A1' s=\"1></c></row>", "unterminated attribute value"},
        {"<row r='1'><c r='A1' r='A1'><v>1</v></c></row>", "duplicate attribute r"},
        {"<row r='1'><c r='A1'><v>1</x></c></row>", "unexpected end tag </x>"},
        {"<row r='1'><c r='A1'><v>1</vv></c></row>", "unexpected end tag </vv>"},
        {"<row r='1'><c r='A1' 1='x'><v>1</v></c></row>", "malformed attribute"},
    };
    for (const auto& [data, problem] : malformed) {
        // The same file is rewritten for each case and reopened, so every book sees only its own
        // case.
        fixtures::writePackage(dir.file("bad.xlsx"), fixtures::minimalParts(fixtures::sheetXml(data)));
        auto book = Workbook::open(dir.file("bad.xlsx"));
        try {
            book->worksheet(0).usedRange();
            ADD_FAILURE() << data << " was read";
        } catch (const WorkbookError& error) {
            EXPECT_NE(std::string(error.what()).find(problem), std::string::npos) << data << ": " << error.what();
        }
    }
}

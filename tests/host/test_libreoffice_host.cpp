// The LibreOffice back end as the program uses it: real .xls and .ods files,
// rounded, saved and read back; an office process that is killed, overruns
// its time or its memory; what is left behind (processes, lock files).
#include "host/HostFactory.h"
#include "host/RunningSpreadsheet.h"
#include "rounding/CellWalks.h"
#include "rounding/NumericText.h"
#include "tests/host/OfficeFixtures.h"
#include "userfile/UserFile.h"
#include "xlsx/package/ZipArchive.h"

#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace quill {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kCorpus = fs::path(QUILLMERE_SHARED_DIR) / "corpus" / "real-world";

// Keeps the office processes warm from the first test to the last, and ends
// them before the program exits.
class WarmOffices : public ::testing::Environment {
public:
    void SetUp() override { m_host = std::make_unique<host::AutoHost>(test::OfficeHostOptions()); }
    void TearDown() override { m_host.reset(); }

private:
    std::unique_ptr<host::AutoHost> m_host;
};
[[maybe_unused]] ::testing::Environment* const g_warmOffices = ::testing::AddGlobalTestEnvironment(new WarmOffices);

// `styles` and `tables` of a flat OpenDocument spreadsheet, stored by
// LibreOffice as `folder`/`stem``extension`.
std::string makeFlatBook(const test::TemporaryFolder& folder, const std::string& stem, const std::string& extension,
                         const std::string& styles, const std::string& tables)
{
    const std::string source = folder.file(stem + ".source.fods");
    std::ofstream(source) << R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"
 xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:automatic-styles>)"
                          << styles << "</office:automatic-styles>\n<office:body><office:spreadsheet>" << tables
                          << "</office:spreadsheet></office:body></office:document>\n";
    const std::string target = folder.file(stem + extension);
    test::OfficeBackend().convert(test::TestOfficeSettings(), source, target);
    fs::remove(source);
    return target;
}

// Two sheets with a cell of every kind the rule meets, written as a flat
// OpenDocument file (so that notes, text formats and a formula with a truth
// value as its result are there) and stored by LibreOffice in the format asked.
std::string makeMixedBook(const test::TemporaryFolder& folder, const std::string& extension)
{
    return makeFlatBook(folder, "mixed", extension, R"(
 <number:number-style style:name="N2"><number:number number:decimal-places="2" number:min-decimal-places="2"
  number:min-integer-digits="1"/></number:number-style>
 <number:percentage-style style:name="NP"><number:number number:decimal-places="0" number:min-decimal-places="0"
  number:min-integer-digits="1"/><number:text>%</number:text></number:percentage-style>
 <number:date-style style:name="ND"><number:year number:style="long"/><number:text>-</number:text>
  <number:month number:style="long"/><number:text>-</number:text><number:day number:style="long"/></number:date-style>
 <number:text-style style:name="NT"><number:text-content/></number:text-style>
 <style:style style:name="c2" style:family="table-cell" style:data-style-name="N2"/>
 <style:style style:name="cp" style:family="table-cell" style:data-style-name="NP"/>
 <style:style style:name="cd" style:family="table-cell" style:data-style-name="ND"/>
 <style:style style:name="ct" style:family="table-cell" style:data-style-name="NT"/>
)",
                        R"(
<table:table table:name="Data">
 <table:table-row>
  <table:table-cell office:value-type="float" office:value="12345.678"><text:p>12345.678</text:p></table:table-cell>
  <table:table-cell office:value-type="string"><text:p>label</text:p></table:table-cell>
  <table:table-cell table:formula="of:=[.A1]*2" office:value-type="float" office:value="24691.356"><text:p>x</text:p>
  </table:table-cell>
  <table:table-cell table:style-name="cp" office:value-type="percentage" office:value="0.5"><text:p>50%</text:p>
  </table:table-cell>
 </table:table-row>
 <table:table-row>
  <table:table-cell table:style-name="c2" office:value-type="float" office:value="3.14159"><text:p>3.14</text:p>
  </table:table-cell>
  <table:table-cell table:style-name="ct" office:value-type="string"><text:p>1.5</text:p></table:table-cell>
  <table:table-cell office:value-type="float" office:value="9.996"><office:annotation><dc:creator>t</dc:creator>
   <text:p>keep me</text:p></office:annotation><text:p>9.996</text:p></table:table-cell>
  <table:table-cell table:style-name="cd" office:value-type="date" office:date-value="2023-03-15"><text:p>x</text:p>
  </table:table-cell>
 </table:table-row>
 <table:table-row>
  <table:table-cell table:formula="of:=[.A1]&gt;3" office:value-type="boolean" office:boolean-value="true">
   <text:p>TRUE</text:p></table:table-cell>
  <table:table-cell office:value-type="string"><text:p>00123</text:p></table:table-cell>
 </table:table-row>
</table:table>
<table:table table:name="Other"><table:table-row><table:table-cell office:value-type="float" office:value="0.0012345">
 <text:p>0.0012345</text:p></table:table-cell>
 <table:table-cell table:number-matrix-columns-spanned="2" table:number-matrix-rows-spanned="1"
  table:formula="of:=[.A1]*{1000;2000}" office:value-type="float" office:value="1.2345"><text:p>1.2345</text:p>
 </table:table-cell><table:table-cell office:value-type="float" office:value="2.469"><text:p>2.469</text:p>
 </table:table-cell></table:table-row></table:table>
)");
}

using Texts = std::map<std::string, std::string>; // "Sheet!A1" -> shown text

Texts shownTexts(host::AutoHost& host, const std::string& path)
{
    Texts texts;
    auto application = host.createInstance();
    application->open(path);
    for (const auto& sheet : application->workbook(1)->worksheets())
        sheet->forEachCell(1, 1, 100, 100, [&](std::int64_t row, std::int64_t column) {
            texts[sheet->name() + "!" + char('A' + column - 1) + std::to_string(row)] = sheet->cellText(row, column);
        });
    application->quit();
    return texts;
}

class LibreOfficeRoundTrip : public ::testing::TestWithParam<const char*> { };

TEST_P(LibreOfficeRoundTrip, RoundedNumbersLandAndEverythingElseIsAsLibreOfficeSavesIt)
{
    test::TemporaryFolder folder;
    const std::string path = makeMixedBook(folder, GetParam());
    const std::string reference = folder.file(std::string("reference") + GetParam());
    test::OfficeBackend().convert(test::TestOfficeSettings(), path, reference); // LibreOffice's own re-save
    host::AutoHost host(test::OfficeHostOptions());

    auto application = host.createInstance();
    application->open(path);
    EXPECT_EQ(application->workbook(1)->worksheets()[0]->cellText(3, 1), "TRUE");
    // The walk ends where it meets the array formula, as in the spreadsheet.
    try {
        RoundAllSheets(host, *application->workbook(1), 3);
        ADD_FAILURE() << "the walk changed part of an array";
    } catch (const host::HostError& error) {
        EXPECT_NE(std::string(error.what()).find("sheet 'Other', cell B1: you can't change part of an array"),
                  std::string::npos)
            << error.what();
    }
    application->workbook(1)->save();
    application->quit();
    EXPECT_EQ(test::FolderNames(folder.path()),
              (std::set<std::string>{fs::path(path).filename().string(), fs::path(reference).filename().string()}));

    // A formula whose result is a truth value is left alone; once LibreOffice has
    // saved an .xls, it keeps only the number 1 as that formula's result.
    const std::string truth = std::string(GetParam()) == ".xls" ? "1" : "TRUE";
    const Texts rounded = shownTexts(host, path);
    const Texts expected{{"Data!A1", "12300"}, {"Data!B1", "label"}, {"Data!C1", "24700"},    {"Data!D1", "50%"},
                         {"Data!A2", "3.14"},  {"Data!B2", "1.50"},  {"Data!C2", "10"},       {"Data!D2", "2023-03-15"},
                         {"Data!A3", truth},   {"Data!B3", "123"},   {"Other!A1", "0.00123"}, {"Other!B1", "1.23"},
                         {"Other!C1", "2.46"}};
    EXPECT_EQ(rounded, expected);

    // Against LibreOffice's own open-and-save, only the cells whose rounded number shows differently
    // differ, and the array formula computed from one of them (it is still the formula it was).
    const Texts saved = shownTexts(host, reference);
    std::set<std::string> differing;
    for (const auto& [cell, text] : saved)
        if (rounded.at(cell) != text)
            differing.insert(cell);
    EXPECT_EQ(differing,
              (std::set<std::string>{"Data!A1", "Data!B2", "Data!B3", "Data!C1", "Data!C2", "Other!A1", "Other!B1",
                                     "Other!C1"}));

    // The note of a rounded cell stays.
    const std::string check = folder.file("check.ods");
    test::OfficeBackend().convert(test::TestOfficeSettings(), path, check);
    xlsx::ZipReader package(check, {std::uint64_t{1} << 26, 1000});
    const std::string content
        = package.readExpandedString(package.entries()[static_cast<std::size_t>(package.find("content.xml"))]);
    EXPECT_NE(content.find("keep me"), std::string::npos);
    EXPECT_NE(content.find("of:=[.A1]&gt;3"), std::string::npos); // still a formula
    EXPECT_NE(content.find("table:number-matrix-columns-spanned=\"2\""), std::string::npos); // still an array
}

INSTANTIATE_TEST_SUITE_P(Formats, LibreOfficeRoundTrip, ::testing::Values(".xls", ".ods"),
                         [](const auto& format) { return std::string(format.param + 1); });

TEST(LibreOfficeHost, AWorkbookKeepsItsActiveSheetThroughASave)
{
    for (const char* extension : {".ods", ".xls"}) {
        SCOPED_TRACE(extension);
        test::TemporaryFolder folder;
        const test::FixtureBook book{{test::FixtureSheet{"Alpha", {test::Num(1, 1, 1.234)}},
                                      test::FixtureSheet{"Beta", {test::Num(2, 2, 5.678)}}},
                                     1};
        const std::string path = test::MakeOfficeWorkbook(folder, "book", extension, book);
        host::AutoHost host(test::OfficeHostOptions());
        for (int pass = 0; pass < 2; ++pass) {
            auto application = host.createInstance();
            application->open(path);
            auto workbook = application->workbook(1);
            EXPECT_EQ(workbook->activeSheet()->name(), "Beta");
            RoundActiveSheet(host, *workbook, 2);
            workbook->save();
            application->quit();
        }
        EXPECT_EQ(shownTexts(host, path), (Texts{{"Alpha!A1", "1.234"}, {"Beta!B2", "5.7"}}));
    }
}

// Small workbooks have their sheets read all at once, larger ones sheet by
// sheet; either way each sheet shows its own cells, whatever its name.
TEST(LibreOfficeHost, EverySheetShowsItsOwnCellsWhateverItsName)
{
    const std::vector<std::string> plain{"Plain", "With space", "\xc3\x9c\x62\x65rsicht \xc3\xb1", "Empty", "a.b-c #1"};
    std::vector<std::string> twins = plain;
    twins.push_back("With%20space");
    test::TemporaryFolder folder;
    host::AutoHost host(test::OfficeHostOptions());
    for (const std::vector<std::string>& names : {plain, twins}) {
        test::FixtureBook book;
        Texts expected;
        for (std::size_t i = 0; i < names.size(); ++i) {
            test::FixtureSheet sheet{names[i], {}};
            if (names[i] != "Empty") {
                sheet.cells
                    = {test::Str(1, 1, "sheet " + std::to_string(i)), test::Num(2, 2, static_cast<double>(i) + 0.5)};
                expected[names[i] + "!A1"] = "sheet " + std::to_string(i);
                expected[names[i] + "!B2"] = std::to_string(i) + ".5";
            }
            book.sheets.push_back(sheet);
        }
        test::FixtureBook large = book;
        large.sheets.push_back({"Far", {test::Num(40000, 3, 7.25)}});
        for (const std::string extension : {".xls", ".ods"}) {
            EXPECT_EQ(shownTexts(host, test::MakeOfficeWorkbook(folder, "book", extension, book)), expected)
                << extension << " " << names.back();
            if (names != plain)
                continue;
            const std::string path = test::MakeOfficeWorkbook(folder, "large", extension, large);
            EXPECT_EQ(shownTexts(host, path), expected) << extension; // the far cell lies beyond the walk
            auto application = host.createInstance();
            application->open(path);
            EXPECT_EQ(application->workbook(1)->worksheets().back()->cellText(40000, 3), "7.25") << extension;
            application->quit();
        }
    }
}

// Displays whose number is not the cell's value, in both of LibreOffice's
// formats: scaled and unsigned displays are rounded in the value's own scale
// and sign; a year and digits of the format's own are left as they are.
TEST(LibreOfficeHost, EachDisplayKeepsTheValueItStandsFor)
{
    constexpr double kMoment = 43900.5123; // 2020-03-10 12:17:42
    const std::vector<std::pair<test::FixtureCell, double>> displays{
        {test::Num(1, 1, 1234567890, "0.0,,"), 1230000000}, // shows 1234.6
        {test::Num(2, 1, -3.14159, "0.00;0.00"), -3.14},
        {test::Num(3, 1, kMoment, "yyyy"), kMoment},
        {test::Num(4, 1, 5, "0\"000\""), 5}, // shows 5000
        {test::Num(5, 1, 12345.678), 12300},
    };
    std::vector<test::FixtureCell> cells;
    for (const auto& display : displays)
        cells.push_back(display.first);
    test::TemporaryFolder folder;
    host::AutoHost host(test::OfficeHostOptions());
    for (const std::string extension : {".xls", ".ods"}) {
        const std::string path
            = test::MakeOfficeWorkbook(folder, "displays", extension, test::FixtureBook{{{"Shown", cells}}, 0});
        auto application = host.createInstance();
        application->open(path);
        RoundAllSheets(host, *application->workbook(1), 3);
        // A changed cell is read anew before the save.
        EXPECT_EQ(application->workbook(1)->worksheets()[0]->cellShown(1, 1).number, 1230000000.0) << extension;
        application->workbook(1)->save();
        application->quit();

        application = host.createInstance();
        application->open(path);
        const auto sheet = application->workbook(1)->worksheets()[0];
        for (const auto& [cell, after] : displays) {
            const numfmt::ShownValue shown = sheet->cellShown(cell.row, 1);
            EXPECT_EQ(shown.number, after) << extension << " " << cell.format << " shows " << shown.text;
        }
        application->quit();
    }
}

TEST(LibreOfficeHost, OnlyARealChangeOfValueTypeOrFormulaMarksTheWorkbookModified)
{
    host::AutoHost host(test::OfficeHostOptions());
    // Cells set without a look first are compared by the office; cells a walk
    // has read, with what was read.
    for (const bool readFirst : {false, true}) {
        SCOPED_TRACE(readFirst ? "cells read first" : "cells set unread");
        test::TemporaryFolder folder;
        const std::string path = makeMixedBook(folder, ".ods");
        auto application = host.createInstance();
        application->open(path);
        auto workbook = application->workbook(1);
        auto data = workbook->worksheets().at(0);
        if (readFirst)
            for (int row = 1; row <= 3; ++row)
                for (int column = 1; column <= 5; ++column)
                    data->cellShown(row, column);
        // Each cell set to what it holds: numbers, a text, an empty cell, a number formatted as text.
        data->setCellValue(1, 1, "12345.678");
        data->setCellValue(2, 1, "3.14159");
        data->setCellValue(1, 2, "label");
        data->setCellValue(5, 5, "");
        data->setCellValue(2, 2, "1.5");
        EXPECT_FALSE(workbook->isModified());
        data->setCellValue(1, 2, "12"); // a text becomes a number
        EXPECT_TRUE(workbook->isModified());
        workbook->save();
        EXPECT_FALSE(workbook->isModified());
        data->setCellValue(1, 2, "12"); // what it holds since the save
        EXPECT_FALSE(workbook->isModified());
        data->setCellValue(1, 3, "24691.356"); // a formula replaced by its own result
        EXPECT_TRUE(workbook->isModified());
        application->quit();

        application = host.createInstance();
        application->open(path);
        workbook = application->workbook(1);
        data = workbook->worksheets().at(0);
        if (readFirst)
            data->cellShown(2, 1);
        data->setCellValue(2, 1, "3.1416"); // another number
        EXPECT_TRUE(workbook->isModified());
        application->quit();
    }
}

TEST(LibreOfficeHost, CellsBeyondWhatASheetShowsKeepTheirFormatAndProtection)
{
    // A protected sheet showing one number; beyond it, empty cells formatted
    // as text (unlocked) and plain (locked).
    test::TemporaryFolder folder;
    const std::string path = makeFlatBook(folder, "beyond", ".ods", R"(
 <number:text-style style:name="NT"><number:text-content/></number:text-style>
 <style:style style:name="ct" style:family="table-cell" style:data-style-name="NT">
  <style:table-cell-properties style:cell-protect="none"/></style:style>
)",
                                          R"(
<table:table table:name="Kept" table:protected="true">
 <table:table-row><table:table-cell office:value-type="float" office:value="3.14159"><text:p>3.14159</text:p>
 </table:table-cell></table:table-row>
 <table:table-row><table:table-cell/><table:table-cell/><table:table-cell table:style-name="ct"/></table:table-row>
</table:table>
)");
    host::AutoHost host(test::OfficeHostOptions());
    auto application = host.createInstance();
    application->open(path);
    auto workbook = application->workbook(1);
    auto sheet = workbook->worksheets().at(0);
    EXPECT_EQ(sheet->cellShown(1, 1).number, 3.14159);
    EXPECT_THROW(sheet->setCellValue(1, 1, "3.14"), host::HostError); // locked
    EXPECT_THROW(sheet->setCellValue(2, 2, "5"), host::HostError); // locked, beyond the number
    sheet->setCellValue(2, 3, "42"); // unlocked and formatted as text: a typed number stays a text
    EXPECT_EQ(sheet->cellText(2, 3), "42");
    EXPECT_FALSE(sheet->cellShown(2, 3).number);
    EXPECT_TRUE(workbook->isModified());
    application->quit();
}

TEST(LibreOfficeHost, ASaveGoesThroughTheUserFileChecksAndTheKeepStep)
{
    test::TemporaryFolder folder;
    const std::string path = test::MakeOfficeWorkbook(folder, "book", ".ods", {{{"S", {test::Num(1, 1, 1.234)}}}, 0});
    host::AutoHost host(test::OfficeHostOptions());

    // A file with another name is refused before any change, with its own message.
    fs::create_hard_link(path, folder.file("other.ods"));
    auto first = host.createInstance();
    EXPECT_THROW(
        try { first->open(path); } catch (const host::HostError& error) {
            EXPECT_NE(std::string(error.what()).find("has other names (hard links)"), std::string::npos);
            throw;
        },
        host::HostError);
    first->quit();
    fs::remove(folder.file("other.ods"));

    // Replaced by another program between open and save: the replacement stays.
    auto second = host.createInstance();
    second->open(path);
    RoundAllSheets(host, *second->workbook(1), 2);
    const std::string before = test::FileBytes(path);
    fs::copy_file(path, folder.file("copy.ods"));
    fs::rename(folder.file("copy.ods"), path);
    EXPECT_THROW(second->workbook(1)->save(), host::HostError);
    second->quit();
    EXPECT_EQ(test::FileBytes(path), before);

    // Through a symbolic link: the keep step sees the original still in place, the
    // target is rounded and the link stays a link; nothing else is left in the folder.
    fs::create_symlink(path, folder.file("link.ods"));
    std::string kept;
    host.setKeepStep([&](const userfile::UserFile& original) { kept = test::FileBytes(original.target()); });
    auto third = host.createInstance();
    third->open(folder.file("link.ods"));
    RoundAllSheets(host, *third->workbook(1), 2);
    third->workbook(1)->save();
    third->quit();
    EXPECT_EQ(kept, before);
    EXPECT_TRUE(fs::is_symlink(folder.file("link.ods")));
    EXPECT_EQ(shownTexts(host, path), (Texts{{"S!A1", "1.2"}}));
    EXPECT_EQ(test::FolderNames(folder.path()), (std::set<std::string>{"book.ods", "link.ods"}));
}

TEST(LibreOfficeHost, AKilledOfficeFailsItsFileAndTheNextFileGoesOn)
{
    test::TemporaryFolder folder;
    const test::FixtureBook book{{test::FixtureSheet{"S", {test::Num(1, 1, 1.2345)}}}, 0};
    const std::string first = test::MakeOfficeWorkbook(folder, "first", ".xls", book);
    const std::string second = test::MakeOfficeWorkbook(folder, "second", ".xls", book);
    const std::string before = test::FileBytes(first);
    host::AutoHost host(test::OfficeHostOptions());

    auto application = host.createInstance();
    application->open(first);
    auto workbook = application->workbook(1);
    RoundAllSheets(host, *workbook, 2);
    for (const int pid : test::OfficeBackend().officeProcesses())
        ::kill(pid, SIGKILL);
    try {
        workbook->save();
        ADD_FAILURE() << "the save went through";
    } catch (const host::HostError& error) {
        EXPECT_NE(std::string(error.what()).find("LibreOffice stopped"), std::string::npos) << error.what();
    }
    application->quit();
    EXPECT_EQ(test::FileBytes(first), before);

    auto next = host.createInstance();
    next->open(second);
    RoundAllSheets(host, *next->workbook(1), 2);
    next->workbook(1)->save();
    next->quit();
    EXPECT_EQ(shownTexts(host, second), (Texts{{"S!A1", "1.2"}}));
    EXPECT_EQ(test::FolderNames(folder.path()), (std::set<std::string>{"first.xls", "second.xls"}));
    // Whether the bridge first reads the end of the connection or writes into it is a
    // race: a write into the socket of an office that has gone must fail, not end us.
    struct sigaction brokenPipe { };
    ASSERT_EQ(::sigaction(SIGPIPE, nullptr, &brokenPipe), 0);
    EXPECT_EQ(brokenPipe.sa_handler, SIG_IGN);
}

// A row-repeat bomb: its load neither ends in time nor in bounded memory.
std::string copyOfHostileOds(const test::TemporaryFolder& folder)
{
    const std::string path = folder.file("dos.ods");
    fs::copy_file(kCorpus / "calamine" / "issue_594_dos.ods", path);
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add); // the corpus is read-only
    return path;
}

TEST(LibreOfficeHost, ALoadPastItsTimeOrMemoryIsStoppedAndTheFileLeftAlone)
{
    if (!fs::exists(kCorpus))
        GTEST_SKIP() << "the shared corpus is missing";
    test::TemporaryFolder folder;
    const std::string path = copyOfHostileOds(folder);
    const std::string before = test::FileBytes(path);
    const auto openWith = [&](host::OfficeSettings settings) -> std::string {
        host::HostOptions options = test::OfficeHostOptions();
        options.office = settings;
        host::AutoHost host(options);
        auto application = host.createInstance();
        try {
            application->open(path);
        } catch (const host::HostError& error) {
            return error.what();
        }
        return "opened";
    };
    host::OfficeSettings quick = test::TestOfficeSettings();
    quick.timeLimit = 2s;
    const std::string slow = openWith(quick);
    EXPECT_NE(slow.find("took longer than 2 s"), std::string::npos) << slow;
    host::OfficeSettings small = test::TestOfficeSettings();
    small.memoryLimit = std::uint64_t{300} << 20;
    const std::string large = openWith(small);
    EXPECT_NE(large.find("needed more than 300 MB"), std::string::npos) << large;
    // A limit the office cannot even start under is named as well.
    host::OfficeSettings tiny = test::TestOfficeSettings();
    tiny.memoryLimit = std::uint64_t{20} << 20;
    const std::string starting = openWith(tiny);
    EXPECT_NE(starting.find("LibreOffice needed more than 20 MB of memory, so it was stopped"), std::string::npos)
        << starting;
    EXPECT_EQ(test::FileBytes(path), before);
    EXPECT_EQ(test::FolderNames(folder.path()), std::set<std::string>{"dos.ods"});
}

TEST(LibreOfficeHost, NothingOfOursAppearsBesideAnOpenWorkbookNorCountsAsARunningSpreadsheet)
{
    test::TemporaryFolder folder;
    const std::string path = test::MakeOfficeWorkbook(folder, "book", ".ods", {{{"S", {test::Num(1, 1, 2)}}}, 0});
    host::AutoHost host(test::OfficeHostOptions());
    auto application = host.createInstance();
    application->open(path);
    EXPECT_EQ(test::FolderNames(folder.path()), std::set<std::string>{"book.ods"}); // no .~lock.book.ods#

    // Our office processes, seen as the presence check sees processes, are no desktop application.
    test::TemporaryFolder proc;
    for (const int pid : test::OfficeBackend().officeProcesses()) {
        fs::create_directory(proc.path() / std::to_string(pid));
        std::ofstream(proc.path() / std::to_string(pid) / "cmdline", std::ios::binary)
            << test::FileBytes("/proc/" + std::to_string(pid) + "/cmdline");
    }
    EXPECT_FALSE(fs::is_empty(proc.path()));
    EXPECT_FALSE(host::DesktopSpreadsheetRuns(proc.path().string()));
    application->quit();
}

TEST(LibreOfficeHost, WithoutLibreOfficeItsFormatsFailWithWhatToInstallAndOthersStillOpen)
{
    test::TemporaryFolder folder;
    const std::string xlsx = folder.file("book.xlsx");
    test::WriteWorkbook(xlsx, {{{"S", {test::Num(1, 1, 2)}}}, 0});
    const std::string xls = folder.file("book.xls");
    const std::string ods = folder.file("book.ods");
    fs::copy_file(kCorpus / "poi" / "SampleSS.xls", xls);
    fs::copy_file(kCorpus / "poi" / "SampleSS.ods", ods);
    host::HostOptions options = test::OfficeHostOptions();
    options.office.programFolder = folder.file("no-libreoffice");
    host::AutoHost host(options);
    for (const auto& [path, extension] : {std::pair{xls, ".xls"}, std::pair{ods, ".ods"}}) {
        auto application = host.createInstance();
        try {
            application->open(path);
            ADD_FAILURE() << path << " opened";
        } catch (const host::HostError& error) {
            EXPECT_NE(std::string(error.what())
                          .find(std::string("LibreOffice Calc is needed to open ") + extension
                                + " files; install the package libreoffice-calc-nogui"),
                      std::string::npos)
                << error.what();
        }
    }
    auto application = host.createInstance();
    EXPECT_NO_THROW(application->open(xlsx));
}

// Starts the program with its own cache folder, so that its office processes are told apart.
pid_t startProgram(const std::vector<std::string>& arguments, const std::string& cache)
{
    std::vector<std::string> environment{"XDG_CACHE_HOME=" + cache};
    for (char** variable = environ; *variable; ++variable)
        if (!std::string_view(*variable).starts_with("XDG_CACHE_HOME="))
            environment.emplace_back(*variable);
    std::vector<char*> argv;
    const std::string program = std::string(QUILLMERE_BINARY_DIR) + "/bin/quillmere";
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0)
        throw std::runtime_error("cannot start " + program);
    return pid;
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

TEST(LibreOfficeHost, TheOfficeProcessesEndWithTheProgramAlsoOnCtrlC)
{
    if (!fs::exists(kCorpus))
        GTEST_SKIP() << "the shared corpus is missing";
    test::TemporaryFolder folder;
    const std::string cache = folder.file("cache");
    const std::string book = test::MakeOfficeWorkbook(folder, "book", ".xls", {{{"S", {test::Num(1, 1, 1.2345)}}}, 0});

    int status = 0;
    const pid_t done = startProgram({"round", "--quiet", "--digits", "2", book}, cache);
    ASSERT_EQ(::waitpid(done, &status, 0), done);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(waitUntil([&] { return test::OfficeProcessesMentioning(cache).empty(); }, 10s));

    // Ctrl+C while the office loads a file that takes long: the file stays as it was.
    const std::string hostile = copyOfHostileOds(folder);
    const std::string before = test::FileBytes(hostile);
    const pid_t running = startProgram({"round", "--quiet", hostile}, cache);
    ASSERT_TRUE(waitUntil([&] { return !test::OfficeProcessesMentioning(cache).empty(); }, 120s));
    std::this_thread::sleep_for(1s);
    ::kill(running, SIGINT);
    ASSERT_EQ(::waitpid(running, &status, 0), running);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    EXPECT_TRUE(waitUntil([&] { return test::OfficeProcessesMentioning(cache).empty(); }, 10s));
    EXPECT_EQ(test::FileBytes(hostile), before);
    EXPECT_EQ(test::FolderNames(folder.path()), (std::set<std::string>{"book.xls", "cache", "dos.ods"}));
}

// The walk formats with our own engine, for both back ends. For the decimal
// pattern it gives what LibreOffice's TEXT gives. LibreOffice's TEXT misreads
// the mantissa pattern (no digit before the point: TEXT(1.5; ".000E+000")
// gives 1.500E+001), so there the rounded number is compared: ours against
// LibreOffice's with one digit before the point ("0.00E+000" for 3 digits).
TEST(LibreOfficeHost, OurTextOfTheRoundingPatternsMatchesLibreOffice)
{
    std::mt19937_64 random(20240607);
    std::vector<double> values{
        0.0, 0.5, 1.5, 2.5, -2.5, 0.125, 0.25, 9.996, 999.7, 999.96, 1e6, 1e-7, 123456789012345.0};
    std::uniform_int_distribution<int> digits(1, 15), exponent(-12, 15), sign(0, 1);
    for (int i = 0; i < 3000; ++i) {
        // Decimal texts of 1 to 15 significant digits, so that ties as the spreadsheet sees them come up.
        std::string mantissa = std::to_string(std::uniform_int_distribution<long long>(1, 999999999999999)(random));
        mantissa.resize(static_cast<std::size_t>(digits(random)));
        const double value = std::stod(mantissa + "e" + std::to_string(exponent(random) - int(mantissa.size())));
        values.push_back(sign(random) ? -value : value);
        values.push_back(std::stod(mantissa.substr(0, 1) + "." + mantissa.substr(1) + "5"));
    }
    host::AutoHost host(test::OfficeHostOptions());
    const auto lo = [&](const std::string& pattern) {
        return test::OfficeBackend().textOf(test::TestOfficeSettings(), values, pattern);
    };
    std::size_t compared = 0;
    int reported = 0;
    for (int d = 0; d <= 6; ++d) {
        const std::string pattern = d == 0 ? "0" : "0." + std::string(static_cast<std::size_t>(d), '0');
        const std::vector<std::string> theirs = lo(pattern);
        for (std::size_t i = 0; i < values.size(); ++i, ++compared)
            if (host.text(values[i], pattern) != theirs[i] && reported++ < 10)
                ADD_FAILURE() << "TEXT(" << values[i] << "; \"" << pattern << "\"): LibreOffice " << theirs[i]
                              << ", ours " << host.text(values[i], pattern);
    }
    for (std::size_t k = 1; k <= 6; ++k) {
        const std::string ours = "." + std::string(k, '0') + "E+000";
        const std::vector<std::string> theirs = lo(k == 1 ? "0E+000" : "0." + std::string(k - 1, '0') + "E+000");
        for (std::size_t i = 0; i < values.size(); ++i, ++compared)
            if (NumericValue(host.text(values[i], ours), host.numberLocale())
                    != NumericValue(theirs[i], host.numberLocale())
                && reported++ < 10)
                ADD_FAILURE() << values[i] << " to " << k << " digits: LibreOffice " << theirs[i] << ", ours "
                              << host.text(values[i], ours);
    }
    EXPECT_GT(compared, 70000u);
}

} // namespace
} // namespace quill

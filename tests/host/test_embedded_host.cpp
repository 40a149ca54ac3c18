// One suite of host operations, run against every back end of the seam.
#include "host/RunningSpreadsheet.h"
#include "host/embedded/EmbeddedHost.h"
#include "tests/common/MemoryHost.h"
#include "tests/common/TemporaryFolder.h"
#include "tests/common/WorkbookFixture.h"
#include "tests/host/OfficeFixtures.h"
#include "userfile/UserFile.h"

#include <gtest/gtest.h>

#include <charconv>
#include <memory>
#include <thread>

namespace quill {
namespace {

using test::Bool;
using test::FixtureBook;
using test::FixtureSheet;
using test::Num;
using test::Str;

// Writes a real package and opens it with the embedded engine.
struct EmbeddedBackend {
    // The far row lies past the 65536 rows of the legacy format, so the row-order test also covers
    // rows that only newer formats hold.
    static constexpr int kFarRow = 900000;
    // Each written package lives in this folder, which lasts as long as the backend and so as long
    // as one test.
    test::TemporaryFolder folder;
    host::EmbeddedHost host;
    // Writes `book` as a real package under `name` in the folder and returns that path, which
    // later reopens and path checks rely on.
    std::string make(const std::string& name, const FixtureBook& book)
    {
        const std::string path = folder.file(name);
        test::WriteWorkbook(path, book);
        return path;
    }
    void setPicker(std::shared_ptr<host::BlockPicker> picker) { host.setBlockPicker(std::move(picker)); }
    // The raw bytes on disk, so a comparison taken before and after an action shows whether
    // anything was written.
    std::string fileState(const std::string& path) { return test::FileBytes(path); }
};

// Keeps the same book in memory, shown texts written as General shows them.
struct MemoryBackend {
    // Matches the embedded back end, because nothing in memory limits the row count.
    static constexpr int kFarRow = 900000;
    test::MemoryHost host;
    // Builds the in-memory book from the fixture; numbers are shown in the shortest text that
    // `std::to_chars` gives for a double, so 12345.678 shows as "12345.678" and 0.5 as "0.5",
    // which is what the shared tests expect.
    std::string make(const std::string& name, const FixtureBook& book)
    {
        test::MemoryBook data;
        data.active = static_cast<std::size_t>(book.active);
        for (const FixtureSheet& sheet : book.sheets) {
            test::MemorySheet memory{sheet.name, {}, {}};
            for (const test::FixtureCell& cell : sheet.cells) {
                std::string shown = cell.text;
                if (cell.kind == test::FixtureCell::Kind::Number) {
                    char buffer[32];
                    shown.assign(buffer, std::to_chars(buffer, buffer + sizeof buffer, cell.number).ptr);
                } else if (cell.kind == test::FixtureCell::Kind::Boolean) {
                    // Booleans show as TRUE or FALSE, taken from whether the stored number is
                    // nonzero, so Bool(5, 2, true) shows "TRUE".
                    shown = cell.number != 0 ? "TRUE" : "FALSE";
                }
                memory.cells[{cell.row, cell.column}] = shown;
            }
            data.sheets.push_back(memory);
        }
        // The path is only a key into `host.files`; no file is created on disk.
        const std::string path = "/memory/" + name;
        host.files[path] = data;
        return path;
    }
    void setPicker(std::shared_ptr<host::BlockPicker> picker) { host.picker = std::move(picker); }
    // Stands in for file bytes: every sheet's cells joined as name, row, column and text, for
    // example "Beta3,2=12345.678;", so any edit that reached the stored book changes the string.
    std::string fileState(const std::string& path)
    {
        const auto& sheets = host.files.at(path).sheets;
        std::string state;
        for (const auto& sheet : sheets)
            for (const auto& [at, text] : sheet.cells)
                state += sheet.name + std::to_string(at.first) + "," + std::to_string(at.second) + "=" + text + ";";
        return state;
    }
};

// Stores the book in a format only LibreOffice writes and opens it with the back end chosen by content.
template <typename Format>
struct OfficeBackend {
    // Taken from the format, so the far-row test stays within what that format can store.
    static constexpr int kFarRow = Format::kFarRow;
    test::TemporaryFolder folder;
    // Built with the test office settings and the Auto engine, so the back end is chosen from the
    // stored file's content.
    host::AutoHost host{test::OfficeHostOptions()};
    std::string make(const std::string& name, const FixtureBook& book)
    {
        // Only the stem of `name` is kept, so "book.xlsx" becomes "book.xls" or "book.ods"; the
        // returned path is the converted file, which is the path the tests compare against.
        return test::MakeOfficeWorkbook(folder, std::filesystem::path(name).stem().string(), Format::kExtension, book);
    }
    void setPicker(std::shared_ptr<host::BlockPicker> picker) { host.setBlockPicker(std::move(picker)); }
    std::string fileState(const std::string& path) { return test::FileBytes(path); }
};
struct Xls {
    static constexpr const char* kExtension = ".xls";
    static constexpr int kFarRow = 60000; // the format's last row is 65536
};
struct Ods {
    static constexpr const char* kExtension = ".ods";
    static constexpr int kFarRow = 900000;
};

// Beta is the active sheet because the trailing 1 is a zero-based index; its cells span rows 3 to
// 7 and columns 2 to 4, and Gamma has none.
FixtureBook threeSheets()
{
    return FixtureBook{
        {FixtureSheet{"Alpha", {Num(1, 1, 1)}},
         FixtureSheet{"Beta", {Num(3, 2, 12345.678), Str(3, 3, "label"), Bool(5, 2, true), Num(7, 4, 0.5)}},
         FixtureSheet{"Gamma", {}}},
        1};
}

template <typename Backend>
class HostOperations : public ::testing::Test {
protected:
    // Workbook indices start at 1, so `workbook(workbooksCount())` is the book this call just
    // opened; `app` optionally hands the instance back so a test can quit it or ask it for more.
    std::shared_ptr<host::Workbook> openBook(const FixtureBook& book, std::shared_ptr<host::Application>* app = nullptr)
    {
        const std::string path = backend.make("book.xlsx", book);
        auto application = backend.host.createInstance();
        application->open(path);
        if (app)
            *app = application;
        return application->workbook(application->workbooksCount());
    }

    // A fresh backend for every test, so folders, files and pickers never carry over between
    // tests.
    Backend backend;
};

using Backends = ::testing::Types<EmbeddedBackend, MemoryBackend, OfficeBackend<Xls>, OfficeBackend<Ods>>;
// Each typed test runs once against each of the four back ends.
TYPED_TEST_SUITE(HostOperations, Backends);

TYPED_TEST(HostOperations, NewInstanceIsEmptyAndOpensWorkbooksInOrder)
{
    const std::string first = this->backend.make("first.xlsx", threeSheets());
    const std::string second = this->backend.make("second.xlsx", threeSheets());
    auto application = this->backend.host.createInstance();
    // Every back end reports the same application name.
    EXPECT_EQ(application->name(), "Microsoft Excel");
    EXPECT_EQ(application->workbooksCount(), 0);
    application->open(first);
    application->open(second);
    ASSERT_EQ(application->workbooksCount(), 2);
    EXPECT_EQ(application->workbook(1)->path(), first);
    EXPECT_EQ(application->workbook(2)->path(), second);
    // Index 0 and one past the count are both out of range, since indices run from 1 to the count.
    EXPECT_THROW(application->workbook(0), host::HostError);
    EXPECT_THROW(application->workbook(3), host::HostError);
    EXPECT_THROW(application->open(first + ".missing"), host::HostError);
    // Only needs to succeed without throwing.
    application->setVisible(true);
}

TYPED_TEST(HostOperations, WorksheetsInOrderAndTheActiveOne)
{
    auto workbook = this->openBook(threeSheets());
    std::vector<std::string> names;
    for (const auto& sheet : workbook->worksheets())
        names.push_back(sheet->name());
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(workbook->activeSheet()->name(), "Beta");
}

// Beta's cells sit in rows 3, 5 and 7 and columns 2 to 4, so the range starts at (3, 2) and spans
// 7 − 3 + 1 = 5 rows and 4 − 2 + 1 = 3 columns.
TYPED_TEST(HostOperations, UsedRangeRowsAndColumns)
{
    auto sheet = this->openBook(threeSheets())->activeSheet();
    auto used = sheet->usedRange();
    EXPECT_EQ(used->row(), 3);
    EXPECT_EQ(used->column(), 2);
    ASSERT_EQ(used->rowsCount(), 5);
    ASSERT_EQ(used->columnsCount(), 3);
    EXPECT_EQ(used->rows(used->rowsCount())->row(), 7);
    EXPECT_EQ(used->columns(used->columnsCount())->column(), 4);
    // Row 2 of the range is sheet row 4, which holds no cell, yet it still spans the range's three
    // columns.
    EXPECT_EQ(used->rows(2)->columnsCount(), 3);
    EXPECT_EQ(used->worksheet()->name(), "Beta");

    // An empty sheet's used range is its first cell.
    auto empty = this->openBook(threeSheets())->worksheets()[2]->usedRange();
    EXPECT_EQ(empty->row(), 1);
    EXPECT_EQ(empty->column(), 1);
    EXPECT_EQ(empty->rowsCount(), 1);
    EXPECT_EQ(empty->columnsCount(), 1);
}

TYPED_TEST(HostOperations, CellsShowTheirTextAndTakeTypedValues)
{
    std::shared_ptr<host::Application> application;
    auto workbook = this->openBook(threeSheets(), &application);
    auto sheet = workbook->activeSheet();
    // 12345.678 is stored as a number and shown as General shows it; (9, 9) holds nothing and
    // shows as an empty text.
    EXPECT_EQ(sheet->cells(3, 2)->text(), "12345.678");
    EXPECT_EQ(sheet->cells(3, 3)->text(), "label");
    EXPECT_EQ(sheet->cells(5, 2)->text(), "TRUE");
    EXPECT_EQ(sheet->cells(9, 9)->text(), "");
    // Rows count from 1 and columns end at 16384, so both of these are out of range.
    EXPECT_THROW(sheet->cells(0, 1), host::HostError);
    EXPECT_THROW(sheet->cells(1, 16385), host::HostError);

    const std::string path = workbook->path();
    // Only cell (3, 2) changes; after saving and quitting, a second instance reopens the path to
    // prove the new value and the untouched cells reached the file.
    sheet->cells(3, 2)->setValue("12300");
    EXPECT_EQ(sheet->cellText(3, 2), "12300");
    workbook->save();
    application->quit();

    auto again = this->backend.host.createInstance();
    again->open(path);
    auto reread = again->workbook(1)->activeSheet();
    EXPECT_EQ(reread->cellText(3, 2), "12300");
    EXPECT_EQ(reread->cellText(3, 3), "label");
    EXPECT_EQ(reread->cellText(7, 4), "0.5");
}

TYPED_TEST(HostOperations, AQuitInstanceFailsEverywhereAndWritesNothing)
{
    std::shared_ptr<host::Application> application;
    auto workbook = this->openBook(threeSheets(), &application);
    auto sheet = workbook->activeSheet();
    auto cell = sheet->cells(3, 2);
    const std::string path = workbook->path();
    // Taken before the edit, so an equal state at the end proves the unsaved edit never reached
    // the file, not even on quit.
    const std::string before = this->backend.fileState(path);
    cell->setValue("1");
    application->quit();

    // Once quit, the instance and every object taken from it throw, including a second quit and a
    // cell's plain row query.
    EXPECT_THROW(application->quit(), host::HostError);
    EXPECT_THROW(application->workbooksCount(), host::HostError);
    EXPECT_THROW(application->open(path), host::HostError);
    EXPECT_THROW(workbook->save(), host::HostError);
    EXPECT_THROW(workbook->activeSheet(), host::HostError);
    EXPECT_THROW(sheet->name(), host::HostError);
    EXPECT_THROW(sheet->usedRange(), host::HostError);
    EXPECT_THROW(cell->text(), host::HostError);
    EXPECT_THROW(cell->setValue("2"), host::HostError);
    EXPECT_THROW(cell->row(), host::HostError);
    EXPECT_EQ(this->backend.fileState(path), before);
}

// Answers every prompt with the same block on the first sheet and records the prompt it was asked.
class FixedPicker : public host::BlockPicker {
public:
    std::string prompt;
    std::shared_ptr<host::Range> pickBlock(const host::Workbook& workbook, const std::string& asked) override
    {
        prompt = asked;
        // The corners (4, 3) and (2, 2) give top-left (2, 2) with 4 − 2 + 1 = 3 rows and 3 − 2 + 1
        // = 2 columns, which the test checks.
        return workbook.worksheets()[0]->block(4, 3, 2, 2); // corners in any order
    }
};

TYPED_TEST(HostOperations, InputBoxAsksThePicker)
{
    std::shared_ptr<host::Application> application;
    this->openBook(threeSheets(), &application);
    // With no picker set, asking for a block throws.
    EXPECT_THROW(application->inputBoxRange("Highlight a block of cells with mouse"), host::HostError);

    auto picker = std::make_shared<FixedPicker>();
    this->backend.setPicker(picker);
    // A second instance is created after the picker is set, and that instance answers through it.
    this->openBook(threeSheets(), &application);
    auto block = application->inputBoxRange("Highlight a block of cells with mouse");
    ASSERT_TRUE(block);
    EXPECT_EQ(picker->prompt, "Highlight a block of cells with mouse");
    EXPECT_EQ(block->worksheet()->name(), "Alpha");
    EXPECT_EQ(block->row(), 2);
    EXPECT_EQ(block->column(), 2);
    EXPECT_EQ(block->rowsCount(), 3);
    EXPECT_EQ(block->columnsCount(), 2);
}

TYPED_TEST(HostOperations, ForEachCellVisitsExistingCellsRowByRow)
{
    // Each back end supplies its own far row: 60000 for .xls, 900000 for the others.
    const int far = TypeParam::kFarRow;
    // The cells are listed out of order, so the expected order below shows that the visit sorts by
    // row, then by column.
    FixtureBook book{{FixtureSheet{"S", {Num(5, 1, 4), Num(2, 2, 3), Num(1, 3, 1), Num(2, 1, 2), Num(far, 200, 5)}}},
                     0};
    auto sheet = this->openBook(book)->activeSheet();
    std::vector<std::pair<std::int64_t, std::int64_t>> visited;
    // The bounds cover the whole grid, 1048576 rows by 16384 columns.
    sheet->forEachCell(1, 1, 1048576, 16384,
                       [&](std::int64_t row, std::int64_t column) { visited.emplace_back(row, column); });
    const std::vector<std::pair<std::int64_t, std::int64_t>> expected{{1, 3}, {2, 1}, {2, 2}, {5, 1}, {far, 200}};
    EXPECT_EQ(visited, expected);
    visited.clear();
    // Rows 2 to 5 of column 1 only: (2, 2) lies outside the column and (1, 3) above the rows, so
    // only (2, 1) and (5, 1) are visited.
    sheet->forEachCell(2, 1, 5, 1, [&](std::int64_t row, std::int64_t column) { visited.emplace_back(row, column); });
    EXPECT_EQ(visited, (std::vector<std::pair<std::int64_t, std::int64_t>>{{2, 1}, {5, 1}}));
}

TYPED_TEST(HostOperations, TextWorksheetFunctionFormatsNumbersAndNumericTexts)
{
    // A numeric text is formatted as its number: 12345.678 is 0.123 × 10^5, giving ".123E+005";
    // below, "1,234.5" is read with its thousands separator as 1234.5, giving ".12E+004".
    EXPECT_EQ(this->backend.host.text(std::string("12345.678"), ".000E+000"), ".123E+005");
    EXPECT_EQ(this->backend.host.text(std::string("1,234.5"), ".00E+000"), ".12E+004");
    EXPECT_EQ(this->backend.host.text(12300.0, "0"), "12300");
    EXPECT_EQ(this->backend.host.text(0.00123, "0.00000"), "0.00123");
}

// Only the embedded back end knows about desktop processes.
TEST(RunningSpreadsheet, FoundAmongThisUsersProcessesUnlessHeadless)
{
    test::TemporaryFolder proc;
    const auto process = [&](const std::string& pid, const std::string& commandLine) {
        std::filesystem::create_directory(proc.path() / pid);
        std::ofstream(proc.path() / pid / "cmdline", std::ios::binary) << commandLine;
    };
    using namespace std::string_literals;
    // The `s` literals keep the embedded NUL separators, which a plain C string would cut off at
    // the first one.
    process("self", "/usr/lib/libreoffice/program/soffice.bin\0"s); // not a process id
    process("101", "/usr/bin/bash\0-l\0"s);
    // A headless office, such as one converting files, does not count as a desktop spreadsheet;
    // only entry 103, started with --calc, does.
    process("102", "/usr/lib/libreoffice/program/soffice.bin\0--headless\0--convert-to\0xlsx\0"s);
    EXPECT_FALSE(host::DesktopSpreadsheetRuns(proc.path().string()));
    process("103", "/usr/lib/libreoffice/program/soffice.bin\0--calc\0"s);
    EXPECT_TRUE(host::DesktopSpreadsheetRuns(proc.path().string()));
}

// The outcome depends on the machine: with no desktop spreadsheet running the host throws, and
// otherwise the instance it returns must refuse to quit.
TEST(RunningSpreadsheet, HostThrowsWhenNoneRunsAndOtherwiseRefusesToDriveIt)
{
    host::EmbeddedHost host;
    if (!host::DesktopSpreadsheetRuns()) {
        EXPECT_THROW(host.runningInstance(), host::HostError);
        return;
    }
    auto running = host.runningInstance();
    EXPECT_EQ(running->name(), "Microsoft Excel");
    EXPECT_THROW(running->quit(), host::HostError);
}

TEST(EmbeddedHostSave, TheKeepStepSeesTheOriginalRightBeforeItIsReplaced)
{
    EmbeddedBackend backend;
    const std::string path = backend.make("book.xlsx", threeSheets());
    const std::string original = test::FileBytes(path);
    std::vector<std::string> kept;
    // Records the bytes at the target at the moment the keep step runs, so the test sees exactly
    // what the save is about to replace.
    backend.host.setKeepStep([&](const userfile::UserFile& file) { kept.push_back(test::FileBytes(file.target())); });
    auto application = backend.host.createInstance();
    application->open(path);
    auto workbook = application->workbook(1);
    auto sheet = workbook->activeSheet();

    // Setting the value the cell already shows leaves the book unmodified; only a different value
    // marks it.
    sheet->cells(3, 2)->setValue("12345.678");
    EXPECT_FALSE(workbook->isModified());
    sheet->cells(3, 2)->setValue("12300");
    EXPECT_TRUE(workbook->isModified());
    workbook->save();
    // The keep step ran once and saw the untouched original, and afterwards the file holds new
    // bytes.
    EXPECT_EQ(kept, std::vector<std::string>{original});
    EXPECT_NE(test::FileBytes(path), original);
}

} // namespace
} // namespace quill

TEST(EmbeddedHostText, EachHostFormatsWithItsOwnPatternsAndLocaleAlsoOnThreads)
{
    // Hosts made one after another, often at the same address, on this thread and on
    // others: each formats with its own patterns and separators, never one of a host gone.
    numfmt::NumberLocale comma;
    // Comma as decimal and dot as thousands, so 1234.5 with "#,##0.00" shows as "1.234,50".
    comma.decimal = ",";
    comma.thousands = ".";
    for (int round = 0; round < 6; ++round) {
        // Odd rounds use the comma locale and even rounds the default, so consecutive hosts always
        // differ in their separators.
        const bool european = round % 2 == 1;
        auto embedded = std::make_unique<quill::host::EmbeddedHost>(nullptr, european ? comma : numfmt::NumberLocale{});
        const std::string expected = european ? "1.234,50" : "1,234.50";
        // Formats with several patterns first, the checked one included, before the check below.
        for (const char* pattern : {"#,##0.00", "0", ".000E+000", "0.0", "0.00", "#,##0.00"})
            embedded->text(1234.5, pattern);
        EXPECT_EQ(embedded->text(1234.5, "#,##0.00"), expected);
        // The thread captures by reference and is joined before the round ends, so `embedded`
        // outlives it; it must format with this host's own separators.
        std::thread other([&] { EXPECT_EQ(embedded->text(1234.5, "#,##0.00"), expected); });
        other.join();
    }
}

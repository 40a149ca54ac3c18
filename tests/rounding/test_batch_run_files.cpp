// The batch run end to end on real workbooks: written with libxlsxwriter,
// processed by the embedded engine, reopened to read what was saved.
#include "tests/common/ScriptedDialogs.h"
#include "tests/common/TestTree.h"

#include "appcore/ErrorReport.h"
#include "host/embedded/EmbeddedHost.h"
#include "rounding/BatchRun.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>
#include <xlsxwriter.h>

namespace quill {

using test::ScriptedDialogs;

namespace {

// Answers the block prompt with a fixed block of a named sheet, or with Cancel.
class FixedBlockPicker final : public host::BlockPicker {
public:
    // Every prompt is recorded before the answer is chosen; an empty sheet name or a name that
    // matches no worksheet both give null, which the run treats as Cancel.
    std::shared_ptr<host::Range> pickBlock(const host::Workbook& workbook, const std::string& prompt) override
    {
        prompts.push_back(prompt);
        if (sheet.empty())
            return nullptr;
        for (const auto& candidate : workbook.worksheets())
            if (candidate->name() == sheet)
                return candidate->block(firstRow, firstColumn, lastRow, lastColumn);
        return nullptr;
    }
    std::string sheet; // empty: Cancel
    std::int64_t firstRow = 1, firstColumn = 1, lastRow = 1, lastColumn = 1;
    std::vector<std::string> prompts;
};

class BatchRunFilesTest : public ::testing::Test {
protected:
    // Two sheets, "Notes" and "Data"; "Data" is active. Data: A1 3.14159, B1 12345.678,
    // C1 =A1*2, A2 "label", B2 0.0012345, A3 a text that reads as a number.
    QString writeWorkbook(const QString& name)
    {
        // libxlsxwriter counts rows and columns from zero, so (data, 0, 1) is B1, which the host
        // reads back as row 1, column 2.
        const QString path = folder.path(name);
        lxw_workbook* book = workbook_new(path.toUtf8().constData());
        lxw_worksheet* notes = workbook_add_worksheet(book, "Notes");
        lxw_worksheet* data = workbook_add_worksheet(book, "Data");
        worksheet_write_number(notes, 0, 0, 2.71828, nullptr);
        worksheet_write_number(data, 0, 0, 3.14159, nullptr);
        worksheet_write_number(data, 0, 1, 12345.678, nullptr);
        // The formula is stored with a cached result of 6.28318, which is the value the host reads
        // and rounds.
        worksheet_write_formula_num(data, 0, 2, "=A1*2", nullptr, 6.28318);
        worksheet_write_string(data, 1, 0, "label", nullptr);
        worksheet_write_number(data, 1, 1, 0.0012345, nullptr);
        worksheet_write_string(data, 2, 0, "00123", nullptr);
        worksheet_activate(data);
        // Only workbook_close writes the file to disk; a failure is recorded but the path is still
        // returned, so a later read of that file fails instead.
        EXPECT_EQ(workbook_close(book), LXW_NO_ERROR);
        return path;
    }

    void run(const std::vector<QString>& files, DigitsChoice digits, ScopeMode scope)
    {
        BatchInputs in;
        // The lambdas hold files by reference, which stays valid because PushButton2_Click returns
        // before run does.
        in.itemCount = [&files] { return static_cast<int>(files.size()); };
        in.itemText = [&files](int i) { return files.at(static_cast<std::size_t>(i - 1)); };
        in.digits = [digits] { return digits; };
        in.scope = [scope] { return scope; };
        BatchRun(host, dialogs, pointer).PushButton2_Click(in);
    }

    // The cell's shown text as saved, read back from the file.
    std::string saved(const QString& path, const std::string& sheet, std::int64_t row, std::int64_t column)
    {
        // A separate EmbeddedHost reopens the file, so the text comes from what was saved to disk
        // and not from the instance that did the rounding.
        host::EmbeddedHost reader;
        const auto application = reader.createInstance();
        application->open(path.toStdString());
        for (const auto& candidate : application->workbook(1)->worksheets())
            if (candidate->name() == sheet)
                return candidate->cells(row, column)->text();
        ADD_FAILURE() << "no sheet " << sheet;
        return {};
    }

    std::vector<int> reportedLines() const { return dialogs.reportedLines(); }

    test::TestTree folder;
    std::shared_ptr<FixedBlockPicker> picker = std::make_shared<FixedBlockPicker>();
    // The picker is shared with the host, so a test can set its sheet and block before calling
    // run.
    host::EmbeddedHost host{picker, numfmt::NumberLocale{}};
    ScriptedDialogs dialogs;
    PlainWindowPointer pointer;
};

TEST_F(BatchRunFilesTest, ActiveSheetOfThreeWorkbooksIsRoundedAndSaved)
{
    const std::vector<QString> files
        = {writeWorkbook(QStringLiteral("a.xlsx")), writeWorkbook(QStringLiteral("b.xlsx")),
           writeWorkbook(QStringLiteral("c.xlsx"))};
    // At three digits 3.14159 gives 3.14, 12345.678 gives 12300 and the text "00123" reads as 123,
    // while the inactive "Notes" sheet keeps 2.71828.
    run(files, {false, 3}, ScopeMode::ActiveSheet);
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("Done.")});
    EXPECT_EQ(pointer.state(), PointerState::Default);
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_EQ(saved(file, "Data", 1, 1), "3.14");
        EXPECT_EQ(saved(file, "Data", 1, 2), "12300");
        EXPECT_EQ(saved(file, "Data", 1, 3), "6.28"); // the formula gave way to its rounded result
        EXPECT_EQ(saved(file, "Data", 2, 1), "label");
        EXPECT_EQ(saved(file, "Data", 2, 2), "0.00123");
        EXPECT_EQ(saved(file, "Data", 3, 1), "123");
        EXPECT_EQ(saved(file, "Notes", 1, 1), "2.71828");
    }
}

TEST_F(BatchRunFilesTest, MissingWorkbookInTheMiddleLeavesTheOthersRight)
{
    const QString first = writeWorkbook(QStringLiteral("a.xlsx"));
    const QString last = writeWorkbook(QStringLiteral("c.xlsx"));
    // One digit across whole workbooks turns 12345.678 into 10000 and 2.71828 into 3 in both
    // existing files.
    run({first, folder.path(QStringLiteral("gone.xlsx")), last}, {false, 1}, ScopeMode::EntireWorkbook);
    EXPECT_EQ(reportedLines(), (std::vector<int>{124, 128, 134, 152, 154}));
    EXPECT_TRUE(dialogs.messages[0].text.contains(QStringLiteral("gone.xlsx")));
    for (const QString& file : {first, last}) {
        EXPECT_EQ(saved(file, "Data", 1, 2), "10000");
        EXPECT_EQ(saved(file, "Notes", 1, 1), "3");
    }
    // The run must not create the missing file while reporting it.
    EXPECT_FALSE(QFileInfo::exists(folder.path(QStringLiteral("gone.xlsx"))));
    EXPECT_EQ(dialogs.texts().last(), QStringLiteral("Done."));
}

TEST_F(BatchRunFilesTest, MarkedBlockIsTheOnlyChange)
{
    const QString file = writeWorkbook(QStringLiteral("a.xlsx"));
    picker->sheet = "Data";
    // B1:B2 at two digits turns 12345.678 into 12000 and 0.0012345 into 0.0012, and A1 and the
    // formula cell outside the block keep their values.
    picker->firstRow = 1, picker->firstColumn = 2, picker->lastRow = 2, picker->lastColumn = 2;
    run({file}, {false, 2}, ScopeMode::Block); // B1:B2
    EXPECT_EQ(picker->prompts, std::vector<std::string>{"Highlight a block of cells with mouse"});
    EXPECT_TRUE(reportedLines().empty());
    EXPECT_EQ(saved(file, "Data", 1, 1), "3.14159");
    EXPECT_EQ(saved(file, "Data", 1, 2), "12000");
    EXPECT_EQ(saved(file, "Data", 2, 2), "0.0012");
    EXPECT_EQ(saved(file, "Data", 1, 3), "6.28318");
}

TEST_F(BatchRunFilesTest, CancelledBlockSavesTheWorkbookUnchanged)
{
    const QString file = writeWorkbook(QStringLiteral("a.xlsx"));
    // The picker's sheet is empty by default, so the prompt is answered with Cancel and both
    // reports appear, yet the file is saved with its values intact.
    run({file}, {false, 2}, ScopeMode::Block);
    EXPECT_EQ(reportedLines(), (std::vector<int>{148, 150}));
    EXPECT_EQ(saved(file, "Data", 1, 1), "3.14159");
    EXPECT_EQ(saved(file, "Data", 1, 3), "6.28318");
    EXPECT_EQ(dialogs.texts().last(), QStringLiteral("Done."));
}

TEST_F(BatchRunFilesTest, DigitCountZeroChangesNothing)
{
    const QString file = writeWorkbook(QStringLiteral("a.xlsx"));
    // The typed answer "0" passes the prompt as a number, and the walk then stops at the first
    // numeric cell with a single report and leaves every value as written.
    dialogs.inputAnswers = {QStringLiteral("0")};
    run({file}, {true, 0}, ScopeMode::EntireWorkbook);
    EXPECT_EQ(reportedLines(), (std::vector<int>{134}));
    EXPECT_EQ(saved(file, "Notes", 1, 1), "2.71828");
    EXPECT_EQ(saved(file, "Data", 1, 2), "12345.678");
}

} // namespace
} // namespace quill

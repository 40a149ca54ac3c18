// The window's batch run over a list that mixes formats: each file goes to
// its own back end (the embedded engine, LibreOffice) and comes out rounded.
#include "tests/common/ScriptedDialogs.h"
#include "tests/common/TemporaryFolder.h"
#include "tests/common/WorkbookFixture.h"
#include "tests/host/OfficeFixtures.h"

#include "host/HostFactory.h"
#include "rounding/BatchRun.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

using test::FixtureBook;
using test::FixtureSheet;
using test::Num;
using test::Str;

// The one book is written in three formats so that the same checks below apply to each file; index
// 1 makes "Data" the active sheet.
TEST(BatchRunFormats, AListOfXlsxXlsAndOdsIsRoundedEachByItsOwnBackEnd)
{
    test::TemporaryFolder folder;
    // "Data" is active; "Notes" is left alone by the active-sheet scope.
    const FixtureBook book{
        {FixtureSheet{"Notes", {Num(1, 1, 2.71828)}},
         FixtureSheet{"Data", {Num(1, 1, 3.14159), Num(1, 2, 12345.678), Str(2, 1, "label"), Num(2, 2, 0.0012345)}}},
        1};
    std::vector<QString> files;
    for (const char* extension : {".xlsx", ".xls", ".ods"})
        files.push_back(QString::fromStdString(test::MakeOfficeWorkbook(folder, "book", extension, book)));

    host::AutoHost host(test::OfficeHostOptions());
    test::ScriptedDialogs dialogs;
    PlainWindowPointer pointer;
    BatchInputs in;
    in.itemCount = [&files] { return static_cast<int>(files.size()); };
    // Items are numbered from 1 here, so item i is files[i - 1]; at() throws for an index past the
    // end.
    in.itemText = [&files](int i) { return files.at(static_cast<std::size_t>(i - 1)); };
    // The expected texts show three significant digits: 3.14159 gives 3.14, 12345.678 gives 12300
    // and 0.0012345 gives 0.00123.
    in.digits = [] { return DigitsChoice{false, 3}; };
    in.scope = [] { return ScopeMode::ActiveSheet; };
    BatchRun(host, dialogs, pointer).PushButton2_Click(in);
    // A run over the three files leaves a single message, "Done.", and no error text.
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("Done.")});

    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        // A fresh instance reopens each file, so the checks read what the run saved.
        auto application = host.createInstance();
        application->open(file.toStdString());
        const auto sheets = application->workbook(1)->worksheets();
        ASSERT_EQ(sheets.size(), 2u);
        EXPECT_EQ(sheets[1]->cellText(1, 1), "3.14");
        EXPECT_EQ(sheets[1]->cellText(1, 2), "12300");
        EXPECT_EQ(sheets[1]->cellText(2, 1), "label");
        EXPECT_EQ(sheets[1]->cellText(2, 2), "0.00123");
        // The inactive sheet keeps every digit.
        EXPECT_EQ(sheets[0]->cellText(1, 1), "2.71828");
        application->quit();
    }
}

} // namespace
} // namespace quill

/*
 * Tests the samples command over a Samples folder inside a temporary program folder. It appends
 * the folder's files in listing order after the existing entries, then asks whether to open the
 * folder and opens it only on Yes. A separate check confirms that the build puts workbooks beside
 * the program.
 */
#include "CommandFixture.h"
#include "tests/common/TestTree.h"

#include <QDir>
#include <QDirIterator>
#include <QUrl>

using namespace quill;
using namespace quill::test;

namespace {

const QString kQuestion = QStringLiteral(
    "Would you like this software to open the folder where these sample files are stored (so that you can view "
    "them before working with them)?");

} // namespace

class SamplesTest : public CommandTest {
protected:
    TestTree program;
    // Declared after program, so the temporary folder exists when its path is taken.
    FileListCommands samples{list, dialogs, settings, pointer, program.path()};
};

TEST_F(SamplesTest, EveryFileOfTheFolderInListingOrderThenTheQuestion)
{
    // Names starting with ~ or . and non-Excel files are all listed here, unlike the folder add.
    // sub/four.xlsx is not, since only the top level is taken.
    for (const char* name :
         {"Samples/One.xlsx", "Samples/~Two.xlsx", "Samples/.three.xlsm", "Samples/notes.txt", "Samples/sub/four.xlsx"})
        program.file(QString::fromUtf8(name));
    list.append(QStringLiteral("/before.xlsx"));
    // No, then Yes: two runs add the files twice and open the folder once.
    dialogs.yesNoAnswers = {false, true};
    samples.PushButton3_Click();
    samples.PushButton3_Click();

    const QStringList once = program.entries(QStringLiteral("Samples"),
                                             {QStringLiteral("One.xlsx"), QStringLiteral("~Two.xlsx"),
                                              QStringLiteral(".three.xlsm"), QStringLiteral("notes.txt")});
    EXPECT_EQ(entries(), QStringList{QStringLiteral("/before.xlsx")} + once + once);
    ASSERT_EQ(dialogs.asked.size(), 2);
    EXPECT_EQ(dialogs.asked[0].text, kQuestion);
    // No, then Yes: the folder opens once.
    EXPECT_EQ(dialogs.openedUrls, QList<QUrl>{QUrl::fromLocalFile(program.path() + QStringLiteral("/Samples/"))});
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(SamplesTest, MissingFolderAddsNothingButStillAsks)
{
    // A missing folder is not reported; the question is still asked, and Yes still opens the
    // folder.
    dialogs.yesNoAnswers = {true};
    samples.PushButton3_Click();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(dialogs.asked.size(), 1);
    EXPECT_EQ(dialogs.openedUrls.size(), 1);
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

// The build writes the bundled workbooks beside the program.
TEST(BundledSamples, BuildWritesThreeToFiveWorkbooks)
{
    // QUILLMERE_BINARY_DIR is a string literal joined to the rest by literal concatenation.
    const QString folder = QStringLiteral(QUILLMERE_BINARY_DIR "/bin/Samples");
    QStringList workbooks;
    QDirIterator it(folder, {QStringLiteral("*.xlsx")}, QDir::Files);
    while (it.hasNext()) {
        it.next();
        workbooks.append(it.fileName());
        // Each workbook must be larger than 1000 bytes, so empty or truncated files fail.
        EXPECT_GT(it.fileInfo().size(), 1000) << it.fileName().toStdString();
    }
    // The count covers only .xlsx files directly in the folder, since the iterator does not
    // descend.
    EXPECT_GE(workbooks.size(), 3) << folder.toStdString();
    EXPECT_LE(workbooks.size(), 5);
}

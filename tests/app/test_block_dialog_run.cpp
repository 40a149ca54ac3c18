// The block scope from end to end: the batch run asks the block dialog, the
// user marks a block with the mouse, and only that block is rounded in the file.
#include "tests/common/ScriptedDialogs.h"
#include "tests/common/TestTree.h"

#include "app/BlockDialog.h"
#include "app/BlockDialogPicker.h"
#include "host/embedded/EmbeddedHost.h"
#include "rounding/BatchRun.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <gtest/gtest.h>
#include <xlsxwriter.h>

namespace quill {

using test::ScriptedDialogs;

namespace {

void mouse(QWidget* viewport, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    // Press and release name LeftButton as the changed button; a move names none.
    QMouseEvent event(type, at, viewport->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
}

// Waits for the block dialog, marks rows 1-2 of column B on the sheet shown, and presses OK (or Cancel).
void answerBlockDialog(bool ok, QString* titleSeen)
{
    // The zero-delay timer runs once the batch run's modal loop is turning, and until the dialog
    // is up it queues itself again. titleSeen must outlive the dialog, since the timer writes to
    // it.
    QTimer::singleShot(0, [ok, titleSeen] {
        auto* dialog = qobject_cast<BlockDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            answerBlockDialog(ok, titleSeen); // not up yet
            return;
        }
        *titleSeen = dialog->windowTitle();
        // The tab shown is the workbook's active sheet, Data; model (0, 1) and (1, 1) are B1 and
        // B2.
        QTableView* view = dialog->grid(dialog->sheetTabs()->currentIndex());
        const QPoint from = view->visualRect(view->model()->index(0, 1)).center();
        const QPoint to = view->visualRect(view->model()->index(1, 1)).center();
        mouse(view->viewport(), QEvent::MouseButtonPress, from, Qt::LeftButton);
        mouse(view->viewport(), QEvent::MouseMove, to, Qt::LeftButton);
        mouse(view->viewport(), QEvent::MouseButtonRelease, to, Qt::NoButton);
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        buttons->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
    });
}

class BlockDialogRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = folder.path(QStringLiteral("block.xlsx"));
        lxw_workbook* book = workbook_new(path.toUtf8().constData());
        lxw_worksheet* other = workbook_add_worksheet(book, "Other");
        lxw_worksheet* data = workbook_add_worksheet(book, "Data");
        // libxlsxwriter counts rows and columns from 0, so this is Other!B1, and the loop fills
        // Data!A1:C3 with 1.23456 × row × column counted from 1, e.g. B2 = 1.23456 × 2 × 2 =
        // 4.93824.
        worksheet_write_number(other, 0, 1, 1.23456, nullptr);
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                worksheet_write_number(data, row, column, 1.23456 * (row + 1) * (column + 1), nullptr);
        // Activating Data makes it the sheet the dialog shows first.
        worksheet_activate(data);
        ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
    }

    void run()
    {
        const numfmt::NumberLocale locale;
        // Giving the host a BlockDialogPicker makes block scope open the real dialog.
        host::EmbeddedHost host(std::make_shared<BlockDialogPicker>(locale), locale);
        BatchInputs in;
        // One file, two significant digits fixed, block scope; itemText ignores its index.
        in.itemCount = [] { return 1; };
        in.itemText = [this](int) { return path; };
        in.digits = [] { return DigitsChoice{false, 2}; };
        in.scope = [] { return ScopeMode::Block; };
        BatchRun(host, dialogs, pointer).PushButton2_Click(in);
    }

    std::string saved(const std::string& sheet, std::int64_t row, std::int64_t column)
    {
        // Reads the saved file back through a fresh host, with rows and columns counted from 1; a
        // missing sheet gives a text no check expects.
        host::EmbeddedHost reader;
        const auto application = reader.createInstance();
        application->open(path.toStdString());
        for (const auto& candidate : application->workbook(1)->worksheets())
            if (candidate->name() == sheet)
                return candidate->cells(row, column)->text();
        return "no such sheet";
    }

    test::TestTree folder;
    QString path;
    ScriptedDialogs dialogs;
    PlainWindowPointer pointer;
};

TEST_F(BlockDialogRunTest, BlockMarkedWithTheMouseIsRoundedInTheSavedFile)
{
    QString title;
    answerBlockDialog(true, &title);
    run();
    // The title is the prompt, a dash and the file name.
    EXPECT_EQ(title.toStdString(), "Highlight a block of cells with mouse — block.xlsx");
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("Done.")});
    EXPECT_EQ(saved("Data", 1, 2), "2.5"); // 2.46912
    EXPECT_EQ(saved("Data", 2, 2), "4.9"); // 4.93824
    // B3 lies outside the marked B1:B2 and keeps its full value, as do A1 and the other sheet's
    // B1.
    EXPECT_EQ(saved("Data", 3, 2), "7.40736");
    EXPECT_EQ(saved("Data", 1, 1), "1.23456");
    EXPECT_EQ(saved("Other", 1, 2), "1.23456");
}

TEST_F(BlockDialogRunTest, CancelLeavesTheFileAsItWas)
{
    QString title;
    answerBlockDialog(false, &title);
    run();
    ASSERT_EQ(dialogs.messages.size(), 3u); // the reports of 148 and 150, then "Done."
    EXPECT_TRUE(dialogs.messages[0].text.contains(QStringLiteral("at line 148")));
    EXPECT_TRUE(dialogs.messages[1].text.contains(QStringLiteral("at line 150")));
    // B1 keeps the value written in SetUp.
    EXPECT_EQ(saved("Data", 1, 2), "2.46912");
}

} // namespace
} // namespace quill

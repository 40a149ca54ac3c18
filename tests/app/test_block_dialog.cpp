/*
 * Tests the dialog that shows a workbook from the in-memory host as one grid per sheet and turns a
 * mouse-marked or typed cell block into a range, and the picker that runs that dialog modally. The
 * fixture opens a three-sheet file once. Each test builds a dialog on that workbook, drives it
 * with synthetic mouse, help and typing input, and checks the reference text, the OK button and
 * the range it gives.
 */
#include "tests/common/MemoryHost.h"

#include "app/BlockDialog.h"
#include "app/BlockDialogPicker.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolTip>

#include <gtest/gtest.h>

namespace quill {
namespace {

const QString kPrompt = QStringLiteral("Highlight a block of cells with mouse");

class BlockDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Cells are keyed {row, column} counting from 1; the tests expect "Data", tab 1, to be the
        // sheet shown first.
        host.addFile("/w/a.xlsx",
                     {{"First", {{{1, 1}, "first"}}},
                      {"Data", {{{1, 1}, "Name"}, {{2, 2}, "1.5"}, {{3, 3}, "2,000"}}},
                      {"R&D", {}}},
                     1);
        application = host.createInstance();
        application->open("/w/a.xlsx");
        workbook = application->workbook(1);
    }

    static void mouse(QWidget* viewport, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
    {
        // Press and release name LeftButton as the button that changed and a move names none,
        // while buttons gives those held afterwards.
        QMouseEvent event(type, at, viewport->mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    }

    // Presses on one cell and releases on another, as a user marks a block.
    static void drag(QTableView* view, int row1, int column1, int row2, int column2)
    {
        // visualRect is in viewport coordinates, the space the mouse events are sent in.
        const QPoint from = view->visualRect(view->model()->index(row1, column1)).center();
        const QPoint to = view->visualRect(view->model()->index(row2, column2)).center();
        mouse(view->viewport(), QEvent::MouseButtonPress, from, Qt::LeftButton);
        mouse(view->viewport(), QEvent::MouseMove, to, Qt::LeftButton);
        mouse(view->viewport(), QEvent::MouseButtonRelease, to, Qt::NoButton);
    }

    static QPushButton* ok(BlockDialog& dialog)
    {
        return dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    }

    test::MemoryHost host;
    std::shared_ptr<host::Application> application;
    std::shared_ptr<host::Workbook> workbook;
};

TEST_F(BlockDialogTest, ShowsEverySheetAsAGridWithTheActiveOneFirst)
{
    BlockDialog dialog(*workbook, kPrompt, host.numberLocale());
    // Which workbook it shows, after the prompt: a run of several files asks once for each.
    EXPECT_EQ(dialog.windowTitle(), kPrompt + QStringLiteral(" — a.xlsx"));
    ASSERT_EQ(dialog.sheetTabs()->count(), 3);
    // Tab text doubles the ampersand so it is not read as a shortcut marker.
    EXPECT_EQ(dialog.sheetTabs()->tabText(2), QStringLiteral("R&&D"));
    EXPECT_EQ(dialog.sheetTabs()->currentIndex(), 1);
    const QAbstractItemModel* model = dialog.grid(1)->model();
    // Model indexes count from 0, so (2, 2) is cell C3, and its text comes through as stored.
    EXPECT_EQ(model->data(model->index(2, 2)).toString(), QStringLiteral("2,000"));
    EXPECT_EQ(model->data(model->index(0, 1)).toString(), QString());
    // Column headers run like a sheet's: 0 is A, 25 is Z, 26 is AA, 27 is AB.
    EXPECT_EQ(model->headerData(27, Qt::Horizontal).toString(), QStringLiteral("AB"));
    EXPECT_EQ(model->headerData(0, Qt::Vertical).toInt(), 1);
    EXPECT_GE(model->rowCount(), 3);
    // OK stays disabled until a block is marked or typed.
    EXPECT_FALSE(ok(dialog)->isEnabled());
}

TEST_F(BlockDialogTest, ANumberCutOffInANarrowColumnShowsInFullInATooltip)
{
    host.files["/w/a.xlsx"].sheets[1].cells[{2, 2}] = "123456789.123456";
    // Opening again after the cell change gives a second workbook, number 2, holding the long
    // number at B2.
    application->open("/w/a.xlsx");
    BlockDialog dialog(*application->workbook(2), kPrompt, host.numberLocale());
    dialog.show();
    QTableView* view = dialog.grid(1);
    const QModelIndex cell = view->model()->index(1, 1);
    const auto hover = [&] {
        const QPoint at = view->visualRect(cell).center();
        QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view->viewport(), &help);
        return QToolTip::text();
    };
    view->setColumnWidth(1, 400);
    QApplication::processEvents();
    EXPECT_EQ(hover(), QString()); // it fits: no tooltip
    // Narrowed to 40 pixels the number is cut off, so hovering shows it in full.
    view->setColumnWidth(1, 40);
    QApplication::processEvents();
    EXPECT_EQ(hover(), QStringLiteral("123456789.123456"));
    // Hides the tooltip so it doesn't carry into later tests.
    QToolTip::hideText();
}

TEST_F(BlockDialogTest, MarkingWithTheMouseShowsTheReferenceAndGivesTheBlock)
{
    BlockDialog dialog(*workbook, kPrompt, host.numberLocale());
    dialog.show();
    QApplication::processEvents();
    // Model (1, 1) to (3, 2) is B2:C4: the block starts at row 2, column 2, and spans 3 rows and 2
    // columns.
    drag(dialog.grid(1), 1, 1, 3, 2);
    EXPECT_EQ(dialog.referenceText(), QStringLiteral("Data!$B$2:$C$4"));
    EXPECT_TRUE(ok(dialog)->isEnabled());
    const std::shared_ptr<host::Range> block = dialog.block();
    ASSERT_TRUE(block);
    EXPECT_EQ(block->worksheet()->name(), "Data");
    EXPECT_EQ(block->row(), 2);
    EXPECT_EQ(block->column(), 2);
    EXPECT_EQ(block->rowsCount(), 3);
    EXPECT_EQ(block->columnsCount(), 2);

    // Another tab shows its own marking.
    dialog.sheetTabs()->setCurrentIndex(0);
    QApplication::processEvents();
    // A single cell gives a reference with no range part.
    drag(dialog.grid(0), 0, 0, 0, 0);
    EXPECT_EQ(dialog.referenceText(), QStringLiteral("First!$A$1"));
}

TEST_F(BlockDialogTest, TypedReferencesSelectTheirSheetAndBlock)
{
    BlockDialog dialog(*workbook, kPrompt, host.numberLocale());
    // Sheet names match without regard to case: "first" finds First, and the block reports the
    // sheet's own name.
    dialog.typeReference(QStringLiteral("first!$B$2:$D$9"));
    EXPECT_EQ(dialog.sheetTabs()->currentIndex(), 0);
    EXPECT_EQ(dialog.referenceText(), QStringLiteral("first!$B$2:$D$9")); // typing is not rewritten
    const QItemSelection selection = dialog.grid(0)->selectionModel()->selection();
    ASSERT_EQ(selection.size(), 1);
    // Top 1 and right 3 are model row and column, so row 2 and column D.
    EXPECT_EQ(selection[0].top(), 1);
    EXPECT_EQ(selection[0].right(), 3);
    EXPECT_EQ(dialog.block()->worksheet()->name(), "First");

    dialog.typeReference(QStringLiteral("C3:A1")); // the sheet shown
    EXPECT_EQ(dialog.block()->worksheet()->name(), "First");
    // Reversed corners still give three rows, 1 to 3.
    EXPECT_EQ(dialog.block()->rowsCount(), 3);

    // Past the grid's end: the grid grows to show it.
    dialog.typeReference(QStringLiteral("'R&D'!A5000:B5001"));
    // Typing a reference to another sheet switches to its tab.
    EXPECT_EQ(dialog.sheetTabs()->currentIndex(), 2);
    EXPECT_GE(dialog.grid(2)->model()->rowCount(), 5001);
    EXPECT_EQ(dialog.block()->row(), 5000);

    // An unknown sheet, a range cut short and plain text each clear the block and disable OK.
    for (const char* wrong : {"Nowhere!A1", "A1:", "hello"}) {
        dialog.typeReference(QString::fromLatin1(wrong));
        EXPECT_FALSE(ok(dialog)->isEnabled()) << wrong;
        EXPECT_EQ(dialog.block(), nullptr);
    }
}

TEST_F(BlockDialogTest, PickerGivesTheBlockOnOkAndNothingOnCancel)
{
    BlockDialogPicker picker(host.numberLocale());
    // pickBlock runs the dialog modally, so the answer is queued on a zero timer that fires inside
    // its event loop; B2 of Data holds 1.5.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<BlockDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        dialog->typeReference(QStringLiteral("B2"));
        ok(*dialog)->click();
    });
    const std::shared_ptr<host::Range> block = picker.pickBlock(*workbook, kPrompt.toStdString());
    ASSERT_TRUE(block);
    EXPECT_EQ(block->text(), "1.5");

    // Cancelling gives no block even after a valid one was typed.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<BlockDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        dialog->typeReference(QStringLiteral("B2"));
        dialog->reject();
    });
    EXPECT_EQ(picker.pickBlock(*workbook, kPrompt.toStdString()), nullptr);
}

TEST_F(BlockDialogTest, AMillionCellSheetIsReadOnlyWhereItShows)
{
    // Only the two corner cells hold values.
    test::MemoryCells big;
    big[{1000, 1000}] = "corner";
    big[{1, 1}] = "origin";
    host.addFile("/w/big.xlsx", {{"Large", big}});
    application->open("/w/big.xlsx");
    const std::shared_ptr<host::Workbook> bigBook = application->workbook(2);

    BlockDialog dialog(*bigBook, kPrompt, host.numberLocale());
    dialog.resize(800, 600);
    dialog.show();
    const QImage shot = dialog.grab().toImage();
    EXPECT_FALSE(shot.isNull());
    QTableView* view = dialog.grid(0);
    EXPECT_GE(view->model()->rowCount(), 1000);
    EXPECT_GE(view->model()->columnCount(), 1000);
    view->scrollTo(view->model()->index(999, 999));
    dialog.grab();
    // Painting both ends of a million-cell grid reads fewer than 5000 cells from the host, so
    // cells are not all read up front.
    EXPECT_LT(host.reads.size(), 5000u);
    drag(view, 999, 999, 999, 999);
    // Column 1000 is ALL: A is 1 and L is 12, and 1 × 676 + 12 × 26 + 12 = 1000.
    EXPECT_EQ(dialog.referenceText(), QStringLiteral("Large!$ALL$1000"));
    EXPECT_EQ(dialog.block()->text(), "corner");
}

} // namespace
} // namespace quill

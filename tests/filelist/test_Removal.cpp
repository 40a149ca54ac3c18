/*
 * Tests removing entries with the Delete key and with a double-click. Removal is driven both by Qt
 * events sent to the widget and by direct calls to the handlers. fill gives four entries, one of
 * them duplicated, so the tests can show that only the selected row goes.
 */
#include "CommandFixture.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>

using namespace quill;
using namespace quill::test;

class RemovalTest : public CommandTest {
protected:
    void fill()
    {
        for (const char* name : {"/d/one.xlsx", "/d/two.xlsx", "/d/three.xlsx", "/d/two.xlsx"})
            list.append(QString::fromUtf8(name));
    }
    // Positions count from 1, so select(2) makes the second row current.
    void select(int position) { list.setCurrentItem(list.topLevelItem(position - 1)); }
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(&list, &event);
    }
    void doubleClick()
    {
        const QPointF at = list.viewport()->rect().center();
        QMouseEvent event(QEvent::MouseButtonDblClick, at, list.viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list.viewport(), &event);
    }
};

TEST_F(RemovalTest, DeleteRemovesTheSelectedEntryWhateverTheModifiers)
{
    fill();
    select(2);
    press(Qt::Key_Delete);
    EXPECT_EQ(
        entries(),
        (QStringList{QStringLiteral("/d/one.xlsx"), QStringLiteral("/d/three.xlsx"), QStringLiteral("/d/two.xlsx")}));
    select(1);
    // Every modifier combination still deletes.
    press(Qt::Key_Delete, Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("/d/three.xlsx"), QStringLiteral("/d/two.xlsx")}));
}

TEST_F(RemovalTest, OtherKeysRemoveNothing)
{
    fill();
    select(2);
    // The full stop has Qt's key value 46 and must not pass for Delete.
    for (int key : {int(Qt::Key_Backspace), int(Qt::Key_Period), int(Qt::Key_D), int(Qt::Key_Escape)})
        press(key);
    // A direct ListView1_KeyDown call with 8 must remove nothing either.
    commands.ListView1_KeyDown(8);
    EXPECT_EQ(list.count(), 4);
}

TEST_F(RemovalTest, NothingSelectedOrEmptyListChangesNothing)
{
    press(Qt::Key_Delete);
    doubleClick();
    commands.ListView1_DblClick();
    EXPECT_EQ(list.count(), 0);
    fill();
    // With entries present but no current item, neither Delete nor a double-click removes
    // anything.
    list.setCurrentItem(nullptr);
    press(Qt::Key_Delete);
    commands.ListView1_DblClick();
    EXPECT_EQ(list.count(), 4);
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(RemovalTest, DoubleClickRemovesTheSelectedEntryOnly)
{
    fill();
    // Row 4 is the second /d/two.xlsx; removing by position leaves the first copy at row 2.
    select(4);
    commands.ListView1_DblClick();
    // One of two equal entries removed, the other stays.
    EXPECT_EQ(
        entries(),
        (QStringList{QStringLiteral("/d/one.xlsx"), QStringLiteral("/d/two.xlsx"), QStringLiteral("/d/three.xlsx")}));
    // The widget is given a size before the double-click is sent to its viewport centre. The
    // selected first entry goes, leaving 2.
    list.resize(400, 300);
    select(1);
    doubleClick();
    EXPECT_EQ(list.count(), 2);
}

/*
 * Tests Form1 after start-up. Scope and digits clicks go to the settings store at once and come
 * back in a new form, and a store that refuses writes still leaves the shown choice in effect.
 * batchInputs reads the list and controls, and hovering sets the hand or default pointer unless it
 * is busy. Closing ends the program. Forms come from the FormTest fixture with cleared settings.
 */
#include "tests/app/AppTestSupport.h"

#include "app/ProgramEnd.h"
#include "filelist/FileList.h"
#include "splash/Splash.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace quill::apptest {
namespace {

const QString kXDigits = QStringLiteral("Round Selected Cells to x Significant Digit");

void moveMouseOver(QWidget* widget)
{
    // A move with no button held, at the widget's centre, sent straight to it.
    const QPoint at(widget->width() / 2, widget->height() / 2);
    QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

using FormBehaviour = FormTest;

TEST_F(FormBehaviour, ScopeClicksAreSavedAtOnceAndComeBackAfterARestart)
{
    auto form = loadedForm();
    // Option3, 4 and 5 are stored as "1", "2" and "3".
    form->Option4->click();
    EXPECT_EQ(storedSetting(QStringLiteral("Type")), QStringLiteral("2"));
    form->Option5->click();
    EXPECT_EQ(storedSetting(QStringLiteral("Type")), QStringLiteral("3"));
    form->Option3->click();
    EXPECT_EQ(storedSetting(QStringLiteral("Type")), QStringLiteral("1"));
    form->Option5->click();
    // Dropping the form and loading a new one shows the restored choice.
    form.reset();
    EXPECT_TRUE(loadedForm()->Option5->isChecked());
}

TEST_F(FormBehaviour, DigitsChoiceIsSavedAtOnceAsItsFullText)
{
    auto form = loadedForm();
    form->Combo1->setCurrentIndex(5);
    // The digits entry is stored as its full text, not its index.
    EXPECT_EQ(storedSetting(QStringLiteral("Combo")), kXDigits);
    emit form->Combo1->activated(0);
    form->Combo1->setCurrentIndex(0);
    EXPECT_EQ(storedSetting(QStringLiteral("Combo")), QStringLiteral("Round Selected Cells to 1 Significant Digit"));
    form.reset();
    EXPECT_EQ(loadedForm()->Combo1->currentIndex(), 0);
}

TEST_F(FormBehaviour, RefusedWritesLeaveTheShownChoiceInEffect)
{
    // Writes are refused, so nothing reaches the settings, yet the clicked option and entry 5
    // still decide the run's inputs.
    RefusingSettings refusing;
    auto form = makeForm(refusing);
    form->Form_Load();
    form->Option5->click();
    form->Combo1->setCurrentIndex(5);
    emit form->Combo1->activated(5);
    EXPECT_TRUE(form->Option5->isChecked());
    const BatchInputs inputs = form->batchInputs();
    EXPECT_EQ(inputs.scope(), ScopeMode::Block);
    EXPECT_TRUE(inputs.digits().askForX);
    EXPECT_TRUE(storedSetting(QStringLiteral("Type")).isNull());
}

TEST_F(FormBehaviour, RunReadsListDigitsAndScopeFromTheControls)
{
    auto form = loadedForm();
    form->ListView1->append(QStringLiteral("/data/a.xlsx"));
    form->ListView1->append(QStringLiteral("/data/b.xlsm"));
    form->Option4->click();
    form->Combo1->setCurrentIndex(1);
    const BatchInputs inputs = form->batchInputs();
    EXPECT_EQ(inputs.itemCount(), 2);
    // itemText counts from 1, so 2 is the second file; entry 1 means two fixed digits, and Option4
    // means the active sheet.
    EXPECT_EQ(inputs.itemText(2), QStringLiteral("/data/b.xlsm"));
    EXPECT_FALSE(inputs.digits().askForX);
    EXPECT_EQ(inputs.digits().fixed, 2);
    EXPECT_EQ(inputs.scope(), ScopeMode::ActiveSheet);
}

class PointerRule : public FormTest {
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        // The cursor file goes into the program folder before loading so Hand has a bitmap cursor;
        // the form is shown so hover and cursor apply.
        writeCursorFile(programPath(QStringLiteral("HAND-M.CUR")), 4, 1);
        form = loadedForm();
        form->show();
    }
    Qt::CursorShape shown() const { return form->cursor().shape(); }

    std::unique_ptr<Form1> form;
};

TEST_F(PointerRule, HandOverButtonsDefaultOverBackgroundFramesAndList)
{
    for (QPushButton* button :
         {form->PushButton1, form->PushButton2, form->PushButton3, form->PushButton5, form->PushButton7}) {
        // Each place starts in the other state, so passing shows hovering changed it.
        form->pointer().set(PointerState::Default);
        moveMouseOver(button);
        EXPECT_EQ(form->pointer().state(), PointerState::Hand) << button->objectName().toStdString();
        EXPECT_EQ(shown(), Qt::BitmapCursor);
    }
    // The background, both frames, the list and its header go back to the arrow.
    for (QWidget* place :
         std::initializer_list<QWidget*>{form.get(), form->Frame1, form->Frame2, form->ListView1->viewport(),
                                         form->ListView1->header()->viewport()}) {
        form->pointer().set(PointerState::Hand);
        moveMouseOver(place);
        EXPECT_EQ(form->pointer().state(), PointerState::Default) << place->objectName().toStdString();
        EXPECT_EQ(shown(), Qt::ArrowCursor);
    }
}

TEST_F(PointerRule, OptionsAndDropDownLeaveThePointerAlone)
{
    for (QWidget* place : std::initializer_list<QWidget*>{form->Option3, form->Option4, form->Option5, form->Combo1}) {
        // Options and the drop-down keep whatever state was set.
        form->pointer().set(PointerState::Hand);
        moveMouseOver(place);
        EXPECT_EQ(form->pointer().state(), PointerState::Hand) << place->objectName().toStdString();
    }
}

TEST_F(PointerRule, HoveringNeverHidesTheHourglass)
{
    form->pointer().set(PointerState::Busy);
    for (QWidget* place : std::initializer_list<QWidget*>{form->PushButton1, form->PushButton2, form.get(),
                                                          form->Frame1, form->Frame2, form->ListView1->viewport()}) {
        moveMouseOver(place);
        EXPECT_EQ(form->pointer().state(), PointerState::Busy) << place->objectName().toStdString();
        EXPECT_EQ(shown(), Qt::WaitCursor);
    }
    // Busy ends only by an explicit set; after that, hovering works again.
    form->pointer().set(PointerState::Default);
    moveMouseOver(form->PushButton1);
    EXPECT_EQ(form->pointer().state(), PointerState::Hand);
}

TEST_F(FormBehaviour, ClosingTheWindowEndsTheProgram)
{
    auto form = loadedForm();
    form->show();
    form->close();
    // Closing calls the end callback once, with status 0.
    EXPECT_EQ(endedWith, std::vector<int>{0});
}

// Opens the real window, closes it from a timer and runs a command that lets
// window events through, as the folder walk does; only the close can end it.
[[noreturn]] void closeDuringLongCommand(Dialogs& dialogs, SettingsStore& settings, host::SpreadsheetHost& host,
                                         const QString& programFolder)
{
    // endProgramAtOnce ends the process for real; the loop below never returns, so exit code 0 can
    // only come from the close.
    Form1 form(Form1Services{dialogs, settings, host, programFolder, [] { return 50; }, endProgramAtOnce});
    form.splash().setWait([](double) {});
    form.Form_Load();
    form.show();
    QTimer::singleShot(10, &form, [&form] { form.close(); });
    for (;;)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

TEST_F(FormBehaviour, ClosingEndsTheProgramEvenInsideACommandThatLetsEventsThrough)
{
    // EXPECT_EXIT runs this in a child process; the threadsafe style starts the test binary afresh
    // for it instead of forking a process that already has threads. The empty pattern accepts any
    // error output.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(closeDuringLongCommand(dialogs, settings, host, programFolder.path()), ::testing::ExitedWithCode(0),
                "");
}

} // namespace
} // namespace quill::apptest

/*
 * Checks Form1 as built, before loading: a fixed-size window with close and minimise buttons, and
 * each named control inside its container at the designed twips place with its caption. It also
 * checks the kinds and defaults of the controls, the Arial bold fonts, the white backgrounds with
 * no style sheet, and the Tab order that starts at the list. Designed positions go through
 * twipsRect, so the checks are in pixels.
 */
#include "tests/app/AppTestSupport.h"

#include "filelist/FileList.h"
#include "widgets/Twips.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>

namespace quill::apptest {
namespace {

// One designed control: its object name, its parent's object name, its caption, and its place in
// twips from the parent's corner.
struct ControlRow {
    const char* name;
    const char* container;
    const char* text;
    int left, top, width, height;
};

// The window's layout in twips, as designed.
const ControlRow kLayout[] = {
    {"ListView1", "Form1", "", 120, 120, 7800, 1575},
    {"PushButton1", "Form1", "Add Excel Files", 120, 1790, 3840, 400},
    {"PushButton5", "Form1", "Add All Excel Files In Folder", 4080, 1785, 3840, 405},
    {"PushButton7", "Form1", "Clear List", 120, 2300, 3840, 405},
    {"PushButton3", "Form1", "Load Sample/Example Files", 4080, 2300, 3840, 405},
    {"Frame1", "Form1", "Options", 120, 2775, 7800, 855},
    {"Combo1", "Frame1", "", 240, 330, 7370, 345},
    {"Frame2", "Form1", "Apply Changes To", 120, 3690, 7800, 720},
    {"Option3", "Frame2", "Entire workbook", 240, 300, 1860, 255},
    {"Option4", "Frame2", "Active sheet", 2160, 300, 1545, 255},
    {"Option5", "Frame2", "Block of specific cells", 3720, 300, 2175, 255},
    {"PushButton2", "Form1", "Start Applying Changes", 120, 4545, 7800, 405},
};

// Buttons, radio buttons included, give their text and group boxes their title; anything else
// gives an empty text, as the list and combo rows expect.
QString captionOf(QWidget* widget)
{
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->text();
    if (auto* frame = qobject_cast<QGroupBox*>(widget))
        return frame->title();
    return {};
}

bool isArialLike(const QFont& font)
{
    // Liberation Sans is accepted as a font with Arial's metrics on systems lacking Arial.
    return font.family() == QStringLiteral("Arial") || font.family() == QStringLiteral("Liberation Sans");
}

using Form1Layout = FormTest;

TEST_F(Form1Layout, EveryControlSitsAtItsTwipsPlaceWithItsCaption)
{
    auto form = makeForm();
    EXPECT_EQ(form->size(), QSize(536, 338));
    // Equal minimum and maximum sizes fix the window; with no maximise button it can't be enlarged
    // either.
    EXPECT_EQ(form->minimumSize(), form->maximumSize()) << "the window cannot be resized";
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(form->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    for (const ControlRow& row : kLayout) {
        SCOPED_TRACE(row.name);
        auto* widget = form->findChild<QWidget*>(QString::fromLatin1(row.name));
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->parentWidget()->objectName(), QString::fromLatin1(row.container));
        // geometry is relative to the parent, so the combo and options are measured from their
        // frame's corner.
        EXPECT_EQ(widget->geometry(), twipsRect(row.left, row.top, row.width, row.height));
        EXPECT_EQ(captionOf(widget), QString::fromLatin1(row.text));
    }
}

TEST_F(Form1Layout, ControlsAreTheirDesignedKinds)
{
    auto form = makeForm();
    EXPECT_FALSE(form->Combo1->isEditable());
    EXPECT_EQ(form->Combo1->count(), 0) << "entries come at start-up";
    // Entire workbook is checked before any setting is read.
    EXPECT_TRUE(form->Option3->isChecked());
    EXPECT_FALSE(form->Option4->isChecked());
    EXPECT_FALSE(form->Option5->isChecked());
    EXPECT_EQ(form->ListView1->toolTip(),
              QStringLiteral("Drag and drop files here. Double-click item to remove it. Move bar to right and out "
                             "of window to reveal full names."));
    // Buttons have no tooltips; only the list has one.
    for (QPushButton* button :
         {form->PushButton1, form->PushButton2, form->PushButton3, form->PushButton5, form->PushButton7})
        EXPECT_TRUE(button->toolTip().isEmpty());
}

TEST_F(Form1Layout, FontsAreArialBoldAndButtonsLarger)
{
    auto form = makeForm();
    for (QWidget* widget : std::initializer_list<QWidget*>{form.get(), form->ListView1, form->Frame1, form->Frame2,
                                                           form->Combo1, form->Option3, form->Option4, form->Option5}) {
        SCOPED_TRACE(widget->objectName().toStdString());
        EXPECT_TRUE(isArialLike(widget->font())) << widget->font().family().toStdString();
        // The form, list, frames, combo and options are 9 point bold; the buttons below are 11.25
        // point.
        EXPECT_DOUBLE_EQ(widget->font().pointSizeF(), 9.0);
        EXPECT_TRUE(widget->font().bold());
    }
    for (QPushButton* button :
         {form->PushButton1, form->PushButton2, form->PushButton3, form->PushButton5, form->PushButton7}) {
        SCOPED_TRACE(button->objectName().toStdString());
        EXPECT_TRUE(isArialLike(button->font()));
        EXPECT_DOUBLE_EQ(button->font().pointSizeF(), 11.25);
        EXPECT_TRUE(button->font().bold());
    }
}

TEST_F(Form1Layout, BackgroundsAreWhiteWithoutSkin)
{
    auto form = loadedForm();
    // With no skin file the form has no style sheet and white backgrounds.
    EXPECT_TRUE(form->styleSheet().isEmpty());
    for (QWidget* widget : std::initializer_list<QWidget*>{form.get(), form->Frame1, form->Frame2, form->Option3,
                                                           form->Option4, form->Option5})
        EXPECT_EQ(widget->palette().color(QPalette::Window), QColor(Qt::white)) << widget->objectName().toStdString();
    for (QPushButton* button :
         {form->PushButton1, form->PushButton2, form->PushButton3, form->PushButton5, form->PushButton7})
        EXPECT_EQ(button->palette().color(QPalette::Button), QColor(Qt::white));
}

// Presses Tab where the focus is and returns the widget that has it then.
QWidget* pressTab()
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    // A Tab key press moves focus to the next widget in the chain.
    QApplication::sendEvent(QApplication::focusWidget(), &press);
    return QApplication::focusWidget();
}

TEST_F(Form1Layout, TabWalksListSelectedOptionComboThenButtons)
{
    // Stored "2" checks Option4; in a group of exclusive radio buttons only the checked one takes
    // Tab focus, so Option3 and Option5 are skipped.
    storeSetting(QStringLiteral("Type"), QStringLiteral("2"));
    auto form = loadedForm();
    form->show();
    // The window must be active for focus to settle on the list.
    QApplication::setActiveWindow(form.get());
    ASSERT_EQ(QApplication::focusWidget(), form->ListView1);

    // After the option come the combo and the buttons 1, 5, 7, 2, 3, and the walk then wraps to
    // the list.
    const std::vector<QWidget*> expected = {form->Option4,     form->Combo1,      form->PushButton1, form->PushButton5,
                                            form->PushButton7, form->PushButton2, form->PushButton3, form->ListView1};
    for (QWidget* next : expected)
        EXPECT_EQ(pressTab(), next) << "expected " << next->objectName().toStdString() << ", got "
                                    << QApplication::focusWidget()->objectName().toStdString();
}

} // namespace
} // namespace quill::apptest

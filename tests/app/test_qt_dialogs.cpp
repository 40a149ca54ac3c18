/*
 * Drives the QtDialogs wrapper through real modal Qt boxes. Each test first queues an action with
 * whenShown and then calls a blocking QtDialogs method. The queued action runs from the modal
 * box's event loop, inspects the box and closes it, so the call returns and its result can be
 * checked.
 */
#include "app/QtDialogs.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace quill {
namespace {

// Runs the action on the modal box as soon as it shows.
template <typename Box>
void whenShown(std::function<void(Box&)> action)
{
    // A zero timer fires only once an event loop runs, and the blocking dialog call starts one, so
    // the lookup finds the box that call opened.
    QTimer::singleShot(0, [action] {
        auto* box = qobject_cast<Box*>(QApplication::activeModalWidget());
        // An ASSERT inside the lambda returns from the lambda only, not from the test.
        ASSERT_NE(box, nullptr);
        action(*box);
    });
}

TEST(QtDialogs, MessageBoxesShowTheApplicationTitleUnlessGivenOne)
{
    QtDialogs dialogs;
    QString title;
    QMessageBox::Icon icon = QMessageBox::Information;
    // Title and icon are copied out because the box is gone by the time the call returns.
    const auto look = [&](QMessageBox& box) {
        title = box.windowTitle();
        icon = box.icon();
        EXPECT_EQ(box.standardButtons(), QMessageBox::Ok);
        box.accept();
    };
    whenShown<QMessageBox>(look);
    // With no title or icon given, the box takes the application title and no icon.
    dialogs.message(QStringLiteral("No files added."));
    EXPECT_EQ(title, QStringLiteral("Quillmere"));
    EXPECT_EQ(icon, QMessageBox::NoIcon);

    whenShown<QMessageBox>(look);
    // MessageIcon::Exclamation maps to QMessageBox::Warning.
    dialogs.message(QStringLiteral("Step failed"), QStringLiteral("Application Error"), MessageIcon::Exclamation);
    EXPECT_EQ(title, QStringLiteral("Application Error"));
    EXPECT_EQ(icon, QMessageBox::Warning);
}

TEST(QtDialogs, YesIsTheDefaultAnswer)
{
    QtDialogs dialogs;
    whenShown<QMessageBox>([](QMessageBox& box) {
        EXPECT_EQ(box.windowTitle(), QStringLiteral("Quillmere"));
        ASSERT_NE(box.defaultButton(), nullptr);
        // Clicking the default button yields true, which shows that Yes is the default.
        box.defaultButton()->click();
    });
    EXPECT_TRUE(dialogs.askYesNo(QStringLiteral("Proceed?")));
    whenShown<QMessageBox>([](QMessageBox& box) { box.button(QMessageBox::No)->click(); });
    EXPECT_FALSE(dialogs.askYesNo(QStringLiteral("Proceed?")));
}

TEST(QtDialogs, InputBoxGivesTheTextOrNothingOnCancel)
{
    QtDialogs dialogs;
    whenShown<QInputDialog>([](QInputDialog& box) {
        EXPECT_EQ(box.textValue(), QStringLiteral("xl*"));
        box.setTextValue(QStringLiteral("xlsx"));
        box.accept();
    });
    // The second argument is the text the field starts with.
    EXPECT_EQ(dialogs.inputBox(QStringLiteral("Extension:"), QStringLiteral("xl*")), QStringLiteral("xlsx"));
    whenShown<QInputDialog>([](QInputDialog& box) { box.reject(); });
    // A rejected box gives an empty string.
    EXPECT_TRUE(dialogs.inputBox(QStringLiteral("Extension:"), QStringLiteral("xl*")).isEmpty());
}

} // namespace
} // namespace quill

/*
 * Three start-up helpers: applying an optional style-sheet skin from the program folder, drawing a
 * number from 1 to 100, and opening the home page when that draw gives 7.
 */
#include "app/StartupSteps.h"

#include "widgets/Background.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QTime>
#include <QWidget>

namespace quill {

bool ApplySkin(QWidget& window, const QString& programFolder)
{
    const QString path = QDir(programFolder).filePath(QStringLiteral("x/o.cjs"));
    const QFileInfo info(path);
    // Ordinary files only: a folder or a hidden file of that name is no skin.
    if (!info.isFile() || info.isHidden())
        return false;

    // The colour is read from the application palette before any sheet is set, then given to the
    // window and to each listed kind of child.
    const QColor buttonFace = QApplication::palette().color(QPalette::Button);
    setBackground(window, buttonFace);
    for (QWidget* child : window.findChildren<QWidget*>()) {
        if (qobject_cast<QRadioButton*>(child) || qobject_cast<QCheckBox*>(child) || qobject_cast<QGroupBox*>(child)
            || qobject_cast<QLabel*>(child))
            setBackground(*child, buttonFace);
    }

    QFile file(path);
    // An unreadable skin file still counts as found: the colours change and true is returned, and
    // only the sheet is left out.
    if (file.open(QIODevice::ReadOnly | QIODevice::Text))
        window.setStyleSheet(QString::fromUtf8(file.readAll()));
    return true;
}

int drawOneToHundred()
{
    // Seeded from the time of day, so each start draws afresh.
    QRandomGenerator generator(static_cast<quint32>(QTime::currentTime().msecsSinceStartOfDay()));
    // generateDouble lies in [0, 1), so the product truncates to 0..99 and the +1 gives 1..100; a
    // draw of 0.996 gives 99 + 1 = 100.
    return static_cast<int>(generator.generateDouble() * 100.0) + 1;
}

void OpenHomePageByChance(Dialogs& dialogs, const std::function<int()>& draw)
{
    // The draw is passed in, so a test can give a fixed number; any value but 7 does nothing.
    if (draw() == 7)
        dialogs.openUrl(kHomePage);
}

} // namespace quill

/*
 * Centres a window's frame on its own screen, with the primary screen as the fallback.
 */
#include "widgets/CenterOnScreen.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace quill {

void CenterOnScreen(QWidget& window)
{
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    // With no screen at all, the window stays where it is.
    if (screen == nullptr)
        return;
    const QRect whole = screen->geometry();
    const QSize outer = window.frameGeometry().size();
    // A frame 800 wide on a 1920-wide screen at x 0 gives x = 560.
    window.move(whole.x() + (whole.width() - outer.width()) / 2, whole.y() + (whole.height() - outer.height()) / 2);
}

} // namespace quill

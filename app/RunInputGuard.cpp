/*
 * Swallows input aimed at the main window or any of its child widgets for as long as the guard
 * exists. It does so through an application-wide event filter, installed at construction and
 * removed at destruction.
 */
#include "app/RunInputGuard.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace quill {

namespace {

bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

} // namespace

RunInputGuard::RunInputGuard(QWidget& mainWindow)
    : m_main(mainWindow)
{
    QCoreApplication::instance()->installEventFilter(this);
}

RunInputGuard::~RunInputGuard() { QCoreApplication::instance()->removeEventFilter(this); }

bool RunInputGuard::eventFilter(QObject* watched, QEvent* event)
{
    // window() climbs to the top-level widget, so any child of the main window is blocked. The
    // progress window and the dialogs are top-level windows of their own and are not blocked.
    if (isInput(event->type()) && watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == &m_main)
        return true;
    return QObject::eventFilter(watched, event);
}

} // namespace quill

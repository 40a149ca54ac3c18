#include "app/QtWindowPointer.h"

#include <QGuiApplication>
#include <QWidget>

namespace quill {

QtWindowPointer::QtWindowPointer(QWidget& window)
    : m_window(window)
{
}

PointerState QtWindowPointer::state() const { return m_state; }

void QtWindowPointer::set(PointerState state)
{
    m_state = state;
    switch (state) {
    case PointerState::Default:
        m_window.unsetCursor();
        break;
    case PointerState::Hand:
        m_window.setCursor(m_hand);
        break;
    case PointerState::Busy:
        m_window.setCursor(Qt::WaitCursor);
        // A long command may not let events through, so push the hourglass out now.
        QGuiApplication::sync();
        break;
    }
}

void QtWindowPointer::setHandCursor(const QCursor& cursor)
{
    m_hand = cursor;
    if (m_state == PointerState::Hand)
        m_window.setCursor(m_hand);
}

} // namespace quill

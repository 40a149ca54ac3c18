#pragma once

#include "appcore/WindowPointer.h"

#include <QCursor>

class QWidget;

namespace quill {

// The window-wide pointer of a real window: the window's own cursor, which its
// children show unless they have one of their own.
class QtWindowPointer final : public WindowPointer {
public:
    explicit QtWindowPointer(QWidget& window);

    PointerState state() const override;
    void set(PointerState state) override;

    // What the hand state shows; the arrow until start-up reads the hand cursor.
    void setHandCursor(const QCursor& cursor);
    const QCursor& handCursor() const { return m_hand; }

private:
    QWidget& m_window;
    PointerState m_state = PointerState::Default;
    QCursor m_hand{Qt::ArrowCursor};
};

} // namespace quill

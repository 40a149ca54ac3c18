#pragma once

#include <QElapsedTimer>

namespace quill {

// Lets pending window events run during long work on the user-interface thread.
// Asked at every step, it dispatches only every few milliseconds: dispatching at
// each of 100,000 entries would cost more than the work itself, while this keeps
// the window live. The first call always dispatches.
class EventYield {
public:
    void operator()();

private:
    static constexpr qint64 kIntervalMs = 15;
    QElapsedTimer m_sinceLast;
};

} // namespace quill

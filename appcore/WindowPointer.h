#pragma once

namespace quill {

enum class PointerState { Default, Hand, Busy };

// The main window's window-wide mouse pointer. Long commands set it to busy;
// the hover rule of the window leaves it alone while it is busy.
class WindowPointer {
public:
    virtual ~WindowPointer() = default;
    virtual PointerState state() const = 0;
    virtual void set(PointerState state) = 0;
};

// A pointer with no window behind it, for the command line and for tests.
class PlainWindowPointer final : public WindowPointer {
public:
    PointerState state() const override { return m_state; }
    void set(PointerState state) override { m_state = state; }

private:
    PointerState m_state = PointerState::Default;
};

} // namespace quill

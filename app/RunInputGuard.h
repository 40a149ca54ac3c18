#pragma once

#include <QObject>

class QWidget;

namespace quill {

// While a run goes, the main window takes no input: the run lets window events through,
// and a click on another command (or on Start again) must not start one in the middle of
// it. The main window's close still reaches it, and other windows (the progress window,
// the dialogs) work as usual. Installed for its lifetime.
class RunInputGuard : public QObject {
    Q_OBJECT
public:
    explicit RunInputGuard(QWidget& mainWindow);
    ~RunInputGuard() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& m_main;
};

} // namespace quill

#pragma once

#include "app/RunInputGuard.h"
#include "appcore/EventYield.h"
#include "rounding/RunObserver.h"

#include <QElapsedTimer>

#include <memory>

class QWidget;

namespace quill {

class ProgressWindow;

// The window's side of a batch run: the progress window once the run has lasted
// `showAfterMs`, window events let through between files and in the walks' steps, the
// main window's commands held off, and Stop.
class RunProgress final : public RunObserver {
public:
    explicit RunProgress(QWidget& mainWindow, int showAfterMs = kShowAfterMs);
    ~RunProgress() override;

    void fileStarted(int position, int count, const std::string& path) override;
    void walked(const WalkProgress& progress) override;
    void fileFinished(int position, int count) override;
    bool stopRequested() const override;
    void runFinished() override;

    // Made at the first file, shown when the run is due to show it.
    ProgressWindow* window() const { return m_window.get(); }

    static constexpr int kShowAfterMs = 500;

private:
    // `fileShare`: how much of the current file is done, from 0 to 1.
    void advance(double fileShare);

    QWidget& m_main;
    int m_showAfterMs;
    RunInputGuard m_guard;
    std::unique_ptr<ProgressWindow> m_window;
    QElapsedTimer m_clock;
    EventYield m_yield;
    int m_position = 0;
    int m_count = 0;
};

} // namespace quill

#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace quill {

// The small window that shows a long run at work: "Rounding file I of N", the file's
// name, a bar over the whole run, and Stop. A tool window of the main window, not
// modal, so that the main window's close still ends the program. Its close button
// acts as Stop.
class ProgressWindow : public QWidget {
    Q_OBJECT
public:
    explicit ProgressWindow(QWidget* mainWindow);

    void showFile(int position, int count, const QString& path);
    // The share of the whole run done, from 0 to 1.
    void setDone(double share);

    // Stop ends the run once the current file is saved; the window says so meanwhile.
    void requestStop();
    bool stopRequested() const { return m_stopRequested; }

    QLabel* countLabel() const { return m_count; }
    QLabel* nameLabel() const { return m_name; }
    QProgressBar* bar() const { return m_bar; }
    QPushButton* stopButton() const { return m_stop; }

    static constexpr int kBarSteps = 1000;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* m_count = nullptr;
    QLabel* m_name = nullptr;
    QProgressBar* m_bar = nullptr;
    QPushButton* m_stop = nullptr;
    bool m_stopRequested = false;
};

} // namespace quill

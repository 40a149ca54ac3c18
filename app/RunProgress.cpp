#include "app/RunProgress.h"

#include "app/ProgressWindow.h"

#include <QCoreApplication>
#include <QWidget>

namespace quill {

namespace {

// A file's share of the bar: opening it, walking its cells, saving it. Only the walk
// reports how far it is; the steps around it move the bar as they end.
constexpr double kOpenedShare = 0.1;
constexpr double kWalkShare = 0.6;

} // namespace

RunProgress::RunProgress(QWidget& mainWindow, int showAfterMs)
    : m_main(mainWindow)
    , m_showAfterMs(showAfterMs)
    , m_guard(mainWindow)
{
}

RunProgress::~RunProgress() = default;

void RunProgress::fileStarted(int position, int count, const std::string& path)
{
    if (!m_window) {
        m_window = std::make_unique<ProgressWindow>(&m_main);
        m_clock.start();
    }
    m_position = position;
    m_count = count;
    m_window->showFile(position, count, QString::fromStdString(path));
    advance(0);
    // At every file, not only every few milliseconds: a Stop must be seen before the next file.
    QCoreApplication::processEvents();
}

void RunProgress::walked(const WalkProgress& progress)
{
    advance(kOpenedShare + kWalkShare * progress.fraction());
    m_yield();
}

void RunProgress::fileFinished(int, int)
{
    advance(1);
    QCoreApplication::processEvents();
}

bool RunProgress::stopRequested() const { return m_window && m_window->stopRequested(); }

void RunProgress::runFinished()
{
    if (m_window)
        m_window->hide();
}

void RunProgress::advance(double fileShare)
{
    if (m_count > 0)
        m_window->setDone((m_position - 1 + fileShare) / m_count);
    if (!m_window->isVisible() && m_clock.elapsed() >= m_showAfterMs) {
        // Over the main window's centre, where the eye already is.
        m_window->adjustSize();
        const QRect main = m_main.frameGeometry();
        m_window->move(main.center() - QPoint(m_window->width() / 2, m_window->height() / 2));
        m_window->show();
    }
}

} // namespace quill

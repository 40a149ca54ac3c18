/*
 * Builds the run's progress window, a fixed-width stack of a count label, a name label, a bar of
 * kBarSteps steps and a Stop button. The run feeds showFile and setDone. requestStop only sets a
 * flag and disables the button, and the run polls that flag through stopRequested. Closing the
 * window is turned into the same request.
 */
#include "app/ProgressWindow.h"

#include "appcore/Dialogs.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quill {

namespace {

constexpr int kWidth = 380;

} // namespace

ProgressWindow::ProgressWindow(QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("ProgressWindow"));
    setWindowTitle(kApplicationTitle);
    setFixedWidth(kWidth);

    auto* layout = new QVBoxLayout(this);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("fileCount"));
    layout->addWidget(m_count);
    m_name = new QLabel(this);
    m_name->setObjectName(QStringLiteral("fileName"));
    layout->addWidget(m_name);
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, kBarSteps);
    m_bar->setTextVisible(false);
    layout->addWidget(m_bar);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_stop = new QPushButton(QStringLiteral("Stop"), this);
    m_stop->setObjectName(QStringLiteral("stop"));
    buttons->addWidget(m_stop);
    layout->addLayout(buttons);
    connect(m_stop, &QPushButton::clicked, this, &ProgressWindow::requestStop);
    // The height is fixed to what the layout asks for once every widget is in, so the window
    // neither grows nor shrinks.
    setFixedHeight(sizeHint().height());
}

void ProgressWindow::showFile(int position, int count, const QString& path)
{
    m_count->setText(QStringLiteral("Rounding file %1 of %2").arg(position).arg(count));
    // The name alone; a long one loses its middle rather than its extension.
    const QString name = QFileInfo(path).fileName();
    // The room is the fixed width less the layout's left and right margins: with 9-pixel margins a
    // name gets 362 pixels before its middle turns into an ellipsis.
    const int room = kWidth - layout()->contentsMargins().left() - layout()->contentsMargins().right();
    m_name->setText(m_name->fontMetrics().elidedText(name, Qt::ElideMiddle, room));
    m_name->setToolTip(path);
}

void ProgressWindow::setDone(double share)
{
    // Clamps the share and scales it to bar steps: 0.4355 of the run gives lround(435.5) = 436.
    const int value = static_cast<int>(std::lround(std::clamp(share, 0.0, 1.0) * kBarSteps));
    // The bar never runs back, also where a file's own share is only estimated.
    m_bar->setValue(std::max(value, m_bar->value()));
}

void ProgressWindow::requestStop()
{
    // Any click or close after the first one changes nothing.
    if (m_stopRequested)
        return;
    m_stopRequested = true;
    m_stop->setEnabled(false);
    m_stop->setText(QStringLiteral("Stopping…"));
}

void ProgressWindow::closeEvent(QCloseEvent* event)
{
    // The run closes the window when it ends; until then closing it means Stop.
    event->ignore();
    requestStop();
}

} // namespace quill

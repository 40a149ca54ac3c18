#pragma once

#include <QColor>

class QWidget;

namespace quill {

// Fills the widget's background with the colour (its palette's window colour).
void setBackground(QWidget& widget, const QColor& colour);

} // namespace quill

/*
 * Colours a widget's background through a copy of its palette.
 */
#include "widgets/Background.h"

#include <QPalette>
#include <QWidget>

namespace quill {

void setBackground(QWidget& widget, const QColor& colour)
{
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, colour);
    widget.setPalette(palette);
    // Auto-fill makes Qt paint that colour.
    widget.setAutoFillBackground(true);
}

} // namespace quill

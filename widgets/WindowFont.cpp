/*
 * Builds a bold font at a fractional point size in a family that has a fallback.
 */
#include "widgets/WindowFont.h"

#include <QFontDatabase>

namespace quill {

QFont arialBold(double pointSize)
{
    // The family is chosen on the first call only; fonts installed later do not change it.
    static const QString family = QFontDatabase::hasFamily(QStringLiteral("Arial")) ? QStringLiteral("Arial")
                                                                                    : QStringLiteral("Liberation Sans");
    QFont font(family);
    font.setPointSizeF(pointSize);
    font.setBold(true);
    return font;
}

} // namespace quill

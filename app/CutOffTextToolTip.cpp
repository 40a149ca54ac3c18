/*
 * Item delegate that answers tooltip requests by measuring a cell's text against the room the
 * style gives it: text that fits suppresses any tooltip, and text that overflows is shown whole in
 * a tooltip over the cell.
 */
#include "app/CutOffTextToolTip.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QStyle>
#include <QToolTip>

namespace quill {

bool CutOffTextToolTip::isCutOff(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem item(option);
    // initStyleOption fills in the index's text and font, which the caller's option does not
    // carry.
    initStyleOption(&item, index);
    if (item.text.isEmpty())
        return false;
    const QStyle* style = item.widget ? item.widget->style() : QApplication::style();
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &item, item.widget);
    // The style keeps a margin on each side of the text within that rectangle.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, item.widget) + 1;
    // For example, a text rectangle 80 pixels wide with a 3-pixel margin leaves 74 pixels, so a
    // 75-pixel text counts as cut off.
    return item.fontMetrics.horizontalAdvance(item.text) > textRect.width() - 2 * margin;
}

bool CutOffTextToolTip::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                  const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    if (!isCutOff(option, index)) {
        // Returning true after hiding stops a tooltip left from another cell, and the default
        // tooltip handling is not reached.
        QToolTip::hideText();
        return true;
    }
    QToolTip::showText(event->globalPos(), index.data(Qt::DisplayRole).toString(), view->viewport(), option.rect);
    return true;
}

} // namespace quill

#pragma once

#include <QStyledItemDelegate>

namespace quill {

// Shows a cell's whole text in a tooltip when its column is too narrow for it, so that a
// number cut off in a narrow column can still be read in full.
class CutOffTextToolTip : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Whether the text of `index` does not fit where `option` draws it.
    bool isCutOff(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};

} // namespace quill

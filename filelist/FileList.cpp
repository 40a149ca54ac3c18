#include "filelist/FileList.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>

namespace quill {

FileList::FileList(QWidget* parent)
    : QTreeWidget(parent)
{
    setColumnCount(1);
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    setMouseTracking(true);
    // Every row is one line of text; uniform heights keep appending 100,000 entries quick.
    setUniformRowHeights(true);
}

void FileList::append(const QString& path)
{
    auto* item = new QTreeWidgetItem(this);
    item->setText(0, path);
}

void FileList::removeSelected()
{
    QTreeWidgetItem* item = currentItem();
    if (item == nullptr || !item->isSelected())
        return;
    delete takeTopLevelItem(indexOfTopLevelItem(item));
}

void FileList::clearEntries() { clear(); }

int FileList::count() const { return topLevelItemCount(); }

QString FileList::entryAt(int position) const
{
    const QTreeWidgetItem* item = topLevelItem(position - 1);
    return item ? item->text(0) : QString();
}

void FileList::keyPressEvent(QKeyEvent* event)
{
    if (onKeyDown)
        onKeyDown(keyCode(event->key()));
    QTreeWidget::keyPressEvent(event);
}

// The desktop key codes the handlers know: Delete is 46. Qt gives the full stop
// the value 46, so it is passed on as the desktop's own code for it instead.
int FileList::keyCode(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Delete:
        return 46;
    case Qt::Key_Period:
        return 190;
    default:
        return qtKey;
    }
}

void FileList::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTreeWidget::mouseDoubleClickEvent(event);
    if (onDoubleClick)
        onDoubleClick();
}

void FileList::mouseMoveEvent(QMouseEvent* event)
{
    if (onMouseMove)
        onMouseMove();
    QTreeWidget::mouseMoveEvent(event);
}

void FileList::dragEnterEvent(QDragEnterEvent* event)
{
    if (onDragOver && !onDragOver(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void FileList::dragMoveEvent(QDragMoveEvent* event)
{
    if (onDragOver && !onDragOver(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void FileList::dropEvent(QDropEvent* event)
{
    if (onDrop)
        onDrop(event->mimeData());
    event->acceptProposedAction();
}

} // namespace quill

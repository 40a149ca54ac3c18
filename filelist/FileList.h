#pragma once

#include <QString>
#include <QTreeWidget>

#include <functional>

namespace quill {

// ListView1: the list of workbooks for the next run, one column "Excel File(s)".
// Entries are texts, kept exactly as added, in the order added; duplicates stay.
// Positions count from 1.
class FileList : public QTreeWidget {
    Q_OBJECT
public:
    explicit FileList(QWidget* parent = nullptr);

    // Virtual so that tests can make an operation fail.
    virtual void append(const QString& path);
    // Removes the selected entry; with none selected nothing happens.
    virtual void removeSelected();
    virtual void clearEntries();
    int count() const;
    QString entryAt(int position) const;

    // The window's handlers for the list's own events (set by the window).
    std::function<void(int keyCode)> onKeyDown;
    std::function<void()> onDoubleClick;
    std::function<void()> onMouseMove;
    // Drag over: return false to show that no drop is possible.
    std::function<bool(const QMimeData*)> onDragOver;
    std::function<void(const QMimeData*)> onDrop;

    // The key code handed to onKeyDown for a Qt key: 46 for Delete.
    static int keyCode(int qtKey);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

} // namespace quill

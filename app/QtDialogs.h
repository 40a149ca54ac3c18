/*
 * Declares the Qt-backed Dialogs. The parent window can also be set after construction through
 * setParentWindow, for a main window made after the dialogs.
 */
#pragma once

#include "appcore/Dialogs.h"

#include <QPointer>
#include <QWidget>

namespace quill {

// The program's prompts as Qt's standard dialogs, modal to the main window.
class QtDialogs final : public Dialogs {
public:
    explicit QtDialogs(QWidget* parentWindow = nullptr);
    void setParentWindow(QWidget* parentWindow);

    void message(const QString& text, const QString& title = {}, MessageIcon icon = MessageIcon::None) override;
    bool askYesNo(const QString& text) override;
    QString inputBox(const QString& prompt, const QString& defaultAnswer = {}) override;
    QStringList openFileNames(const QString& title, const QString& filter) override;
    QString browseForFolder(const QString& prompt) override;
    void openUrl(const QUrl& url) override;

private:
    // A QPointer turns null when the window it watches is destroyed, so later dialogs open without
    // a parent rather than over a deleted one.
    QPointer<QWidget> m_parent;
};

} // namespace quill

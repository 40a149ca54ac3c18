#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace quill {

enum class MessageIcon { None, Exclamation };

// Every modal prompt of the program goes through this interface, so that tests
// script the answers. A title left empty shows the application title "Quillmere".
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // A message box with the OK button only.
    virtual void message(const QString& text, const QString& title = {}, MessageIcon icon = MessageIcon::None) = 0;
    // A message box with Yes (the default button) and No; true for Yes.
    virtual bool askYesNo(const QString& text) = 0;
    // A one-line input box; Cancel gives the empty text, as it does on the desktop.
    virtual QString inputBox(const QString& prompt, const QString& defaultAnswer = {}) = 0;
    // The file-open dialog with multiple selection: full paths in the dialog's order, empty on Cancel.
    virtual QStringList openFileNames(const QString& title, const QString& filter) = 0;
    // The folder browser: a folder path, or the empty text on Cancel.
    virtual QString browseForFolder(const QString& prompt) = 0;
    // Hands a web address or a local folder to the desktop (browser, file manager).
    virtual void openUrl(const QUrl& url) = 0;
};

inline const QString kApplicationTitle = QStringLiteral("Quillmere");

} // namespace quill

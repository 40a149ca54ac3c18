/*
 * Implements the Dialogs prompts with Qt's message boxes, input dialog and file dialogs, each run
 * modally over the window held in m_parent. The URL opener hands off to the desktop.
 */
#include "app/QtDialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace quill {

QtDialogs::QtDialogs(QWidget* parentWindow)
    : m_parent(parentWindow)
{
}

void QtDialogs::setParentWindow(QWidget* parentWindow) { m_parent = parentWindow; }

void QtDialogs::message(const QString& text, const QString& title, MessageIcon icon)
{
    // Only the Exclamation icon shows a warning sign; any other value shows none. An empty title
    // falls back to the application title.
    QMessageBox box(icon == MessageIcon::Exclamation ? QMessageBox::Warning : QMessageBox::NoIcon,
                    title.isEmpty() ? kApplicationTitle : title, text, QMessageBox::Ok, m_parent);
    box.exec();
}

bool QtDialogs::askYesNo(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, kApplicationTitle, text, QMessageBox::Yes | QMessageBox::No, m_parent);
    // Yes is the default button, so Enter answers yes.
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

QString QtDialogs::inputBox(const QString& prompt, const QString& defaultAnswer)
{
    bool accepted = false;
    const QString answer
        = QInputDialog::getText(m_parent, kApplicationTitle, prompt, QLineEdit::Normal, defaultAnswer, &accepted);
    // A cancelled dialog returns a null string, which a caller testing isEmpty cannot tell from an
    // accepted empty answer.
    return accepted ? answer : QString();
}

QStringList QtDialogs::openFileNames(const QString& title, const QString& filter)
{
    // Opens in the dialog's default folder and returns an empty list when cancelled.
    return QFileDialog::getOpenFileNames(m_parent, title, QString(), filter);
}

QString QtDialogs::browseForFolder(const QString& prompt)
{
    // Returns an empty string when cancelled.
    return QFileDialog::getExistingDirectory(m_parent, prompt);
}

void QtDialogs::openUrl(const QUrl& url)
{
    // The desktop opens it on its own; its outcome is not waited for.
    QDesktopServices::openUrl(url);
}

} // namespace quill

#pragma once

#include "processing/Dialogs.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <deque>
#include <optional>

namespace quill::test {

// Dialogs with scripted answers; records what was asked and shown. An unscripted
// prompt fails the test and answers as Cancel would.
class FakeDialogs : public Dialogs {
public:
    struct Message {
        QString text;
        QString title;
        MessageIcon icon;
    };
    struct Asked {
        QString kind;
        QString text;
        QString extra; // default answer or filter
    };

    std::deque<QString> inputAnswers;
    std::deque<QString> folderAnswers;
    std::deque<QStringList> openAnswers;
    std::deque<bool> yesNoAnswers;
    // When set, the next open dialog throws with this message.
    std::optional<QString> openFailure;

    QList<Message> messages;
    QList<Asked> asked;
    QList<QUrl> openedUrls;

    void message(const QString& text, const QString& title, MessageIcon icon) override;
    bool askYesNo(const QString& text) override;
    QString inputBox(const QString& prompt, const QString& defaultAnswer) override;
    QStringList openFileNames(const QString& title, const QString& filter) override;
    QString browseForFolder(const QString& prompt) override;
    void openUrl(const QUrl& url) override;
};

} // namespace quill::test

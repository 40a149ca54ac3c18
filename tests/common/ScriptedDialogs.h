#pragma once

// The one scripted stand-in for the program's prompts, shared by every test folder.

#include "appcore/Dialogs.h"
#include "appcore/ErrorReport.h"

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace quill::test {

// Answers from scripted queues and records everything shown and asked. An
// unscripted prompt fails the test and answers as Cancel (or No) would.
class ScriptedDialogs final : public Dialogs {
public:
    struct Message {
        QString text;
        QString title;
        MessageIcon icon;
    };
    enum class Kind { Question, Input, Open, Folder };
    struct Asked {
        Kind kind;
        QString text; // question, prompt or dialog title
        QString extra; // the input box's default answer, or the open dialog's filter
    };

    std::deque<bool> yesNoAnswers;
    std::deque<QString> inputAnswers;
    std::deque<QStringList> openAnswers;
    std::deque<QString> folderAnswers;
    // When set, the next open dialog throws with this message.
    std::optional<QString> openFailure;
    // Runs inside message(), while the caller waits.
    std::function<void()> onMessage;

    QList<Message> messages;
    QList<Asked> asked; // every prompt in the order asked
    QList<QUrl> openedUrls;

    void message(const QString& text, const QString& title, MessageIcon icon) override
    {
        messages.append({text, title, icon});
        if (onMessage)
            onMessage();
    }
    bool askYesNo(const QString& text) override
    {
        asked.append({Kind::Question, text, {}});
        return takeFront(yesNoAnswers, "question", text, false);
    }
    QString inputBox(const QString& prompt, const QString& defaultAnswer) override
    {
        asked.append({Kind::Input, prompt, defaultAnswer});
        return takeFront(inputAnswers, "input box", prompt, QString());
    }
    QStringList openFileNames(const QString& title, const QString& filter) override
    {
        asked.append({Kind::Open, title, filter});
        if (openFailure) {
            const QString failure = *openFailure;
            openFailure.reset();
            throw std::runtime_error(failure.toStdString());
        }
        return takeFront(openAnswers, "open dialog", title, QStringList());
    }
    QString browseForFolder(const QString& prompt) override
    {
        asked.append({Kind::Folder, prompt, {}});
        return takeFront(folderAnswers, "folder browser", prompt, QString());
    }
    void openUrl(const QUrl& url) override { openedUrls.append(url); }

    // The texts of the messages shown, in order.
    QStringList texts() const
    {
        QStringList all;
        for (const Message& shown : messages)
            all << shown.text;
        return all;
    }
    // The questions, or the input-box prompts, in order.
    QStringList questions() const { return textsOf(Kind::Question); }
    QStringList inputPrompts() const { return textsOf(Kind::Input); }
    // The step numbers of the error reports shown, in order.
    std::vector<int> reportedLines() const
    {
        static const QRegularExpression line(QStringLiteral("at line (\\d+)\r\r"));
        std::vector<int> lines;
        for (const Message& shown : messages)
            if (shown.title == ErrorReport::kTitle)
                lines.push_back(line.match(shown.text).captured(1).toInt());
        return lines;
    }

private:
    template <typename T>
    static T takeFront(std::deque<T>& answers, const char* what, const QString& text, T cancelled)
    {
        if (answers.empty()) {
            ADD_FAILURE() << "unscripted " << what << ": " << text.toStdString();
            return cancelled;
        }
        T answer = std::move(answers.front());
        answers.pop_front();
        return answer;
    }
    QStringList textsOf(Kind kind) const
    {
        QStringList found;
        for (const Asked& prompt : asked)
            if (prompt.kind == kind)
                found << prompt.text;
        return found;
    }
};

} // namespace quill::test

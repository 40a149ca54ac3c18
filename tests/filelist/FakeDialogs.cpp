/*
 * Implements the scripted dialogs. Each prompting method first appends its kind, text and default
 * or filter to `asked`, then takes the oldest answer from its own queue through takeFront.
 * Messages and opened URLs are only recorded. openFileNames checks openFailure before its queue,
 * so a throw uses up no scripted answer.
 */
#include "FakeDialogs.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quill::test {

namespace {

// Answers are used in order: yesNoAnswers {false, true} answers the first question No and the
// second Yes, and a third question fails the test and gets false.
template <typename T>
T takeFront(std::deque<T>& answers, const char* what, T cancelled)
{
    if (answers.empty()) {
        // A non-fatal failure, so the test keeps running and the code under test receives the
        // cancelled value.
        ADD_FAILURE() << "unscripted " << what;
        return cancelled;
    }
    T answer = answers.front();
    answers.pop_front();
    return answer;
}

} // namespace

void FakeDialogs::message(const QString& text, const QString& title, MessageIcon icon)
{
    messages.append({text, title, icon});
}

bool FakeDialogs::askYesNo(const QString& text)
{
    asked.append({QStringLiteral("yesno"), text, {}});
    return takeFront(yesNoAnswers, "question", false);
}

QString FakeDialogs::inputBox(const QString& prompt, const QString& defaultAnswer)
{
    asked.append({QStringLiteral("input"), prompt, defaultAnswer});
    return takeFront(inputAnswers, "input box", QString());
}

QStringList FakeDialogs::openFileNames(const QString& title, const QString& filter)
{
    asked.append({QStringLiteral("open"), title, filter});
    if (openFailure) {
        const QString failure = *openFailure;
        // Reset before the throw, so only the next open dialog fails and later calls read the
        // queue again.
        openFailure.reset();
        throw std::runtime_error(failure.toStdString());
    }
    return takeFront(openAnswers, "open dialog", QStringList());
}

QString FakeDialogs::browseForFolder(const QString& prompt)
{
    asked.append({QStringLiteral("folder"), prompt, {}});
    return takeFront(folderAnswers, "folder browser", QString());
}

void FakeDialogs::openUrl(const QUrl& url)
{
    openedUrls.append(url);
}

} // namespace quill::test

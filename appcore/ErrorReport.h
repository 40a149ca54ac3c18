#pragma once

#include "appcore/Dialogs.h"

#include <QString>

#include <exception>
#include <utility>

namespace quill {

// The failure path shared by the five command handlers of the main window.
// A handler numbers its steps 100, 102, ... and runs each through step(): a step
// that throws shows the "Application Error" box naming the failure, the handler
// and the step, and the handler then goes on with its next step.
//
// A failing condition enters its first branch, so a condition step is written as
//     bool take = true;
//     report.step(102, [&] { take = list.count() == 0; });
//     if (take) { ... }
class ErrorReport {
public:
    ErrorReport(Dialogs& dialogs, const QString& handlerName);

    // Runs one numbered step; returns false when it failed (the report has been shown).
    template <typename Body>
    bool step(int line, Body&& body)
    {
        try {
            std::forward<Body>(body)();
            return true;
        } catch (const std::exception& failure) {
            show(QString::fromUtf8(failure.what()), line);
        } catch (...) {
            show(QStringLiteral("Unknown error"), line);
        }
        return false;
    }

    // "in Quillmere11/7/2013.Form1.<handler> "
    const QString& procedureText() const { return m_procedure; }

    // The text of the report for a failure at a line.
    static QString compose(const QString& description, const QString& procedureText, int line);

    static const QString kTitle;
    static const QString kSupportAddress;

private:
    void show(const QString& description, int line);

    Dialogs& m_dialogs;
    QString m_procedure;
};

} // namespace quill

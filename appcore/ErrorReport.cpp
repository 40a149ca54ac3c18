/*
 * Builds and shows the message box for a failed handler step. The constructor fixes the procedure
 * text naming the handler, compose joins the parts of the report, and show displays it with an
 * exclamation icon.
 */
#include "appcore/ErrorReport.h"

namespace quill {

const QString ErrorReport::kTitle = QStringLiteral("Application Error");
const QString ErrorReport::kSupportAddress = QStringLiteral("support@quillmere.example.com");

ErrorReport::ErrorReport(Dialogs& dialogs, const QString& handlerName)
    : m_dialogs(dialogs)
    , m_procedure(QStringLiteral("in Quillmere11/7/2013.Form1.") + handlerName + QLatin1Char(' '))
{
}

QString ErrorReport::compose(const QString& description, const QString& procedureText, int line)
{
    return description + QStringLiteral("\r\n") + procedureText + QStringLiteral("at line ") + QString::number(line)
        + QStringLiteral("\r\r") + QStringLiteral("Please email screenshot of this message to ") + kSupportAddress;
}

void ErrorReport::show(const QString& description, int line)
{
    // A report that cannot be shown must not stop the command either.
    try {
        m_dialogs.message(compose(description, m_procedure, line), kTitle, MessageIcon::Exclamation);
    } catch (...) {
    }
}

} // namespace quill

/*
 * Runs the "Undo Last Run" command from start to end. It finds the newest run to undo in the store
 * and asks for confirmation, naming how many workbooks that run changed and when it started. It
 * then restores them under the busy pointer and reports either full success or each file not
 * restored. An error thrown while looking up or undoing is shown as a warning and ends the
 * command.
 */
#include "app/UndoLastRun.h"

#include "undo/RunRestore.h"

#include <QStringList>

#include <optional>

namespace quill {

namespace {

QString workbooks(std::size_t count)
{
    // Only a count of exactly 1 is singular, so zero reads "0 workbooks".
    return count == 1 ? QStringLiteral("1 workbook") : QStringLiteral("%1 workbooks").arg(count);
}

} // namespace

UndoLastRun::UndoLastRun(const undo::RunStore& runs, Dialogs& dialogs, WindowPointer& pointer)
    : m_runs(runs)
    , m_dialogs(dialogs)
    , m_pointer(pointer)
{
}

void UndoLastRun::run()
{
    std::optional<undo::RunRecord> last;
    try {
        last = undo::LastRunToUndo(m_runs);
    } catch (const std::exception& error) {
        m_dialogs.message(QString::fromStdString(error.what()), {}, MessageIcon::Exclamation);
        return;
    }
    if (!last) {
        m_dialogs.message(QStringLiteral("Nothing to undo."));
        return;
    }
    // The count is taken before undoing, so the report can set the restored number against the
    // changed one.
    const std::size_t count = last->changed().size();
    if (!m_dialogs.askYesNo(QStringLiteral("Restore the %1 changed by the run of %2?")
                                .arg(workbooks(count), QString::fromStdString(last->startedText()))))
        return;

    m_pointer.set(PointerState::Busy);
    undo::UndoResult result;
    try {
        result = undo::UndoRun(m_runs, last->id);
    } catch (const std::exception& error) {
        // The pointer is reset before the message box, so the warning does not appear under the
        // hourglass.
        m_pointer.set(PointerState::Default);
        m_dialogs.message(QString::fromStdString(error.what()), {}, MessageIcon::Exclamation);
        return;
    }
    m_pointer.set(PointerState::Default);
    const std::vector<std::string> errors = result.errors();
    if (errors.empty()) {
        m_dialogs.message(QStringLiteral("Restored %1.").arg(workbooks(result.restoredCount())));
        return;
    }
    QStringList lines;
    for (const std::string& error : errors)
        lines << QString::fromStdString(error);
    // A partial result reads, for instance, "Restored 2 of 3 workbooks. Not restored:" followed by
    // one line per error.
    m_dialogs.message(QStringLiteral("Restored %1 of %2. Not restored:\n\n%3")
                          .arg(QString::number(result.restoredCount()), workbooks(count), lines.join(u'\n')),
                      {}, MessageIcon::Exclamation);
}

} // namespace quill

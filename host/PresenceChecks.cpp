#include "host/PresenceChecks.h"

#include <memory>

namespace quill {

void CheckExcelInstalled(host::SpreadsheetHost& host, Dialogs& dialogs)
{
    std::shared_ptr<host::Application> probe;
    try {
        probe = host.createInstance();
    } catch (...) {
        // Any failure to start one means the same to the user: nothing to work with.
    }
    if (!probe) {
        dialogs.message(kNotInstalledMessage);
        return;
    }
    // The instance served only this test; a back end that is a separate process must not linger.
    try {
        probe->quit();
    } catch (...) {
    }
}

bool IsExcelRunning(host::SpreadsheetHost& host)
{
    try {
        const std::shared_ptr<host::Application> running = host.runningInstance();
        return running && running->name() == kDesktopSpreadsheetName;
    } catch (...) {
        return false;
    }
}

bool ConfirmExcelClosed(host::SpreadsheetHost& host, Dialogs& dialogs)
{
    if (!IsExcelRunning(host))
        return false;
    return !dialogs.askYesNo(kExcelOpenQuestion);
}

} // namespace quill

/*
 * Presence checks that do nothing: none warns, none sees a running application, and none stops a
 * run.
 */
#include "processing/PresenceChecks.h"

namespace quill {

void CheckExcelInstalled(host::SpreadsheetHost&, Dialogs&) {}

bool IsExcelRunning(host::SpreadsheetHost&)
{
    return false;
}

bool ConfirmExcelClosed(host::SpreadsheetHost&, Dialogs&)
{
    return false;
}

} // namespace quill

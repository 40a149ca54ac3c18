#pragma once

#include "processing/Dialogs.h"
#include "processing/SpreadsheetHost.h"

namespace quill {

// At start-up: tells the user when no instance of the spreadsheet back end can be created.
void CheckExcelInstalled(host::SpreadsheetHost& host, Dialogs& dialogs);
// True when a desktop spreadsheet application runs for this user.
bool IsExcelRunning(host::SpreadsheetHost& host);
// Before a run: true when the run must stop (the user answered No).
bool ConfirmExcelClosed(host::SpreadsheetHost& host, Dialogs& dialogs);

} // namespace quill

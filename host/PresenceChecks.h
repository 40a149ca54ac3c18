#pragma once

#include "appcore/Dialogs.h"
#include "host/SpreadsheetHost.h"

#include <QString>

#include <string>

namespace quill {

// The name a running desktop spreadsheet application gives as its default member.
inline const std::string kDesktopSpreadsheetName = "Microsoft Excel";

inline const QString kNotInstalledMessage
    = QStringLiteral("Excel is not installed on this computer. You need to have it installed to use this software.");
inline const QString kExcelOpenQuestion
    = QStringLiteral("Excel may be open. It is recommended that you close Excel first.\r"
                     "Use Ctrl+Alt+Del > Task Manager > EXCEL.EXE if necessary.\r\n\r\n"
                     "Would you like to proceed anyway?");

// At start-up: tells the user when no instance of the spreadsheet back end can be created.
void CheckExcelInstalled(host::SpreadsheetHost& host, Dialogs& dialogs);
// True when a desktop spreadsheet application runs for this user.
bool IsExcelRunning(host::SpreadsheetHost& host);
// Before a run: true when the run must stop (the user answered No).
bool ConfirmExcelClosed(host::SpreadsheetHost& host, Dialogs& dialogs);

} // namespace quill

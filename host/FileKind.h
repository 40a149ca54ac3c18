#pragma once

#include <string>

namespace quill::host {

// The workbook formats a file can hold, told by its content, not its name.
enum class WorkbookFormat {
    OfficeOpenXml, // .xlsx, .xlsm, .xltx, .xltm, and any other zip package left to the embedded engine
    Excel97, // a BIFF8 workbook in a compound file: .xls, .xlt
    OpenDocument, // a zipped OpenDocument spreadsheet: .ods, .ots
    FlatOpenDocument, // an OpenDocument spreadsheet in one XML file: .fods
    Refused, // not to be opened: `problem` says why
};

struct FileKind {
    WorkbookFormat format = WorkbookFormat::Refused;
    // The usual extension of the format, for messages (".xls").
    std::string extension;
    // Why the file is refused, in the user's words (empty unless Refused).
    std::string problem;
};

// Looks at the file's bytes only: zip directory and content types, the
// compound file's streams and the first records of a legacy workbook, the
// start of an XML file. Never throws; an unreadable file is Refused.
// Refused: password-protected workbooks, formats whose files LibreOffice
// reads but cannot write back (.xlsb, Excel 2.x to 5.0/95), text files such as
// CSV, and documents that are no spreadsheets.
FileKind ProbeWorkbookFile(const std::string& path);

} // namespace quill::host

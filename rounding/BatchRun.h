#pragma once

#include "appcore/Dialogs.h"
#include "appcore/WindowPointer.h"
#include "host/SpreadsheetHost.h"
#include "rounding/BatchInputs.h"

#include <QString>

#include <memory>
#include <string>

namespace quill {

class ErrorReport;

// "Start Applying Changes": every listed workbook opened, walked, saved.
// Each statement is numbered for the error report; a failing statement is
// reported and the run goes on with the next one.
class BatchRun {
public:
    BatchRun(host::SpreadsheetHost& host, Dialogs& dialogs, WindowPointer& pointer);
    void PushButton2_Click(const BatchInputs& inputs);

    static const QString kBlockPrompt;

private:
    // What one click holds from statement to statement; a statement that fails
    // leaves the previous value in place. Released when the click ends.
    struct Held {
        double digits = 0;
        std::string path;
        std::shared_ptr<host::Application> application;
        std::shared_ptr<host::Workbook> workbook;
        std::shared_ptr<host::Range> range;
    };

    void settleDigits(ErrorReport& report, const BatchInputs& inputs, Held& held);
    void processFile(ErrorReport& report, const BatchInputs& inputs, int position, Held& held);
    void walkScope(ErrorReport& report, const BatchInputs& inputs, Held& held);
    void busy(ErrorReport& report, int line);

    host::SpreadsheetHost& m_host;
    Dialogs& m_dialogs;
    WindowPointer& m_pointer;
};

} // namespace quill

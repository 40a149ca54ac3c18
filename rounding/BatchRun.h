#pragma once

#include "appcore/Dialogs.h"
#include "appcore/WindowPointer.h"
#include "host/SpreadsheetHost.h"
#include "rounding/BatchInputs.h"
#include "undo/RunRecorder.h"
#include "undo/RunStore.h"

#include <QString>

#include <memory>
#include <string>

namespace quill {

class ErrorReport;
class RunObserver;

// "Start Applying Changes": every listed workbook opened, walked, saved.
// Each statement is numbered for the error report; a failing statement is
// reported and the run goes on with the next one.
class BatchRun {
public:
    // `runs`: where each run keeps the originals of the files it changes, for undo;
    // without it nothing is kept.
    BatchRun(host::SpreadsheetHost& host, Dialogs& dialogs, WindowPointer& pointer,
             const undo::RunStore* runs = nullptr);
    ~BatchRun();
    // `observer` hears of each file and of the walks as the run goes, and may stop
    // the run after a file.
    void PushButton2_Click(const BatchInputs& inputs, RunObserver* observer = nullptr);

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
    void processFiles(ErrorReport& report, const BatchInputs& inputs, int count, Held& held);
    void processFile(ErrorReport& report, const BatchInputs& inputs, int position, int count, Held& held);
    void walkScope(ErrorReport& report, const BatchInputs& inputs, Held& held);
    void save(host::Workbook& workbook);
    void busy(ErrorReport& report, int line);

    host::SpreadsheetHost& m_host;
    Dialogs& m_dialogs;
    WindowPointer& m_pointer;
    const undo::RunStore* m_runs;
    // For the length of one click.
    RunObserver* m_observer = nullptr;
    std::unique_ptr<undo::RunRecorder> m_recorder;
};

} // namespace quill

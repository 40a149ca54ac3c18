#pragma once

#include "appcore/Dialogs.h"
#include "appcore/WindowPointer.h"
#include "undo/RunStore.h"

namespace quill {

// "Undo Last Run": asks whether to restore the workbooks changed by the newest run not
// undone yet, restores them, and reports what could not be restored.
class UndoLastRun {
public:
    UndoLastRun(const undo::RunStore& runs, Dialogs& dialogs, WindowPointer& pointer);
    void run();

private:
    const undo::RunStore& m_runs;
    Dialogs& m_dialogs;
    WindowPointer& m_pointer;
};

} // namespace quill

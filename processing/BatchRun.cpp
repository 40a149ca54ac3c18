#include "processing/BatchRun.h"

namespace quill {

BatchRun::BatchRun(host::SpreadsheetHost& host, Dialogs& dialogs, WindowPointer& pointer)
    : m_host(host)
    , m_dialogs(dialogs)
    , m_pointer(pointer)
{
}

void BatchRun::PushButton2_Click(const BatchInputs&) {}

} // namespace quill

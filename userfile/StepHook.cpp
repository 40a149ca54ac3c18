/*
 * Holds the test hooks that a replacement consults before each step. The calling thread's own hook
 * wins; otherwise a process-wide hook is read under a mutex. The file also names steps and turns
 * errno values into text.
 */
#include "userfile/StepHook.h"
#include "userfile/internal/Steps.h"

#include <cstring>
#include <memory>
#include <mutex>

namespace userfile {

namespace {

thread_local std::function<int(Step)> t_stepHook;

std::mutex g_processHookMutex;
std::shared_ptr<const std::function<int(Step)>> g_processHook;

} // namespace

std::string_view stepName(Step step)
{
    switch (step) {
    case Step::CreateUnnamed:
        return "create unnamed";
    case Step::CreateNamed:
        return "create named";
    case Step::Copy:
        return "copy";
    case Step::Owner:
        return "owner";
    case Step::Attributes:
        return "attributes";
    case Step::Mode:
        return "mode";
    case Step::Sync:
        return "sync";
    case Step::Check:
        return "check";
    case Step::Keep:
        return "keep";
    case Step::Name:
        return "name";
    case Step::Rename:
        return "rename";
    case Step::SyncFolder:
        return "sync folder";
    }
    // Reached only for a value outside the enumerators.
    return "?";
}

void setStepHook(std::function<int(Step)> hook) { t_stepHook = std::move(hook); }

void setProcessStepHook(std::function<int(Step)> hook)
{
    // The hook is held as a pointer to const, so runStepHook can copy the pointer under the lock
    // and call the hook outside it. A hook replaced meanwhile stays alive until that call ends.
    auto shared = hook ? std::make_shared<const std::function<int(Step)>>(std::move(hook)) : nullptr;
    const std::lock_guard lock(g_processHookMutex);
    g_processHook = std::move(shared);
}

int runStepHook(Step step)
{
    // A thread's own hook hides the process hook entirely, even when both are set.
    if (t_stepHook)
        return t_stepHook(step);
    std::shared_ptr<const std::function<int(Step)>> hook;
    {
        const std::lock_guard lock(g_processHookMutex);
        hook = g_processHook;
    }
    // 0 means no hook, or one that lets the step run.
    return hook ? (*hook)(step) : 0;
}

std::string systemText(int error)
{
    char buffer[256];
    // The GNU strerror_r returns the text, which may or may not be in the buffer.
    return ::strerror_r(error, buffer, sizeof buffer);
}

} // namespace userfile

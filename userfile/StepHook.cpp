#include "userfile/StepHook.h"
#include "userfile/internal/Steps.h"

#include <cstring>

namespace userfile {

namespace {

thread_local std::function<int(Step)> t_stepHook;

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
    return "?";
}

void setStepHook(std::function<int(Step)> hook) { t_stepHook = std::move(hook); }

int runStepHook(Step step) { return t_stepHook ? t_stepHook(step) : 0; }

std::string systemText(int error)
{
    char buffer[256];
    // The GNU strerror_r returns the text, which may or may not be in the buffer.
    return ::strerror_r(error, buffer, sizeof buffer);
}

} // namespace userfile

#pragma once

#include <functional>
#include <string_view>

namespace userfile {

// The steps of a replacement, in the order they run. CreateUnnamed and CreateNamed make
// the temporary file; Name gives an unnamed one its name for the instant of the rename.
enum class Step {
    CreateUnnamed,
    CreateNamed,
    Copy,
    Owner,
    Attributes,
    Mode,
    Sync,
    Check,
    Keep,
    Name,
    Rename,
    SyncFolder,
};

std::string_view stepName(Step step);

// For tests, on the calling thread only: the hook runs before each step. It may act on the
// file system between steps (replace the file before the check, kill the process), or
// return an errno value to make the step fail as its system call would; 0 lets it run.
// An empty hook removes it.
void setStepHook(std::function<int(Step)> hook);

// For tests whose saves run on other threads (several files at once): the same, for every
// thread that has no hook of its own. It may run on several threads at once.
void setProcessStepHook(std::function<int(Step)> hook);

} // namespace userfile

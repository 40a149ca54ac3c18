#pragma once

#include "userfile/StepHook.h"

#include <cerrno>
#include <string>

namespace userfile {

// The errno value the test hook asks this step to fail with, or 0.
int runStepHook(Step step);

// Runs a step's system call unless the hook fails it; -1 with errno set on failure.
template <class Call>
int attempt(Step step, Call call)
{
    if (const int fault = runStepHook(step)) {
        errno = fault;
        return -1;
    }
    return call();
}

// The system's text for an errno value ("Permission denied").
std::string systemText(int error);

} // namespace userfile

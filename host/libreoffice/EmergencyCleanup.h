#pragma once

#include <string>
#include <sys/types.h>

namespace quill::host {

// What must not outlive the program when Ctrl+C (SIGINT), SIGTERM or SIGHUP
// ends it: the office processes, and a half-written copy of a workbook
// beside the user's file. The handlers are installed at the first
// registration, only for signals whose action is still the default one; they
// clean up and then end the program as the signal would have. The same clean-up
// runs at quick_exit. A crash or SIGKILL is covered for the processes by their
// parent-death signal.
namespace emergency {

void AddProcessGroup(pid_t group);
void RemoveProcessGroup(pid_t group);

// A file being written; returns a slot for RemoveFile (-1 when all are taken).
int AddFile(const std::string& path);
void RemoveFile(int slot);

} // namespace emergency
} // namespace quill::host

#pragma once

#include "cli/RoundFile.h"
#include "cli/RoundOptions.h"
#include "host/SpreadsheetHost.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quill::cli {

// Makes the back end one job works with (one per job, so jobs share nothing),
// called on the thread that runs that job.
using HostFactory = std::function<std::unique_ptr<host::SpreadsheetHost>()>;

// Rounds the files with up to options.jobs jobs at once. Files start in the
// order given; a file listed twice is processed twice, never by two jobs at
// once, and in list order. Names of one file (a symbolic link and its target,
// hard links) count as that file listed twice. onDone is called once per file
// as it ends, never from two jobs at the same time; onStart right before a job
// opens a file, on that job's thread (jobs may call it at the same time).
// Outcomes come back in list order.
std::vector<FileOutcome> RoundFiles(const std::vector<std::string>& files, const RoundOptions& options,
                                    const HostFactory& makeHost,
                                    const std::function<void(const FileOutcome&)>& onDone = {},
                                    const ChangeListener& onChange = {},
                                    const std::function<void(const std::string&)>& onStart = {});

} // namespace quill::cli

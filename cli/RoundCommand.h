#pragma once

#include "cli/RoundOptions.h"
#include "cli/RoundRunner.h"

#include <ostream>

namespace quill::cli {

// `quillmere round ...`: argv[0] is the program, argv[1] is "round".
// Returns the exit status: 0 all processed, 1 any file failed or the paths
// held no workbook at all, 2 usage error (before any file is touched).
int runRound(int argc, char** argv);

// The command after its options are read: every file rounded with hosts from
// makeHost (the embedded engine when empty), reports to out and err; terminal
// says whether err is one (for the progress bar). A folder without a matching
// workbook is named on err. Returns 0 or 1 as above.
int RunRound(const RoundOptions& options, std::ostream& out, std::ostream& err, bool terminal,
             const HostFactory& makeHost = {});

} // namespace quill::cli

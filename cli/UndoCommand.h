#pragma once

#include "undo/RunStore.h"

#include <optional>
#include <ostream>
#include <string>

namespace quill::cli {

// What `quillmere undo` was asked to do.
struct UndoOptions {
    bool list = false;
    std::string runId; // empty: the last run not undone yet
};

// `quillmere undo [--list] [RUN_ID]`: argv[0] is the program, argv[1] is "undo".
// Returns the exit status: 0 restored (or nothing to undo), 1 any file not restored
// or no such run, 2 usage error.
int runUndo(int argc, char** argv);

// The command after its options are read, on the runs of `store`.
int RunUndo(const undo::RunStore& store, const UndoOptions& options, std::ostream& out, std::ostream& err);

// Reads the command line; nothing when help was shown or the line is wrong (`status` says which).
std::optional<UndoOptions> ParseUndoCommandLine(int argc, char** argv, int& status);

} // namespace quill::cli

#pragma once

#include "undo/RunRecord.h"
#include "undo/RunStore.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace quill::undo {

struct RestoredFile {
    std::string path; // as the user gave it to the run
    std::optional<std::string> error; // why it was left as it is ("Cannot restore <path>: ...")
};

struct UndoResult {
    RunRecord run;
    std::vector<RestoredFile> files; // in the order the run changed them

    std::size_t restoredCount() const;
    std::vector<std::string> errors() const;
};

// The newest run that changed files and is not undone yet.
std::optional<RunRecord> LastRunToUndo(const RunStore& store);

// Puts back the originals of run `id`, each file on its own and atomically, through the
// same checks as any save, and marks the run undone. A file whose content is no longer
// what the run left (changed since) is not touched and is reported; the others are
// restored. A file that already holds its original counts as restored. Throws UndoError
// when no such run is kept or a run is still writing.
UndoResult UndoRun(const RunStore& store, const std::string& id);

} // namespace quill::undo

#pragma once

#include "cli/RoundOptions.h"
#include "host/SpreadsheetHost.h"
#include "rounding/CellWalks.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace quill::cli {

// What happened to one file.
struct FileOutcome {
    std::string path;
    std::uint64_t cellsRounded = 0;
    std::uint64_t cellsChanged = 0;
    bool saved = false;
    std::optional<std::string> error; // one line
    std::string sheet; // the sheet where the walk failed, when it did
    std::string cell; // and the cell ("B2"), when it got to one
};

// Called for each cell the walk rounds, with the text shown before and the text written.
using ChangeListener = std::function<void(const std::string& path, const WalkProgress& at, const std::string& before,
                                          const std::string& after)>;

// The batch run's steps for one file: a new instance, open, the walk of the
// scope, save (unless a dry run), quit; all or nothing, unlike the window's
// batch run: a walk that fails part-way saves nothing, so the file stays byte
// for byte as it was, and a file in which no cell changed is not rewritten
// (saved stays false). A path with nothing there fails with "no such file"
// before an instance is made. The instance is always quit.
FileOutcome RoundFile(host::SpreadsheetHost& host, const std::string& path, const RoundOptions& options,
                      const ChangeListener& onChange = {});

} // namespace quill::cli

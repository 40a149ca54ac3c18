#pragma once

#include "host/AutoApplication.h"
#include "numfmt/NumberFormat.h"
#include "rounding/CellReference.h"
#include "rounding/ScopeMode.h"

#include <optional>
#include <string>
#include <vector>

namespace quill::cli {

// What `quillmere round` was asked to do.
struct RoundOptions {
    double digits = 3;
    ScopeMode scope = ScopeMode::EntireWorkbook;
    std::optional<CellReference> block; // set exactly when scope is Block
    std::string extension = "xl*";
    bool skipLinkedFolders = false; // folders reached through a symbolic link are not searched
    int jobs = 1;
    host::Engine engine = host::Engine::Auto;
    double timeLimit = 60; // seconds one LibreOffice step may take
    bool dryRun = false;
    bool quiet = false;
    bool json = false;
    bool noBackup = false; // the originals are not kept for `quillmere undo`
    std::vector<std::string> paths;
    // The separators of shown texts, typed values and the formatter's output.
    numfmt::NumberLocale locale;
};

// The outcome of reading the command line: options, or an exit status with
// what was printed (help: 0; a usage error: 2).
struct ParsedCommandLine {
    std::optional<RoundOptions> options;
    int exitStatus = 0;
};

// argv[0] is the program and argv[1] "round". Help goes to standard output,
// usage errors to standard error.
ParsedCommandLine ParseRoundCommandLine(int argc, char** argv);

} // namespace quill::cli

/*
 * Implements `quillmere undo`. ParseUndoCommandLine reads --list and an optional run id with
 * CLI11. RunUndo then either lists the kept runs or restores one run from a RunStore. Without an
 * id, the run is the one LastRunToUndo picks; when there is none, nothing happens and the status
 * is 0. runUndo joins the two steps, using the default store folder and the standard streams.
 */
#include "cli/UndoCommand.h"

#include "undo/RunRestore.h"
#include "undo/UndoError.h"

#include <CLI/CLI.hpp>

#include <iomanip>
#include <iostream>

namespace quill::cli {

namespace {

// Singular for one: 1 gives "1 workbook", 3 gives "3 workbooks".
std::string workbooks(std::size_t count) { return std::to_string(count) + (count == 1 ? " workbook" : " workbooks"); }

void listRuns(const undo::RunStore& store, std::ostream& out)
{
    const std::vector<undo::RunRecord> runs = store.runs();
    if (runs.empty()) {
        out << "No runs are kept.\n";
        return;
    }
    // Fixed columns: the id is 20 wide, the time 18, and the file count is right-aligned in 5,
    // followed by the scope in 25 and the digits unpadded.
    out << std::left << std::setw(20) << "RUN" << std::setw(18) << "TIME" << std::right << std::setw(5) << "FILES"
        << "  " << std::left << std::setw(25) << "SCOPE"
        << "DIGITS\n";
    // Newest first: the order in which undo takes them.
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        // FILES is the number of workbooks the run changed. Undone runs stay in the list, marked
        // "(undone)".
        out << std::left << std::setw(20) << run->id << std::setw(18) << run->startedText() << std::right
            << std::setw(5) << run->changed().size() << "  " << std::left << std::setw(25) << run->description.scope
            << run->description.digits << (run->undone ? "  (undone)" : "") << "\n";
    }
}

int undoRun(const undo::RunStore& store, const std::string& id, std::ostream& out, std::ostream& err)
{
    const undo::UndoResult result = undo::UndoRun(store, id);
    const std::size_t count = result.run.changed().size();
    // Each restore error is printed on the error stream before the summary line.
    const std::vector<std::string> errors = result.errors();
    for (const std::string& error : errors)
        err << "quillmere: " << error << "\n";
    const std::string which = " changed by the run of " + result.run.startedText() + " (" + result.run.id + ").\n";
    if (errors.empty()) {
        out << "Restored " << workbooks(count) << which;
        return 0;
    }
    // Any error makes the summary report a partial restore and the status 1.
    out << "Restored " << result.restoredCount() << " of " << workbooks(count) << which;
    return 1;
}

} // namespace

std::optional<UndoOptions> ParseUndoCommandLine(int argc, char** argv, int& status)
{
    UndoOptions options;
    CLI::App app{"Restores the workbooks changed by the last run of Quillmere that is not undone yet (or by "
                 "RUN_ID) from the originals that the run kept, and marks the run undone. A workbook changed "
                 "since the run is left as it is. Runs are kept in $XDG_STATE_HOME/Quillmere/runs (by default "
                 "~/.local/state/Quillmere/runs): the last 20, with at most 2 GB of copies.",
                 "quillmere undo"};
    app.add_flag("--list", options.list, "List the runs kept, newest first: id, time, files, scope, digits");
    app.add_option("RUN_ID", options.runId, "The run to undo, as --list shows it (20261207-143005-1)");
    try {
        app.parse(argc - 1, argv + 1);
        // The two choices exclude each other, so naming both is a usage error with status 2.
        if (options.list && !options.runId.empty())
            throw CLI::ValidationError("--list takes no RUN_ID");
    } catch (const CLI::ParseError& error) {
        // Help yields 0, and every other parse failure yields 2.
        status = app.exit(error, std::cout, std::cerr) == 0 ? 0 : 2;
        return std::nullopt;
    }
    status = 0;
    return options;
}

int RunUndo(const undo::RunStore& store, const UndoOptions& options, std::ostream& out, std::ostream& err)
{
    try {
        if (options.list) {
            listRuns(store, out);
            return 0;
        }
        std::string id = options.runId;
        if (id.empty()) {
            const std::optional<undo::RunRecord> last = undo::LastRunToUndo(store);
            if (!last) {
                out << "Nothing to undo.\n";
                return 0;
            }
            id = last->id;
        }
        return undoRun(store, id, out, err);
    } catch (const std::exception& error) {
        err << "quillmere: " << error.what() << "\n";
        return 1;
    }
}

int runUndo(int argc, char** argv)
{
    int status = 0;
    const std::optional<UndoOptions> options = ParseUndoCommandLine(argc, argv, status);
    if (!options)
        return status;
    return RunUndo(undo::RunStore(undo::RunStore::DefaultFolder()), *options, std::cout, std::cerr);
}

} // namespace quill::cli

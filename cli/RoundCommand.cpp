#include "cli/RoundCommand.h"

#include "cli/ReferenceBlockPicker.h"
#include "cli/RoundReport.h"
#include "cli/WorkbookPaths.h"
#include "host/HostFactory.h"
#include "rounding/NumericText.h"
#include "undo/RunRecorder.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <unistd.h>

namespace quill::cli {

namespace {

// The run's record of the file after its save: the result's checksum, or, when the save
// failed, the original kept for it goes. Returns false when it could not be recorded.
bool KeepResult(undo::RunRecorder& recorder, const FileOutcome& outcome, std::ostream& err)
{
    try {
        if (outcome.saved)
            recorder.saved(outcome.path);
        else
            recorder.notSaved(outcome.path);
    } catch (const std::exception& error) {
        err << "quillmere: " << error.what() << "\n";
        return false;
    }
    return true;
}

} // namespace

int RunRound(const RoundOptions& options, std::ostream& out, std::ostream& err, bool terminal,
             const HostFactory& makeHost)
{
    HostFactory factory = makeHost;
    if (!factory) {
        std::shared_ptr<host::BlockPicker> picker;
        if (options.block)
            picker = std::make_shared<ReferenceBlockPicker>(*options.block);
        host::HostOptions hostOptions{options.locale, picker, options.engine, {}};
        hostOptions.readOnly = options.dryRun;
        hostOptions.office.timeLimit
            = std::chrono::milliseconds(static_cast<std::int64_t>(std::min(options.timeLimit, 1e9) * 1000));
        factory = [hostOptions] { return host::MakeSpreadsheetHost(hostOptions); };
    }
    // Every job's back end keeps the originals in one run, for `quillmere undo`.
    std::unique_ptr<undo::RunRecorder> recorder;
    if (!options.dryRun && !options.noBackup) {
        recorder = std::make_unique<undo::RunRecorder>(
            undo::RunStore(undo::RunStore::DefaultFolder()),
            undo::RunDescription{"command line", ScopeCaption(options.scope), undo::DigitsText(options.digits)});
        factory = [inner = std::move(factory), keeping = recorder.get()] {
            std::unique_ptr<host::SpreadsheetHost> made = inner();
            made->setKeepStep(keeping->keepStep());
            return made;
        };
    }

    const ExpandedPaths expanded
        = ExpandPaths(options.paths, options.extension,
                      options.skipLinkedFolders ? FolderWalk::LinkedFolders::Skip : FolderWalk::LinkedFolders::Follow);
    const std::vector<std::string>& files = expanded.files;
    for (const std::string& folder : expanded.emptyFolders)
        err << "quillmere round: " << folder << ": no workbooks matching *." << options.extension
            << " in this folder or its sub-folders\n";
    RoundReport report(options, out, err, terminal, files.size());
    // Only a dry run's listing needs to hear of each cell.
    ChangeListener onChange;
    if (options.dryRun && !options.quiet && !options.json)
        onChange = [&](const std::string& path, const WalkProgress& at, const std::string& before,
                       const std::string& after) { report.cellChanged(path, at, before, after); };
    bool recorded = true;
    const auto fileDone = [&](const FileOutcome& outcome) {
        if (recorder && !KeepResult(*recorder, outcome, err))
            recorded = false;
        report.fileDone(outcome);
    };
    // The checksum of each original, needed when it is kept, starts as its file is opened.
    std::function<void(const std::string&)> fileStarts;
    if (recorder)
        fileStarts = [&recorder](const std::string& path) { recorder->prepare(path); };
    const std::vector<FileOutcome> outcomes = RoundFiles(files, options, factory, fileDone, onChange, fileStarts);
    report.finish(outcomes);
    // Asked to round and given nothing to round: the user meant some file.
    if (files.empty())
        return 1;
    for (const FileOutcome& outcome : outcomes)
        if (outcome.error)
            return 1;
    return recorded ? 0 : 1;
}

int runRound(int argc, char** argv)
{
    ParsedCommandLine parsed = ParseRoundCommandLine(argc, argv);
    if (!parsed.options)
        return parsed.exitStatus;
    // The user's separators, read once before any job starts.
    parsed.options->locale = SystemNumberLocale();
    return RunRound(*parsed.options, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1);
}

} // namespace quill::cli

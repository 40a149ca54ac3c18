#include "cli/RoundCommand.h"

#include "cli/ReferenceBlockPicker.h"
#include "cli/RoundReport.h"
#include "cli/WorkbookPaths.h"
#include "host/HostFactory.h"
#include "rounding/NumericText.h"

#include <iostream>
#include <unistd.h>

namespace quill::cli {

int RunRound(const RoundOptions& options, std::ostream& out, std::ostream& err, bool terminal,
             const HostFactory& makeHost)
{
    HostFactory factory = makeHost;
    if (!factory) {
        std::shared_ptr<host::BlockPicker> picker;
        if (options.block)
            picker = std::make_shared<ReferenceBlockPicker>(*options.block);
        factory = [picker, locale = options.locale] { return host::MakeSpreadsheetHost({locale, picker}); };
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
    const std::vector<FileOutcome> outcomes = RoundFiles(
        files, options, factory, [&](const FileOutcome& outcome) { report.fileDone(outcome); }, onChange);
    report.finish(outcomes);
    // Asked to round and given nothing to round: the user meant some file.
    if (files.empty())
        return 1;
    for (const FileOutcome& outcome : outcomes)
        if (outcome.error)
            return 1;
    return 0;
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

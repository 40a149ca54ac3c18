#include "cli/RoundCommand.h"

#include "cli/ReferenceBlockPicker.h"
#include "cli/RoundReport.h"
#include "cli/WorkbookPaths.h"
#include "host/HostFactory.h"
#include "rounding/NumericText.h"

#include <algorithm>
#include <chrono>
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
        host::HostOptions hostOptions{options.locale, picker, options.engine, {}};
        hostOptions.office.timeLimit
            = std::chrono::milliseconds(static_cast<std::int64_t>(std::min(options.timeLimit, 1e9) * 1000));
        factory = [hostOptions] { return host::MakeSpreadsheetHost(hostOptions); };
    }

    const std::vector<std::string> files
        = ExpandPaths(options.paths, options.extension,
                      options.skipLinkedFolders ? FolderWalk::LinkedFolders::Skip : FolderWalk::LinkedFolders::Follow);
    RoundReport report(options, out, err, terminal, files.size());
    // Only a dry run's listing needs to hear of each cell.
    ChangeListener onChange;
    if (options.dryRun && !options.quiet && !options.json)
        onChange = [&](const std::string& path, const WalkProgress& at, const std::string& before,
                       const std::string& after) { report.cellChanged(path, at, before, after); };
    const std::vector<FileOutcome> outcomes = RoundFiles(
        files, options, factory, [&](const FileOutcome& outcome) { report.fileDone(outcome); }, onChange);
    report.finish(outcomes);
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

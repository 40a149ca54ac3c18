#include "cli/RoundFile.h"

#include "rounding/BatchRun.h"
#include "xlsx/CellAddress.h"

#include <sys/stat.h>

#include <cerrno>
#include <exception>
#include <memory>

namespace quill::cli {

namespace {

std::string oneLine(std::string text)
{
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    return text;
}

void walk(host::Application& application, host::Workbook& workbook, const RoundOptions& options,
          host::SpreadsheetHost& service, WalkProgress& progress)
{
    switch (options.scope) {
    case ScopeMode::EntireWorkbook:
        RoundAllSheets(service, workbook, options.digits, &progress);
        break;
    case ScopeMode::ActiveSheet:
        RoundActiveSheet(service, workbook, options.digits, &progress);
        break;
    case ScopeMode::Block: {
        application.setVisible(true);
        const std::shared_ptr<host::Range> block = application.inputBoxRange(BatchRun::kBlockPrompt.toStdString());
        if (!block)
            throw host::HostError("No block of cells was marked.");
        RoundBlock(service, *block, options.digits, &progress);
        break;
    }
    }
}

// Says plainly that nothing is at the path, whichever back end would open it; a back end's
// own words for a file it cannot read come later, from its open.
void failUnlessSomethingIsThere(const std::string& path)
{
    struct stat status { };
    if (::stat(path.c_str(), &status) == 0 || (errno != ENOENT && errno != ENOTDIR))
        return;
    const bool danglingLink = ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
    throw host::HostError("Cannot open " + path + ": no such file"
                          + (danglingLink ? " (a symbolic link to a file that does not exist)" : ""));
}

} // namespace

FileOutcome RoundFile(host::SpreadsheetHost& host, const std::string& path, const RoundOptions& options,
                      const ChangeListener& onChange)
{
    FileOutcome outcome;
    outcome.path = path;
    const auto fail = [&](const std::exception& error) {
        if (!outcome.error)
            outcome.error = oneLine(error.what());
    };

    std::shared_ptr<host::Application> application;
    std::shared_ptr<host::Workbook> workbook;
    try {
        failUnlessSomethingIsThere(path);
        application = host.createInstance();
        application->open(path);
        workbook = application->workbook(application->workbooksCount());
    } catch (const std::exception& error) {
        fail(error);
    }

    if (workbook) {
        WalkProgress progress;
        if (onChange)
            progress.onRounded = [&](const WalkProgress& at, const std::string& before, const std::string& after) {
                onChange(path, at, before, after);
            };
        bool walked = false;
        try {
            walk(*application, *workbook, options, host, progress);
            walked = true;
        } catch (const std::exception& error) {
            fail(error);
            outcome.sheet = progress.sheet;
            if (progress.row > 0)
                outcome.cell = xlsx::cellName(static_cast<std::int32_t>(progress.row),
                                              static_cast<std::int32_t>(progress.column));
        }
        outcome.cellsRounded = progress.cellsRounded;
        outcome.cellsChanged = progress.cellsChanged;
        // All or nothing: a walk that stopped part-way leaves the file as it was, and a
        // file in which nothing changed is not rewritten (same inode, same time).
        if (walked && !options.dryRun) {
            try {
                if (workbook->isModified()) {
                    workbook->save();
                    outcome.saved = true;
                }
            } catch (const std::exception& error) {
                fail(error);
            }
        }
    }

    if (application) {
        try {
            application->quit();
        } catch (const std::exception& error) {
            fail(error);
        }
    }
    return outcome;
}

} // namespace quill::cli

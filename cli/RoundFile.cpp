/*
 * Rounds one file through a spreadsheet host. It creates an application instance, opens the path,
 * walks the chosen scope, saves unless this is a dry run, and quits. Each step's exception is
 * caught and kept as a one-line error on the FileOutcome, and only the first error is kept. The
 * counts, and on failure the sheet and cell, are copied from the WalkProgress the walk updates.
 */
#include "cli/RoundFile.h"

#include "rounding/BatchRun.h"
#include "xlsx/CellAddress.h"

#include <exception>
#include <memory>

namespace quill::cli {

namespace {

// Error texts may span several lines; replacing line breaks keeps FileOutcome.error to one line.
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
        // The application is made visible before the input box asks for the range; an empty answer
        // fails the file.
        const std::shared_ptr<host::Range> block = application.inputBoxRange(BatchRun::kBlockPrompt.toStdString());
        if (!block)
            throw host::HostError("No block of cells was marked.");
        RoundBlock(service, *block, options.digits, &progress);
        break;
    }
    }
}

} // namespace

FileOutcome RoundFile(host::SpreadsheetHost& host, const std::string& path, const RoundOptions& options,
                      const ChangeListener& onChange)
{
    FileOutcome outcome;
    outcome.path = path;
    // The first error wins, so a later failure, such as one in quit, does not hide what went wrong
    // first.
    const auto fail = [&](const std::exception& error) {
        if (!outcome.error)
            outcome.error = oneLine(error.what());
    };

    std::shared_ptr<host::Application> application;
    std::shared_ptr<host::Workbook> workbook;
    try {
        application = host.createInstance();
        application->open(path);
        // The workbook taken is the one at index workbooksCount(), the last open workbook.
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
        try {
            walk(*application, *workbook, options, host, progress);
        } catch (const std::exception& error) {
            fail(error);
            outcome.sheet = progress.sheet;
            // A row of 0 means the walk had not reached a cell yet, so no cell name is recorded.
            if (progress.row > 0)
                outcome.cell = xlsx::cellName(static_cast<std::int32_t>(progress.row),
                                              static_cast<std::int32_t>(progress.column));
        }
        outcome.cellsRounded = progress.cellsRounded;
        outcome.cellsChanged = progress.cellsChanged;
        if (!options.dryRun) {
            try {
                workbook->save();
                outcome.saved = true;
            } catch (const std::exception& error) {
                fail(error);
            }
        }
    }

    // Quit runs whenever an instance was created, even after a failed open, walk or save.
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

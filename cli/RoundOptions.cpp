/*
 * Turns the arguments after "round" into a RoundOptions with CLI11, or into an exit status when
 * help is shown or the line is wrong. The options are first read into texts and fields. Then the
 * scope and engine texts are mapped to their enums, settleBlock reconciles --scope with --block,
 * and the digits and extension are checked last. Every check throws CLI::ValidationError, so each
 * usage error leaves through the one catch that prints it and yields status 2.
 */
#include "cli/RoundOptions.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <iostream>
#include <stdexcept>

namespace quill::cli {

namespace {

// Only reached with a text that passed the IsMember check, so anything other than "active" or
// "block" is "workbook" and maps to EntireWorkbook.
ScopeMode scopeNamed(const std::string& name)
{
    if (name == "active")
        return ScopeMode::ActiveSheet;
    if (name == "block")
        return ScopeMode::Block;
    return ScopeMode::EntireWorkbook;
}

// Settles the scope and the block together; throws CLI::ValidationError when they disagree.
void settleBlock(RoundOptions& options, const CLI::Option& scopeOption, const std::string& blockText)
{
    // Without --block, only a block scope is an error; the other scopes leave block empty.
    if (blockText.empty()) {
        if (options.scope == ScopeMode::Block)
            throw CLI::ValidationError("--scope block needs --block REF (for example Sheet1!B2:D10)");
        return;
    }
    // count() tells whether --scope was written rather than defaulted. "--block B2:D10" alone
    // therefore selects Block, while "--scope workbook --block B2:D10" is rejected even though
    // workbook is also the default.
    if (scopeOption.count() == 0)
        options.scope = ScopeMode::Block; // a block alone says which scope is meant
    else if (options.scope != ScopeMode::Block)
        throw CLI::ValidationError("--block is only for --scope block");
    // A reference that CellReference::parse refuses becomes a usage error, with the parser's
    // message after "--block: ".
    try {
        options.block = CellReference::parse(blockText);
    } catch (const std::invalid_argument& error) {
        throw CLI::ValidationError("--block: " + std::string(error.what()));
    }
}

} // namespace

ParsedCommandLine ParseRoundCommandLine(int argc, char** argv)
{
    RoundOptions options;
    // These texts start with the same defaults as the choices, so the mapping after parsing works
    // whether or not the options were given.
    std::string scopeText = "workbook";
    std::string blockText;
    std::string engineText = "auto";

    CLI::App app{"Rounds the numbers in workbooks (.xlsx, .xlsm, .xltx, .xltm; .xls, .ods, .fods through "
                 "LibreOffice) to N significant digits, in place.",
                 "quillmere round"};
    app.add_option("--digits", options.digits, "Significant digits (any number of at least 1)")->capture_default_str();
    // Kept as a pointer so that settleBlock can ask whether --scope was given.
    CLI::Option* scopeOption = app.add_option("--scope", scopeText, "What to round in each workbook")
                                   ->check(CLI::IsMember({"workbook", "active", "block"}))
                                   ->capture_default_str();
    app.add_option("--block", blockText, "The block for --scope block: Sheet1!B2:D10, or B2:D10 on the active sheet");
    app.add_option("--ext", options.extension,
                   "Extension of the files taken from folders (pattern *.EXT). As in the window, names "
                   "beginning with ~, hidden folders and folders with ? in their name are skipped")
        ->capture_default_str();
    app.add_flag("--skip-linked-folders", options.skipLinkedFolders,
                 "Do not search sub-folders reached through a symbolic link (searched by default, as in the window)");
    app.add_option("--jobs", options.jobs, "Files processed at once")->check(CLI::Range(1, 256))->capture_default_str();
    app.add_option("--engine", engineText, "What opens the files: auto (by their content), embedded, libreoffice")
        ->check(CLI::IsMember({"auto", "embedded", "libreoffice"}))
        ->capture_default_str();
    app.add_option("--time-limit", options.timeLimit, "Seconds one LibreOffice step (open, save) may take")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    app.add_flag("--dry-run", options.dryRun, "Report what would change and write nothing");
    app.add_flag("--quiet", options.quiet, "Print only failures");
    app.add_flag("--json", options.json, "Print a summary per file as JSON on standard output");
    app.add_flag("--no-backup", options.noBackup,
                 "Do not keep the originals for \"quillmere undo\" (for scripted runs on copies)");
    app.footer("Exit status: 0 when every file was rounded (a file in which nothing changed is\n"
               "left untouched), 1 when a file failed (it is then left as it was) or no\n"
               "workbook was found, 2 for a usage error (no file is touched).");
    // Required and positional: with no path CLI11 throws a ParseError, which ends as status 2.
    app.add_option("PATH", options.paths,
                   "Workbook files, or folders searched with their sub-folders; after --, names beginning "
                   "with - are paths too")
        ->required();

    try {
        // argv[1] is "round": parse from there, so that it stands as the program's name.
        app.parse(argc - 1, argv + 1);
        options.scope = scopeNamed(scopeText);
        // IsMember has already limited engineText to the three names, so the last branch is
        // "auto".
        options.engine = engineText == "embedded" ? host::Engine::Embedded
            : engineText == "libreoffice"         ? host::Engine::LibreOffice
                                                  : host::Engine::Auto;
        settleBlock(options, *scopeOption, blockText);
        // Checked before any file is touched: below one digit every walk would stop at its first number.
        if (!std::isfinite(options.digits) || options.digits < 1)
            throw CLI::ValidationError("--digits must be a number of at least 1 (fractions such as 2.5 are allowed)");
        if (options.extension.empty())
            throw CLI::ValidationError("--ext must not be empty (use * for every file)");
    } catch (const CLI::ParseError& error) {
        // app.exit prints help to standard output or the error to standard error, and returns
        // CLI11's code, which is 0 for help. Every nonzero code is reported as 2.
        const int status = app.exit(error, std::cout, std::cerr);
        return {std::nullopt, status == 0 ? 0 : 2};
    }
    return {std::move(options), 0};
}

} // namespace quill::cli

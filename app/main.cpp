/*
 * Routes the command line three ways. A first argument naming a sub-command runs that command with
 * the whole argv. Help and version are answered from a parse that needs no display. Anything else
 * loads the windows' shared library from the plugin candidate paths and enters it through its
 * exported C symbol, so sub-commands and help never load Qt's widget libraries.
 */
#include "app/ProgramArguments.h"
#include "cli/RoundCommand.h"
#include "cli/UndoCommand.h"
#include "host/PluginCandidates.h"

#include <QDir>
#include <QMimeData>

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

// One sub-command: the word matched exactly against argv[1], its line in the help, and the
// function given the unchanged argc and argv, so argv[1] is still the command word there.
struct Command {
    const char* name;
    const char* summary;
    int (*run)(int argc, char** argv);
};

// The sub-commands: each runs without a display and takes the rest of the command line.
const Command kCommands[] = {
    {"round", "round workbooks from the command line, without a window", &quill::cli::runRound},
    {"undo", "restore the workbooks changed by the last run (or a given run)", &quill::cli::runUndo},
};

QString helpText()
{
    // Built from kCommands, so the help lists exactly the sub-commands main dispatches, in the
    // same order.
    std::vector<quill::ProgramCommand> commands;
    for (const Command& command : kCommands)
        commands.push_back({QString::fromUtf8(command.name), QString::fromUtf8(command.summary)});
    return quill::ProgramArguments::HelpText(commands);
}

QStringList rawArguments(int argc, char** argv)
{
    QStringList arguments;
    // Starts at 1 to drop the program path; each argument is decoded with the local 8-bit encoding
    // in which the system passes it.
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

// Opens the main window from the windows' library; what to print and return when it cannot.
int runWindows(int argc, char** argv)
{
    // Holds the text printed when no candidate works: this text when no candidate file exists,
    // otherwise the last failure seen.
    std::string problem = "quillmere_windows.so is not installed beside the program";
    for (const std::string& candidate : quill::host::PluginCandidates("quillmere_windows.so")) {
        std::error_code error;
        // The error_code overload keeps a path that cannot be inspected from throwing; such a path
        // is skipped like a missing one.
        if (!std::filesystem::exists(candidate, error))
            continue;
        // RTLD_NOW resolves every symbol at load time, so a library with unmet dependencies fails
        // here with a dlerror text rather than later; RTLD_LOCAL keeps its symbols out of the
        // global namespace.
        void* windows = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!windows) {
            problem = ::dlerror();
            continue;
        }
        using Entry = int (*)(int, char**);
        // The entry's return value becomes the exit status, and no later candidate is tried once
        // one loads and has the symbol.
        if (const auto entry = reinterpret_cast<Entry>(::dlsym(windows, "quillmere_windows_main")))
            return entry(argc, argv);
        problem = candidate + " is not Quillmere's windows library";
    }
    std::cerr << "quillmere: the window cannot be opened: " << problem
              << "\nThe command line still works: try \"quillmere --help\".\n";
    // Status 1 for a window that cannot open, apart from the 2 the windows' library returns for
    // refused arguments.
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    // Only argv[1] is compared, so a command word after an option is not taken as a sub-command;
    // with no arguments nothing matches.
    for (const Command& command : kCommands) {
        if (argc > 1 && std::strcmp(argv[1], command.name) == 0)
            return command.run(argc, argv);
    }
    // Help and version are answered before Qt looks for a display.
    const auto early = quill::ProgramArguments::Parse(rawArguments(argc, argv), QDir::currentPath(), false);
    // Help and version print to standard output and exit with 0.
    if (early.request == quill::ProgramArguments::Request::Help) {
        std::cout << helpText().toStdString();
        return 0;
    }
    if (early.request == quill::ProgramArguments::Request::Version) {
        std::cout << "quillmere " QUILLMERE_VERSION "\n";
        return 0;
    }
    // Everything else, a refused parse included, goes to the windows' library, which parses again
    // once Qt has taken its own options.
    return runWindows(argc, argv);
}

/*
 * Finds a desktop LibreOffice of the current user by scanning the process folders under a proc
 * root and reading each one's owner and NUL-separated command line. RunningSpreadsheet stands for
 * such an application: name() answers, and every other member throws HostError through refuse().
 */
#include "host/RunningSpreadsheet.h"

#include "host/embedded/EmbeddedInstance.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace quill::host {

namespace {

bool isDesktopOffice(const std::string& commandLine)
{
    // Arguments are separated by NUL characters; the first one is the program.
    std::string_view rest(commandLine);
    // The program name ends at the first NUL; with no NUL, find gives npos and substr takes the
    // whole text.
    std::string_view program = rest.substr(0, rest.find('\0'));
    if (const std::size_t slash = program.find_last_of('/'); slash != std::string_view::npos)
        program.remove_prefix(slash + 1);
    // Only the base name counts, so /usr/lib/libreoffice/program/soffice.bin matches.
    if (program != "soffice" && program != "soffice.bin")
        return false;
    // A headless instance (a converter, our own tests) is no desktop application.
    while (!rest.empty()) {
        const std::string_view argument = rest.substr(0, rest.find('\0'));
        if (argument == "--headless" || argument == "-headless")
            return false;
        // min keeps the last argument, which may lack a trailing NUL, from removing past the end
        // of the text.
        rest.remove_prefix(std::min(rest.size(), argument.size() + 1));
    }
    return true;
}

} // namespace

bool DesktopSpreadsheetRuns(const std::string& procRoot)
{
    std::error_code error;
    const uid_t me = ::getuid();
    // When the root cannot be opened, error is set and the loop runs zero times, so the answer is
    // false.
    for (const auto& entry : std::filesystem::directory_iterator(procRoot, error)) {
        const std::string name = entry.path().filename().string();
        // Only folders named by digits alone are processes; entries such as self are skipped.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        struct stat info { };
        // Processes that ended meanwhile or belong to another user are skipped.
        if (::stat(entry.path().c_str(), &info) != 0 || info.st_uid != me)
            continue;
        std::ifstream file(entry.path() / "cmdline", std::ios::binary);
        const std::string commandLine{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        if (isDesktopOffice(commandLine))
            return true;
    }
    return false;
}

std::string RunningSpreadsheet::name() const { return kApplicationName; }

namespace {
[[noreturn]] void refuse()
{
    throw HostError("The running desktop spreadsheet application cannot be driven from here.");
}
} // namespace

void RunningSpreadsheet::open(const std::string&) { refuse(); }

// refuse is noreturn, so the members that return a value need no return statement.
int RunningSpreadsheet::workbooksCount() const { refuse(); }

std::shared_ptr<Workbook> RunningSpreadsheet::workbook(int) const { refuse(); }

void RunningSpreadsheet::setVisible(bool) { refuse(); }

std::shared_ptr<Range> RunningSpreadsheet::inputBoxRange(const std::string&) { refuse(); }

void RunningSpreadsheet::quit() { refuse(); }

} // namespace quill::host

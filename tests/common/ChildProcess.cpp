/*
 * Runs a test body in a forked child and reports how the child ended. The child may drop to user
 * and group 65534 and cap its address space. It then runs the body and writes to a pipe its peak
 * resident memory in MB, a newline, and the body's result or exception message, then calls _exit.
 * The parent reads the pipe to end of file, reaps the child, and splits the report at the first
 * newline.
 */
#include "tests/common/ChildProcess.h"

#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

namespace fixtures {

namespace {

void limitAddressSpace(std::size_t ceiling)
{
    // The cap is the current VmSize plus ceiling, so what the ceiling bounds is the memory the
    // body adds.
    std::ifstream status("/proc/self/status");
    std::size_t virtualKb = 0;
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmSize:"))
            virtualKb = std::stoul(line.substr(7));
    const rlimit limit{virtualKb * 1024 + ceiling, virtualKb * 1024 + ceiling};
    if (::setrlimit(RLIMIT_AS, &limit) != 0)
        throw std::runtime_error("setrlimit failed");
}

[[noreturn]] void runChild(const std::function<std::string()>& body, const ChildOptions& options, int channel)
{
    // Groups and gid are changed before setuid, because once root is given up the process can no
    // longer change them.
    if (options.asNobody && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
        ::_exit(77);
    std::string report;
    int code = 0;
    // The limit is set inside the try, so a failing setrlimit ends up as exit code 1 with its
    // message, like a throwing body.
    try {
        if (options.addressCeiling > 0)
            limitAddressSpace(options.addressCeiling);
        report = body();
    } catch (const std::exception& error) {
        report = error.what();
        code = 1;
    }
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is in kilobytes on Linux, so this gives whole megabytes.
    report = std::to_string(usage.ru_maxrss / 1024) + "\n" + report;
    const ssize_t ignored = ::write(channel, report.data(), report.size());
    (void)ignored;
    ::_exit(code);
}

} // namespace

ChildResult runInChild(const std::function<std::string()>& body, const ChildOptions& options)
{
    int channel[2];
    if (::pipe(channel) != 0)
        throw std::runtime_error("pipe failed");
    // The parent closes the write end below, so that read sees end of file once the child exits.
    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        ::close(channel[0]);
        runChild(body, options, channel[1]);
    }
    ::close(channel[1]);
    std::string report;
    char buffer[512];
    // Reading everything before waitpid keeps a large report from blocking the child on a full
    // pipe.
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, static_cast<std::size_t>(got));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ChildResult result;
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    // A child that wrote nothing, such as one ending with exit 77 or by a signal, leaves no
    // newline here, so peakMb stays -1 and report stays empty.
    const auto newline = report.find('\n');
    if (newline != std::string::npos) {
        result.peakMb = std::stol(report.substr(0, newline));
        result.report = report.substr(newline + 1);
    }
    return result;
}

} // namespace fixtures

/*
 * Starts office processes and watches them from one detached thread. spawn queues a request and
 * blocks until that thread has forked the child, so every child is forked there. On each tick the
 * thread reaps exited children and kills a process group whose armed deadline has passed or whose
 * resident memory exceeds its limit, recording why. arm and disarm set the deadline around calls,
 * exitStatus and running poll, and end kills and reaps one process at once. All of this shared
 * state is guarded by m_mutex.
 */
#include "host/libreoffice/OfficeSupervisor.h"

#include "host/SpreadsheetHost.h"
#include "host/libreoffice/EmergencyCleanup.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quill::host {

namespace {

// How often deadlines and memory are looked at.
constexpr auto kTick = std::chrono::milliseconds(100);

// The second field of statm counts resident pages, so 2560 pages of 4096 bytes give 10 MiB; an
// unreadable file leaves 0, which never exceeds a limit.
std::uint64_t residentBytes(pid_t pid)
{
    std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
    std::uint64_t size = 0;
    std::uint64_t resident = 0;
    statm >> size >> resident;
    return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// Between fork and exec only async-signal-safe calls are allowed.
[[noreturn]] void becomeProgram(char* const* argv, pid_t parent, int devNull)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) // the parent died before the line above
        ::_exit(127);
    ::setpgid(0, 0);
    // The signal mask and ignored signals survive exec, so both are reset to give the program
    // default signal behaviour.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT}) {
        struct sigaction action { };
        action.sa_handler = SIG_DFL;
        ::sigaction(signal, &action, nullptr);
    }
    ::dup2(devNull, 0);
    ::dup2(devNull, 1);
    ::dup2(devNull, 2);
    ::close_range(3, ~0u, 0);
    ::execve(argv[0], argv, environ);
    ::_exit(127);
}

} // namespace

OfficeSupervisor& OfficeSupervisor::instance()
{
    // Never destroyed: the thread may still look at it while the program exits.
    static OfficeSupervisor* const supervisor = new OfficeSupervisor;
    return *supervisor;
}

OfficeSupervisor::OfficeSupervisor()
    : m_thread([this] { run(); })
{
    m_thread.detach();
}

pid_t OfficeSupervisor::spawn(const std::vector<std::string>& argv, std::uint64_t memoryLimit)
{
    Request request;
    request.argv = argv;
    request.memoryLimit = memoryLimit;
    std::unique_lock lock(m_mutex);
    if (m_stopping)
        throw HostError("The program is ending; no office process is started.");
    m_requests.push_back(&request);
    m_wake.notify_all();
    // The request lives on this stack frame; the wait keeps it alive until the thread sets done
    // under the same mutex.
    m_started.wait(lock, [&] { return request.done; });
    if (request.pid < 0)
        throw HostError("Cannot start " + argv.front() + ": " + request.error);
    return request.pid;
}

void OfficeSupervisor::startProcess(Request& request)
{
    std::vector<char*> argv;
    for (std::string& argument : request.argv)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // O_CLOEXEC keeps the descriptor out of the exec'd program, while the dup2 copies made for 0
    // to 2 do not carry the flag.
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devNull < 0) {
        request.error = std::strerror(errno);
        return;
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0)
        becomeProgram(argv.data(), parent, devNull);
    // errno is saved before close can overwrite it.
    const int forkError = errno;
    ::close(devNull);
    if (pid < 0) {
        request.error = std::strerror(forkError);
        return;
    }
    ::setpgid(pid, pid); // also here, so that the group exists before the child gets to it
    emergency::AddProcessGroup(pid);
    // The watch entry is made under the mutex that run holds, so check sees the process from this
    // tick on.
    m_processes[pid].memoryLimit = request.memoryLimit;
    request.pid = pid;
}

void OfficeSupervisor::run()
{
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        while (!m_requests.empty()) {
            Request* request = m_requests.front();
            m_requests.pop_front();
            startProcess(*request);
            request->done = true;
        }
        // Wakes every waiting spawn; each one checks its own done flag.
        m_started.notify_all();
        for (auto& [pid, watched] : m_processes)
            check(pid, watched);
        // A new request wakes the thread at once; otherwise it polls every kTick, so a deadline or
        // memory limit can be overrun by up to about 100 ms.
        m_wake.wait_for(lock, kTick);
    }
}

void OfficeSupervisor::check(pid_t pid, Watched& watched)
{
    // Once a child is reaped, its pid is never waited on or killed again, since the number may
    // already belong to another process.
    if (watched.status)
        return;
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
        watched.status = status;
        emergency::RemoveProcessGroup(pid);
        return;
    }
    if (watched.deadline && std::chrono::steady_clock::now() >= *watched.deadline) {
        // The reason is copied when the process is killed, so a later disarm or arm does not
        // change what endReason reports.
        watched.endReason = watched.armedReason;
        killGroup(pid);
    } else if (watched.memoryLimit > 0 && residentBytes(pid) > watched.memoryLimit) {
        // The limit is shown in MiB: 536870912 >> 20 gives 512.
        watched.endReason = "LibreOffice needed more than " + std::to_string(watched.memoryLimit >> 20)
            + " MB of memory, so it was stopped";
        killGroup(pid);
    }
}

// SIGKILL goes to the whole group and to the pid itself; the result of either kill is ignored.
void OfficeSupervisor::killGroup(pid_t pid)
{
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
}

void OfficeSupervisor::arm(pid_t pid, std::chrono::steady_clock::time_point deadline, std::string reason)
{
    const std::lock_guard lock(m_mutex);
    // A pid that is not watched, or was already ended, is ignored.
    if (auto found = m_processes.find(pid); found != m_processes.end()) {
        found->second.deadline = deadline;
        found->second.armedReason = std::move(reason);
    }
}

void OfficeSupervisor::disarm(pid_t pid)
{
    const std::lock_guard lock(m_mutex);
    if (auto found = m_processes.find(pid); found != m_processes.end())
        found->second.deadline.reset();
}

std::optional<int> OfficeSupervisor::exitStatus(pid_t pid)
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_processes.find(pid);
    // A pid that is not watched, for example one already removed by end(), reads as exited with
    // status 0.
    if (found == m_processes.end())
        return 0;
    // Checking here rather than waiting for the tick reports an exit at once, and it can also kill
    // a process whose deadline has passed.
    check(pid, found->second);
    return found->second.status;
}

std::string OfficeSupervisor::endReason(pid_t pid)
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_processes.find(pid);
    return found == m_processes.end() ? std::string() : found->second.endReason;
}

void OfficeSupervisor::end(pid_t pid)
{
    std::unique_lock lock(m_mutex);
    const auto found = m_processes.find(pid);
    if (found == m_processes.end())
        return;
    // Only a child that has not been reaped is killed and then waited for, which removes its
    // zombie.
    if (!found->second.status) {
        killGroup(pid);
        int status = 0;
        // SIGKILL cannot be caught; the wait is short.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
        emergency::RemoveProcessGroup(pid);
    }
    // Once the entry is gone, exitStatus reads 0 for this pid and arm and disarm do nothing.
    m_processes.erase(found);
}

void OfficeSupervisor::endAll()
{
    // running() takes the lock itself, so the pids are collected first and end locks once per pid.
    std::vector<pid_t> pids = running();
    for (const pid_t pid : pids)
        end(pid);
    const std::lock_guard lock(m_mutex);
    // Set after the processes have ended: the thread leaves its loop at its next wake, and any
    // later spawn throws.
    m_stopping = true;
    m_wake.notify_all();
}

std::vector<pid_t> OfficeSupervisor::running()
{
    const std::lock_guard lock(m_mutex);
    std::vector<pid_t> pids;
    for (auto& [pid, watched] : m_processes) {
        check(pid, watched);
        if (!watched.status)
            pids.push_back(pid);
    }
    return pids;
}

} // namespace quill::host

#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace quill::host {

// The one thread that starts the office processes and watches them. It
// lives as long as the program: the kernel ends every process it started
// when the program ends in any way, because the parent-death signal follows
// the thread that forked. It ends a process that overruns the deadline of
// its current call or its memory ceiling.
class OfficeSupervisor {
public:
    static OfficeSupervisor& instance();

    // Starts argv[0] (a full path) with the program's environment, in a
    // process group of its own, standard streams on /dev/null, and watches it:
    // past `memoryLimit` resident bytes it is ended. Throws HostError.
    pid_t spawn(const std::vector<std::string>& argv, std::uint64_t memoryLimit);
    // While armed, the process is ended at `deadline`; `reason` says why afterwards.
    void arm(pid_t pid, std::chrono::steady_clock::time_point deadline, std::string reason);
    void disarm(pid_t pid);
    // The wait status once the process has ended.
    std::optional<int> exitStatus(pid_t pid);
    // Why the supervisor ended the process; empty when it did not.
    std::string endReason(pid_t pid);
    // Ends the process (and its group) now and forgets it.
    void end(pid_t pid);
    // Ends every process; for the end of the program.
    void endAll();
    std::vector<pid_t> running();

private:
    struct Watched {
        std::uint64_t memoryLimit = 0;
        std::optional<std::chrono::steady_clock::time_point> deadline;
        std::string armedReason;
        std::string endReason;
        std::optional<int> status;
    };
    struct Request {
        std::vector<std::string> argv;
        std::uint64_t memoryLimit = 0;
        pid_t pid = -1;
        std::string error;
        bool done = false;
    };

    OfficeSupervisor();
    void run();
    void startProcess(Request& request);
    void check(pid_t pid, Watched& watched);
    void killGroup(pid_t pid);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_started;
    std::deque<Request*> m_requests;
    std::map<pid_t, Watched> m_processes;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace quill::host

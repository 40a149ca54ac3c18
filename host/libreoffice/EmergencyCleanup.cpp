#include "host/libreoffice/EmergencyCleanup.h"

#include <array>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace quill::host::emergency {

namespace {

// Fixed tables: a signal handler may neither allocate nor take locks.
constexpr std::size_t kGroups = 512;
constexpr std::size_t kFiles = 256;
constexpr std::size_t kPathBytes = 4096;

std::array<std::atomic<pid_t>, kGroups> g_groups{};
std::array<std::atomic<bool>, kFiles> g_fileUsed{};
char g_paths[kFiles][kPathBytes];
const std::array<int, 3> kSignals{SIGINT, SIGTERM, SIGHUP};

void killAndRemove()
{
    for (auto& group : g_groups)
        if (const pid_t pid = group.load(); pid > 0) {
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
        }
    for (std::size_t i = 0; i < kFiles; ++i)
        if (g_fileUsed[i].load())
            ::unlink(g_paths[i]);
}

void cleanUp(int signal)
{
    killAndRemove();
    // End the program as the signal would have.
    std::signal(signal, SIG_DFL);
    ::raise(signal);
}

void installOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // A program that ends at once (quick_exit) runs no destructor that would end the offices.
        std::at_quick_exit(killAndRemove);
        for (const int signal : kSignals) {
            struct sigaction current { };
            if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL
                || (current.sa_flags & SA_SIGINFO) != 0)
                continue; // the program handles or ignores it itself
            struct sigaction action { };
            action.sa_handler = cleanUp;
            sigemptyset(&action.sa_mask);
            ::sigaction(signal, &action, nullptr);
        }
    });
}

} // namespace

void AddProcessGroup(pid_t group)
{
    installOnce();
    for (auto& slot : g_groups) {
        pid_t empty = 0;
        if (slot.compare_exchange_strong(empty, group))
            return;
    }
}

void RemoveProcessGroup(pid_t group)
{
    for (auto& slot : g_groups) {
        pid_t expected = group;
        if (slot.compare_exchange_strong(expected, 0))
            return;
    }
}

int AddFile(const std::string& path)
{
    installOnce();
    if (path.size() >= kPathBytes)
        return -1;
    static std::mutex mutex; // only between registrations; the handler reads the flags
    const std::lock_guard lock(mutex);
    for (std::size_t i = 0; i < kFiles; ++i) {
        if (g_fileUsed[i].load())
            continue;
        std::memcpy(g_paths[i], path.c_str(), path.size() + 1);
        g_fileUsed[i].store(true);
        return static_cast<int>(i);
    }
    return -1;
}

void RemoveFile(int slot)
{
    if (slot >= 0 && static_cast<std::size_t>(slot) < kFiles)
        g_fileUsed[static_cast<std::size_t>(slot)].store(false);
}

} // namespace quill::host::emergency

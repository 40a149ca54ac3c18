#include "host/libreoffice/OfficePool.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace quill::host {

OfficePool& OfficePool::instance()
{
    // Never destroyed, and nothing of UNO is touched at exit: the UNO runtime
    // tears its own static objects down first, so releasing an office's
    // objects then would crash. The office processes end with the last host
    // (host/HostFactory), or else with the program: the kernel kills them when
    // it ends (their parent-death signal).
    static OfficePool* const pool = new OfficePool;
    return *pool;
}

namespace {

// The threads of an ended office's connection go away on their own once its pipe closes.
// Waits (at most a few seconds) until the number of this process's threads holds, so that
// none is half gone when the program ends: a leak check that stops every thread at exit
// crashed on one.
void letConnectionThreadsEnd()
{
    using namespace std::chrono_literals;
    const auto threads = [] {
        std::error_code error;
        const std::filesystem::directory_iterator tasks("/proc/self/task", error);
        return error ? 0 : std::distance(tasks, std::filesystem::directory_iterator());
    };
    auto last = threads();
    for (int i = 0, steady = 0; i < 150 && steady < 5; ++i) {
        std::this_thread::sleep_for(20ms);
        const auto now = threads();
        steady = now == last ? steady + 1 : 0;
        last = now;
    }
}

// Offices differ by how their process was started; the time limit goes with each call.
bool startedAlike(const OfficeSettings& a, const OfficeSettings& b)
{
    return a.programFolder == b.programFolder && a.cacheFolder == b.cacheFolder && a.memoryLimit == b.memoryLimit;
}

// An idle office killed from outside shows as lost only once its end has been
// noticed; until then the process is a zombie, or gone.
bool processRuns(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z' && line[close + 2] != 'X';
}

} // namespace

std::shared_ptr<Office> OfficePool::take(const OfficeSettings& settings)
{
    {
        const std::lock_guard lock(m_mutex);
        std::erase_if(m_idle, [](const std::shared_ptr<Office>& office) {
            return !office->usable() || !processRuns(office->pid());
        });
        for (auto it = m_idle.begin(); it != m_idle.end(); ++it) {
            if (!startedAlike((*it)->settings(), settings))
                continue;
            std::shared_ptr<Office> office = std::move(*it);
            m_idle.erase(it);
            return office;
        }
    }
    auto office = std::make_shared<Office>(settings);
    const std::lock_guard lock(m_mutex);
    std::erase_if(m_all, [](const std::weak_ptr<Office>& known) { return known.expired(); });
    m_all.push_back(office);
    return office;
}

void OfficePool::giveBack(std::shared_ptr<Office> office)
{
    if (!office || !office->usable())
        return; // its destructor ends whatever is left of it
    const std::lock_guard lock(m_mutex);
    m_idle.push_back(std::move(office));
}

std::vector<int> OfficePool::processes()
{
    const std::lock_guard lock(m_mutex);
    std::vector<int> pids;
    for (const std::weak_ptr<Office>& known : m_all)
        if (const std::shared_ptr<Office> office = known.lock(); office && office->usable())
            pids.push_back(office->pid());
    return pids;
}

void OfficePool::shutdown()
{
    std::vector<std::shared_ptr<Office>> offices;
    {
        const std::lock_guard lock(m_mutex);
        for (const std::weak_ptr<Office>& known : m_all)
            if (std::shared_ptr<Office> office = known.lock())
                offices.push_back(std::move(office));
        m_idle.clear();
        m_all.clear();
    }
    for (const std::shared_ptr<Office>& office : offices)
        office->end();
    if (!offices.empty())
        letConnectionThreadsEnd();
}

} // namespace quill::host

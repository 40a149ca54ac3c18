#include "cli/RoundRunner.h"

#include "xlsx/package/ThreadPool.h"

#include <sys/stat.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>

namespace quill::cli {

namespace {

// Two names of one file must not be worked on at once: a symbolic link and its
// target, or two hard links, are one file by device and inode (stat follows the
// links). Taken once before any job starts, as a save gives the file a new inode.
// A path with nothing there is known by its tidied text.
std::string fileIdentity(const std::string& path)
{
    struct stat status { };
    if (::stat(path.c_str(), &status) == 0)
        return std::to_string(status.st_dev) + ':' + std::to_string(status.st_ino);
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
    return "path:" + (error ? path : canonical.string());
}

// Hands out the files in list order and keeps each file to one job at a time.
class FileQueue {
public:
    explicit FileQueue(const std::vector<std::string>& files)
        : m_files(files)
    {
        for (const std::string& file : files)
            m_identities.push_back(fileIdentity(file));
    }

    // The next file's index, once no other job holds that file; false when all are handed out.
    bool take(std::size_t& index)
    {
        std::unique_lock lock(m_mutex);
        if (m_next == m_files.size())
            return false;
        index = m_next++;
        std::deque<std::size_t>& waiting = m_waiting[m_identities[index]];
        waiting.push_back(index);
        m_turn.wait(lock, [&] { return waiting.front() == index; });
        return true;
    }

    void release(std::size_t index)
    {
        {
            const std::lock_guard lock(m_mutex);
            auto found = m_waiting.find(m_identities[index]);
            found->second.pop_front();
            if (found->second.empty())
                m_waiting.erase(found);
        }
        m_turn.notify_all();
    }

private:
    const std::vector<std::string>& m_files;
    std::vector<std::string> m_identities;
    std::size_t m_next = 0;
    std::map<std::string, std::deque<std::size_t>> m_waiting;
    std::mutex m_mutex;
    std::condition_variable m_turn;
};

} // namespace

std::vector<FileOutcome> RoundFiles(const std::vector<std::string>& files, const RoundOptions& options,
                                    const HostFactory& makeHost, const std::function<void(const FileOutcome&)>& onDone,
                                    const ChangeListener& onChange,
                                    const std::function<void(const std::string&)>& onStart)
{
    std::vector<FileOutcome> outcomes(files.size());
    FileQueue queue(files);
    std::mutex reportMutex;
    const ChangeListener serialChange = onChange
        ? ChangeListener(
            [&](const std::string& path, const WalkProgress& at, const std::string& before, const std::string& after) {
                const std::lock_guard lock(reportMutex);
                onChange(path, at, before, after);
            })
        : ChangeListener();

    const auto work = [&] {
        // Made on the job's own thread, so that what a factory binds to a thread stays with that job.
        const std::unique_ptr<host::SpreadsheetHost> host = makeHost();
        std::size_t index = 0;
        while (queue.take(index)) {
            if (onStart)
                onStart(files[index]);
            outcomes[index] = RoundFile(*host, files[index], options, serialChange);
            queue.release(index);
            if (onDone) {
                const std::lock_guard lock(reportMutex);
                onDone(outcomes[index]);
            }
        }
    };

    const std::size_t jobs = std::min<std::size_t>(static_cast<std::size_t>(std::max(options.jobs, 1)), files.size());
    if (jobs <= 1) {
        work();
        return outcomes;
    }
    // The jobs are tasks on the process's pool rather than threads of their own: the
    // sheets and chunks a job hands to the pool then wait for these same threads
    // (or run on the job's), so the jobs keep no more threads busy than the pool has.
    xlsx::ThreadPool::sizeShared(static_cast<unsigned>(jobs));
    xlsx::ThreadPool& pool = xlsx::ThreadPool::shared();
    // A pool made before this call may be smaller: the job it has no worker for runs here.
    const std::size_t onPool = std::min<std::size_t>(jobs, pool.size());
    std::vector<std::future<void>> running;
    for (std::size_t i = 0; i < onPool; ++i)
        running.push_back(pool.submit(work));
    std::exception_ptr failure;
    if (onPool < jobs) {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // Every job ends before a failure leaves this frame, as they share its locals.
    for (std::future<void>& job : running)
        job.wait();
    for (std::future<void>& job : running)
        job.get();
    if (failure)
        std::rethrow_exception(failure);
    return outcomes;
}

} // namespace quill::cli

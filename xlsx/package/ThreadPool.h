#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

namespace xlsx {

// A small fixed set of worker threads, one set per process (shared()), so that
// several files, several sheets and the chunks of one large part all draw on the
// same cores instead of each starting threads of their own.
//
// A thread that runs a batch (forEach), a worker or not, takes part in that batch,
// so batches nest without deadlock and never keep more threads busy than the pool has.
class ThreadPool {
public:
    // `threads` workers (at least one).
    explicit ThreadPool(unsigned threads);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // The process's pool: as many workers as cores, or as sizeShared asked if more.
    static ThreadPool& shared();
    // At least `threads` workers in shared() (a command line running that many files
    // at once), when called before its first use; later calls change nothing.
    static void sizeShared(unsigned threads);

    unsigned size() const { return static_cast<unsigned>(m_workers.size()); }

    // Runs `task` on a worker; its result or exception comes out of the future.
    template <typename Task>
    auto submit(Task task) -> std::future<decltype(task())>
    {
        auto packaged = std::make_shared<std::packaged_task<decltype(task())()>>(std::move(task));
        auto result = packaged->get_future();
        post([packaged] { (*packaged)(); });
        return result;
    }

    // Calls body(0) … body(count - 1), spread over the workers, and returns when
    // every call has returned. When calls throw, the indices not yet started are
    // skipped and the exception of the lowest index that threw is rethrown.
    void forEach(std::size_t count, const std::function<void(std::size_t)>& body);

    // The same, with `first` run on the calling thread meanwhile: the workers start
    // on the indices at once (all but one, the calling thread counting as one, unless
    // there is only one), and the calling thread takes part once `first` has
    // returned, so that no core waits while either is left to do. When `first`
    // throws, the indices not yet started are skipped and its exception comes out
    // once the calls under way have returned; else the batch's, if any.
    void forEach(std::size_t count, const std::function<void(std::size_t)>& body, const std::function<void()>& first);

private:
    struct Batch;
    void post(std::function<void()> job);
    void work();
    static void runBatch(Batch& batch);

    std::vector<std::thread> m_workers;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::queue<std::function<void()>> m_jobs;
    bool m_stopping = false;
};

} // namespace xlsx

#include "xlsx/package/ThreadPool.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <utility>

namespace xlsx {

struct ThreadPool::Batch {
    Batch(std::size_t total, const std::function<void(std::size_t)>& work)
        : count(total)
        , body(work)
    {
    }
    const std::size_t count;
    const std::function<void(std::size_t)>& body;
    std::mutex mutex;
    std::condition_variable finished;
    std::size_t next = 0; // the next index to claim
    std::size_t done = 0; // indices claimed and returned (or skipped)
    std::size_t failedIndex = 0;
    std::exception_ptr failure;

    // After a failure, with the lock held: the indices not started count as done, unrun.
    void skipRest()
    {
        done += count - next;
        next = count;
    }
};

ThreadPool::ThreadPool(unsigned threads)
{
    threads = std::max(threads, 1u);
    m_workers.reserve(threads);
    for (unsigned i = 0; i < threads; ++i)
        m_workers.emplace_back([this] { work(); });
}

ThreadPool::~ThreadPool()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (std::thread& worker : m_workers)
        worker.join();
}

namespace {

std::atomic<unsigned> g_sharedSize{0};

} // namespace

ThreadPool& ThreadPool::shared()
{
    static ThreadPool pool(std::max({std::thread::hardware_concurrency(), g_sharedSize.load(), 1u}));
    return pool;
}

void ThreadPool::sizeShared(unsigned threads) { g_sharedSize = threads; }

void ThreadPool::post(std::function<void()> job)
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push(std::move(job));
    }
    m_wake.notify_one();
}

void ThreadPool::work()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            // Jobs still queued at shutdown are run, so that no future is left without a value.
            if (m_jobs.empty())
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop();
        }
        job();
    }
}

void ThreadPool::runBatch(Batch& batch)
{
    std::unique_lock lock(batch.mutex);
    while (batch.next < batch.count) {
        const std::size_t index = batch.next++;
        lock.unlock();
        std::exception_ptr failure;
        try {
            batch.body(index);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        if (failure) {
            if (!batch.failure || index < batch.failedIndex) {
                batch.failure = failure;
                batch.failedIndex = index;
            }
            batch.skipRest();
        }
        if (++batch.done == batch.count)
            batch.finished.notify_all();
    }
}

void ThreadPool::forEach(std::size_t count, const std::function<void(std::size_t)>& body) { forEach(count, body, {}); }

void ThreadPool::forEach(std::size_t count, const std::function<void(std::size_t)>& body,
                         const std::function<void()>& first)
{
    if (count == 0) {
        if (first)
            first();
        return;
    }
    // The helpers hold the batch alive: one may start only after the batch is over.
    auto batch = std::make_shared<Batch>(count, body);
    // The calling thread takes part, a worker or not: the batch then never waits for
    // a free worker (nor for workers that a forked child process does not have), and
    // it keeps no more threads busy than the pool has, `first` included, but for the
    // one helper that `first` always has. One thread more than there are cores left a
    // core idle at the end of every batch: the scheduler had put two helpers on one
    // core, and moved neither when the calling thread waited on the other.
    const std::size_t helpers = std::min<std::size_t>(size(), count) - 1 + (first && size() == 1 ? 1 : 0);
    for (std::size_t i = 0; i < helpers; ++i)
        post([batch] { runBatch(*batch); });
    std::exception_ptr firstFailure;
    if (first) {
        try {
            first();
        } catch (...) {
            firstFailure = std::current_exception();
            std::lock_guard lock(batch->mutex);
            batch->skipRest();
            if (batch->done == batch->count)
                batch->finished.notify_all();
        }
    }
    runBatch(*batch);
    std::exception_ptr failure;
    {
        std::unique_lock lock(batch->mutex);
        batch->finished.wait(lock, [&] { return batch->done == batch->count; });
        // Taken out of the batch: a helper that starts late may be the one to free the
        // batch, and must not free the exception while this thread still reads it.
        failure = std::move(batch->failure);
    }
    if (firstFailure)
        std::rethrow_exception(firstFailure);
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace xlsx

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
            batch.done += batch.count - batch.next; // the rest are skipped
            batch.next = batch.count;
        }
        if (++batch.done == batch.count)
            batch.finished.notify_all();
    }
}

void ThreadPool::forEach(std::size_t count, const std::function<void(std::size_t)>& body)
{
    if (count == 0)
        return;
    // The helpers hold the batch alive: one may start only after the batch is over.
    auto batch = std::make_shared<Batch>(count, body);
    // The calling thread takes part, a worker or not: the batch then never waits for
    // a free worker (nor for workers that a forked child process does not have), and
    // it keeps no more threads busy than the pool has.
    const std::size_t helpers = std::min<std::size_t>(size(), count) - 1;
    for (std::size_t i = 0; i < helpers; ++i)
        post([batch] { runBatch(*batch); });
    runBatch(*batch);
    std::exception_ptr failure;
    {
        std::unique_lock lock(batch->mutex);
        batch->finished.wait(lock, [&] { return batch->done == batch->count; });
        // Taken out of the batch: a helper that starts late may be the one to free the
        // batch, and must not free the exception while this thread still reads it.
        failure = std::move(batch->failure);
    }
    if (failure)
        std::rethrow_exception(failure);
}

void ThreadPool::runBeside(const std::function<void()>& beside, const std::function<void()>& here)
{
    struct Beside {
        std::mutex mutex;
        std::condition_variable finished;
        bool claimed = false;
        bool done = false;
        std::exception_ptr failure;
    };
    // The job holds the state alive; it touches `beside` only when it claims it first.
    auto state = std::make_shared<Beside>();
    const auto claim = [](Beside& shared) {
        std::lock_guard lock(shared.mutex);
        return !std::exchange(shared.claimed, true);
    };
    post([state, claim, &beside] {
        if (!claim(*state))
            return;
        std::exception_ptr failure;
        try {
            beside();
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard lock(state->mutex);
        state->failure = failure;
        state->done = true;
        state->finished.notify_all();
    });
    std::exception_ptr hereFailure;
    try {
        here();
    } catch (...) {
        hereFailure = std::current_exception();
    }
    if (claim(*state)) {
        // No worker took it.
        if (hereFailure)
            std::rethrow_exception(hereFailure);
        beside();
        return;
    }
    std::exception_ptr besideFailure;
    {
        std::unique_lock lock(state->mutex);
        state->finished.wait(lock, [&] { return state->done; });
        besideFailure = std::move(state->failure);
    }
    if (hereFailure)
        std::rethrow_exception(hereFailure);
    if (besideFailure)
        std::rethrow_exception(besideFailure);
}

} // namespace xlsx

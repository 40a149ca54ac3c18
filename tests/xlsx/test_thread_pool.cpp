/*
 * Tests xlsx::ThreadPool through its two entry points: submit, which hands back a future, and
 * forEach, which runs one call per index and can take an extra task that runs on the caller. The
 * tests cover empty and uneven batches, which failure forEach rethrows and when, and batches
 * nested inside pool tasks. They also check that a batch still finishes when every worker is
 * blocked, because the caller then runs the indices itself. The Concurrency helper records the
 * most calls seen inside one region at once, so a test can check that never more threads are busy
 * than the pool owns.
 */
#include "xlsx/package/ThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Counts the calls running at once and remembers the most seen.
class Concurrency {
public:
    // Raises m_most to the new running count without a lock: compare_exchange_weak reloads seen
    // when it fails, and the loop stops once now is no longer above it. For example, with m_most
    // at 1 and now at 2, the exchange stores 2; if another thread has stored 3 meanwhile, seen
    // becomes 3 and the loop ends.
    void enter()
    {
        const int now = ++m_running;
        for (int seen = m_most; now > seen && !m_most.compare_exchange_weak(seen, now);) { }
        // The 1 ms pause holds each call inside the region long enough for overlapping calls to be
        // counted.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void leave() { --m_running; }
    int most() const { return m_most; }

private:
    std::atomic<int> m_running{0};
    std::atomic<int> m_most{0};
};

} // namespace

TEST(ThreadPool, ForEachCallsEveryIndexOnceOnAnyNumberOfThreads)
{
    // Counts 0, 1, 2 and 257 cover an empty batch, batches smaller than the pool, and a count that
    // 2 and 3 do not divide evenly.
    for (unsigned threads : {1u, 2u, 3u}) {
        xlsx::ThreadPool pool(threads);
        for (std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{257}}) {
            // The counters are atomic because indices may run on different threads; each starts at
            // zero.
            std::vector<std::atomic<int>> calls(count);
            pool.forEach(count, [&](std::size_t i) { ++calls[i]; });
            for (std::size_t i = 0; i < count; ++i)
                EXPECT_EQ(calls[i], 1) << threads << " threads, index " << i << " of " << count;
        }
    }
}

TEST(ThreadPool, ForEachRethrowsTheLowestFailureAfterEveryStartedCallReturned)
{
    xlsx::ThreadPool pool(2);
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    try {
        // The 200 µs pause makes the calls overlap on both workers, so index 9 can fail while
        // index 5 is still running.
        pool.forEach(64, [&](std::size_t i) {
            ++running;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            --running;
            if (i == 5 || i == 9)
                throw std::runtime_error("failed at " + std::to_string(i));
        });
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        // Read at once in the handler: a nonzero count means some index body had not yet returned
        // when forEach threw.
        overlapped = running != 0;
        // 9 may have started before 5 failed, but 5 is the failure the sequential order would meet.
        EXPECT_STREQ(error.what(), "failed at 5");
    }
    EXPECT_FALSE(overlapped) << "a call was still running when forEach returned";
}

TEST(ThreadPool, NestedBatchesFinishAndKeepNoMoreThreadsBusyThanThePoolHas)
{
    // Three outer tasks on two workers each wait inside their own forEach, so the inner batches
    // must progress without free workers; 3 × 8 gives the expected 24.
    xlsx::ThreadPool pool(2);
    Concurrency busy;
    std::atomic<int> inner{0};
    // Files on the pool, each with sheets on the same pool, as a batch run of several files would.
    std::vector<std::future<void>> files;
    for (int f = 0; f < 3; ++f)
        files.push_back(pool.submit([&] {
            pool.forEach(8, [&](std::size_t) {
                busy.enter();
                ++inner;
                busy.leave();
            });
        }));
    for (auto& file : files)
        file.get();
    EXPECT_EQ(inner, 24);
    // The main thread only waits on the futures, so every inner call runs on a worker, and at most
    // the pool's 2 workers can be inside at once.
    EXPECT_LE(busy.most(), 2);

    // With one worker, both nested batches can only run on the thread that is already inside the
    // outer task: 3 × 2 = 6 calls.
    xlsx::ThreadPool single(1);
    int nested = 0;
    single.submit([&] { single.forEach(3, [&](std::size_t) { single.forEach(2, [&](std::size_t) { ++nested; }); }); })
        .get();
    EXPECT_EQ(nested, 6);
}

TEST(ThreadPool, ABatchFinishesWhileEveryWorkerIsBusyElsewhere)
{
    xlsx::ThreadPool pool(1);
    std::promise<void> release;
    // The worker blocks on the shared gate until release is set, so the 5 calls below can only run
    // on the caller.
    auto blocked = pool.submit([gate = release.get_future().share()] { gate.wait(); });
    std::atomic<int> calls{0};
    pool.forEach(5, [&](std::size_t) { ++calls; });
    EXPECT_EQ(calls, 5);
    // The worker is released and joined through its future before the pool goes out of scope.
    release.set_value();
    blocked.get();
}

TEST(ThreadPool, SubmitGivesTheResultOrTheException)
{
    xlsx::ThreadPool pool(2);
    EXPECT_EQ(pool.submit([] { return 6 * 7; }).get(), 42);
    auto failing = pool.submit([]() -> int { throw std::runtime_error("no"); });
    EXPECT_THROW(failing.get(), std::runtime_error);
    EXPECT_GE(xlsx::ThreadPool::shared().size(), 1u);
    // shared() must hand back the same pool on every call.
    EXPECT_EQ(&xlsx::ThreadPool::shared(), &xlsx::ThreadPool::shared());
}

TEST(ThreadPool, ForEachWithAFirstTaskStartsTheBatchOnTheWorkersOrRunsItAllOnTheCaller)
{
    xlsx::ThreadPool pool(1);
    // The only worker starts the batch while the caller runs its own task first.
    std::promise<std::thread::id> indexStarted;
    std::future<std::thread::id> started = indexStarted.get_future();
    std::vector<std::thread::id> ranOn(3);
    pool.forEach(
        ranOn.size(),
        [&](std::size_t i) {
            ranOn[i] = std::this_thread::get_id();
            if (i == 0)
                indexStarted.set_value(ranOn[i]);
        },
        [&] { ASSERT_EQ(started.wait_for(std::chrono::seconds(30)), std::future_status::ready); });
    // Index 0 started on the worker, not on the calling thread.
    EXPECT_NE(started.get(), std::this_thread::get_id());

    // With the only worker busy, the caller runs its task and then every index.
    std::promise<void> release;
    auto blocked = pool.submit([gate = release.get_future().share()] { gate.wait(); });
    bool firstRan = false;
    pool.forEach(
        ranOn.size(), [&](std::size_t i) { ranOn[i] = std::this_thread::get_id(); }, [&] { firstRan = true; });
    EXPECT_TRUE(firstRan);
    for (const std::thread::id& id : ranOn)
        EXPECT_EQ(id, std::this_thread::get_id());
    release.set_value();
    blocked.get();
    // No index at all: the task still runs.
    firstRan = false;
    pool.forEach(
        0, [](std::size_t) {}, [&] { firstRan = true; });
    EXPECT_TRUE(firstRan);
}

TEST(ThreadPool, ForEachWithAFirstTaskGivesItsFailureFirstAndSkipsWhatHasNotStarted)
{
    // A single worker lets the tests below decide whether any index can start before the caller's
    // task ends.
    xlsx::ThreadPool pool(1);
    // The worker is busy: when the task fails, no index has started and none runs.
    std::promise<void> release;
    auto blocked = pool.submit([gate = release.get_future().share()] { gate.wait(); });
    std::atomic<int> indicesRun{0};
    // The task fails while the worker is blocked; forEach rethrows that failure and does not go on
    // to run the indices on the caller.
    EXPECT_THROW(pool.forEach(
                     5, [&](std::size_t) { ++indicesRun; }, [] { throw std::logic_error("first"); }),
                 std::logic_error);
    EXPECT_EQ(indicesRun, 0);
    release.set_value();
    blocked.get();

    // Both fail: the task's failure comes out, once the index under way has returned.
    std::atomic<bool> indexReturned{false};
    try {
        // The worker takes the single index, which sets the flag and throws. The caller's task
        // spins until then and throws a logic_error, which must be the one rethrown. A
        // runtime_error coming out of forEach would escape the handler and fail the test.
        pool.forEach(
            1,
            [&](std::size_t) {
                indexReturned = true;
                throw std::runtime_error("index");
            },
            [&] {
                while (!indexReturned)
                    std::this_thread::yield();
                throw std::logic_error("first");
            });
        ADD_FAILURE() << "nothing thrown";
    } catch (const std::logic_error&) {
    }
    EXPECT_TRUE(indexReturned);
    // When the caller's task succeeds, a failing index is still rethrown.
    EXPECT_THROW(pool.forEach(
                     2, [](std::size_t) { throw std::runtime_error("index"); }, [] {}),
                 std::runtime_error);
}

#pragma once

#include "xlsx/package/ThreadPool.h"

#include <exception>
#include <functional>
#include <memory>

namespace xlsx {

// One piece of work queued on the pool whose owner needs it done later. finish()
// runs the work on the owner's thread when no worker has taken it yet, so waiting
// for it never depends on a free worker: jobs may keep every worker busy.
// Owned and called from one thread; only the work itself runs elsewhere.
class PoolTask {
public:
    PoolTask() = default;
    ~PoolTask();
    PoolTask(const PoolTask&) = delete;
    PoolTask& operator=(const PoolTask&) = delete;

    // Queues `work`; a task still pending is finished first.
    void start(ThreadPool& pool, std::function<void()> work);
    // Has work been started and not yet finished?
    bool pending() const { return m_state != nullptr; }
    // Returns once the work has run, here or on a worker; rethrows what it threw.
    void finish();
    // As finish(), but work no worker has taken is dropped; never throws.
    void cancel() noexcept;

private:
    struct State;
    void settle(bool run);
    std::shared_ptr<State> m_state;
};

} // namespace xlsx

#include "xlsx/package/PoolTask.h"

#include <condition_variable>
#include <mutex>
#include <utility>

namespace xlsx {

struct PoolTask::State {
    enum class Phase { Queued, Running, Done };
    std::mutex mutex;
    std::condition_variable done;
    Phase phase = Phase::Queued;
    std::function<void()> work;
    std::exception_ptr failure;

    // Claims the work; false when another thread has it (or it is over).
    bool claim()
    {
        const std::lock_guard lock(mutex);
        if (phase != Phase::Queued)
            return false;
        phase = Phase::Running;
        return true;
    }
    void run()
    {
        std::exception_ptr thrown;
        try {
            work();
        } catch (...) {
            thrown = std::current_exception();
        }
        {
            const std::lock_guard lock(mutex);
            failure = std::move(thrown);
            work = nullptr;
            phase = Phase::Done;
        }
        done.notify_all();
    }
};

PoolTask::~PoolTask() { cancel(); }

void PoolTask::start(ThreadPool& pool, std::function<void()> work)
{
    finish();
    auto state = std::make_shared<State>();
    state->work = std::move(work);
    m_state = state;
    pool.submit([state] {
        if (state->claim())
            state->run();
    });
}

void PoolTask::settle(bool run)
{
    const std::shared_ptr<State> state = std::move(m_state);
    m_state = nullptr;
    if (!state)
        return;
    if (state->claim()) {
        if (!run) {
            const std::lock_guard lock(state->mutex);
            state->work = nullptr;
            state->phase = State::Phase::Done;
            return;
        }
        state->run();
    }
    std::exception_ptr failure;
    {
        std::unique_lock lock(state->mutex);
        state->done.wait(lock, [&] { return state->phase == State::Phase::Done; });
        // Taken out: the queued job may be the one to free the state, later.
        failure = std::move(state->failure);
    }
    if (run && failure)
        std::rethrow_exception(failure);
}

void PoolTask::finish() { settle(true); }

void PoolTask::cancel() noexcept
{
    try {
        settle(false);
    } catch (...) {
        // Waiting cannot fail but for a broken mutex; a destructor has nobody to tell.
    }
}

} // namespace xlsx

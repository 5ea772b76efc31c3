/*
 * Counts detached threads so that a caller can block until none is running. Starting a task raises
 * the count, the thread lowers it once the task has ended or thrown, and the waiter sleeps until
 * it reaches zero, all under one mutex.
 */
#include "project/background_tasks.hpp"

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

namespace tovel {

namespace {

// Never destroyed: a detached task may end after static destruction began.
struct Running {
    std::mutex mutex;
    std::condition_variable idle;
    std::size_t count = 0;
};

Running& running() {
    static Running* state = new Running;
    return *state;
}

}  // namespace

void start_project_background_task(std::function<void()> task) {
    Running& state = running();
    {
        std::lock_guard lock(state.mutex);
        // Counted before the thread exists, so a wait that begins right after the start already
        // sees the task.
        ++state.count;
    }
    try {
        std::thread([task = std::move(task), &state] {
            try {
                task();
            } catch (...) {
            }
            std::lock_guard lock(state.mutex);
            if (--state.count == 0) state.idle.notify_all();
        }).detach();
    } catch (...) {
        // No thread took over the count, so it is lowered here; otherwise waiters would block for
        // good.
        std::lock_guard lock(state.mutex);
        if (--state.count == 0) state.idle.notify_all();
        throw;
    }
}

void wait_for_project_background_tasks() {
    Running& state = running();
    std::unique_lock lock(state.mutex);
    state.idle.wait(lock, [&] { return state.count == 0; });
}

}  // namespace tovel

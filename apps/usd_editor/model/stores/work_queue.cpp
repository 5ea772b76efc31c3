/*
 * Passes jobs from posting threads to one worker through a locked deque; the worker sleeps until a
 * job or a stop arrives.
 */
#include "apps/usd_editor/model/stores/work_queue.hpp"

namespace tovel::editor {

// The thread is the last member declared, so the lock, queue and flag exist before run() touches
// them.
WorkQueue::WorkQueue() : thread_([this] { run(); }) {}

WorkQueue::~WorkQueue() {
    {
        const std::lock_guard guard(lock_);
        stopping_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    thread_.join();
}

void WorkQueue::post(std::function<void()> job) {
    {
        const std::lock_guard guard(lock_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void WorkQueue::run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock guard(lock_);
            wake_.wait(guard, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Runs with the lock released, so a job can post another without deadlocking.
        job();
    }
}

}  // namespace tovel::editor

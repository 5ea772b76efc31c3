/*
 * Tasks wait in one queue that is filled at the back and emptied at the front, so they are taken
 * up in posting order. One mutex guards both the queue and the stop flag. The threads made by
 * start loop in run until stop sets the flag, wakes them and joins them; the destructor goes
 * through stop as well.
 */
#include "server/worker_pool.hpp"

namespace tovel::server {

WorkerPool::WorkerPool(std::size_t threads, std::size_t capacity)
    : thread_count_(threads == 0 ? 1 : threads), capacity_(capacity) {}

WorkerPool::~WorkerPool() { stop(); }

void WorkerPool::start() {
    for (std::size_t at = 0; at < thread_count_; ++at) threads_.emplace_back([this] { run(); });
}

bool WorkerPool::try_post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || queue_.size() >= capacity_) return false;
        queue_.push_back(std::move(task));
    }
    ready_.notify_one();
    return true;
}

void WorkerPool::stop() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        dropped.swap(queue_);
    }
    ready_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
    // Destroyed outside the lock: a task may own what its destruction frees.
    dropped.clear();
}

void WorkerPool::run() {
    while (true) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // Tested before the queue is touched, so a wakeup that finds both the flag and a
            // waiting task starts nothing new.
            if (stopping_) return;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        task();
    }
}

}  // namespace tovel::server

#pragma once

// A fixed set of threads taking tasks from a bounded queue. A full queue
// refuses the task instead of growing: the caller answers "busy".

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tovel::server {

class WorkerPool {
public:
    WorkerPool(std::size_t threads, std::size_t capacity);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void start();
    // False when the queue is full or the pool has stopped.
    [[nodiscard]] bool try_post(std::function<void()> task);
    // Lets the running tasks finish, drops the queued ones, joins; idempotent.
    void stop();

private:
    void run();

    std::size_t thread_count_;
    std::size_t capacity_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace tovel::server

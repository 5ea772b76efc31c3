/*
 * Runs posted tasks on one worker thread that is created on first use. A task goes from post()
 * into a heap ordered by due time; the worker sleeps until the top one is due and runs it with the
 * lock released, so a task may itself post another. A task counts as native work from posting
 * until it returns, and the idle wait relies on that.
 */
#include "apps/player/native/native_utility_queue.hpp"

#include "apps/player/native/native_http_session.hpp"
#include "apps/player/native/native_idle.hpp"

#include <condition_variable>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

namespace tovel::runtime {
namespace {

struct DelayedTask {
    std::chrono::steady_clock::time_point due;
    std::uint64_t sequence = 0;  // keeps tasks with the same due time in order
    std::function<void()> run;

    // With std::greater this puts the earliest due task on top; of two due together, sequence 3
    // runs before 4.
    bool operator>(const DelayedTask& other) const {
        return due != other.due ? due > other.due : sequence > other.sequence;
    }
};

class UtilityQueue {
public:
    UtilityQueue() : worker_([this] { run(); }) {}
    ~UtilityQueue() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        worker_.join();
    }

    void post(std::function<void()> task, std::chrono::milliseconds delay) {
        {
            std::lock_guard lock(mutex_);
            tasks_.push(DelayedTask{std::chrono::steady_clock::now() + delay, next_sequence_++, std::move(task)});
            native_work_started();
        }
        wake_.notify_all();
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        while (true) {
            if (stopping_) return;
            if (tasks_.empty()) {
                wake_.wait(lock);
                continue;
            }
            const auto due = tasks_.top().due;
            if (std::chrono::steady_clock::now() < due) {
                wake_.wait_until(lock, due);
                continue;
            }
            // Only the callable is moved out, because pop() still compares due and sequence.
            auto task = std::move(const_cast<DelayedTask&>(tasks_.top()).run);
            tasks_.pop();
            lock.unlock();
            task();
            // Comes after the task, so follow-up work it posts is counted before its own count
            // ends.
            native_work_finished();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::priority_queue<DelayedTask, std::vector<DelayedTask>, std::greater<>> tasks_;
    std::uint64_t next_sequence_ = 0;
    bool stopping_ = false;
    // Declared last, so the thread starts once the members it uses are constructed.
    std::thread worker_;
};

UtilityQueue& utility_queue() {
    static UtilityQueue queue;
    return queue;
}

}  // namespace

void run_on_utility_queue(std::function<void()> task, std::chrono::milliseconds delay) {
    utility_queue().post(std::move(task), delay);
}

void wait_for_native_clients_idle() { wait_for_native_work_idle(); }

}  // namespace tovel::runtime

#pragma once

// The outgoing queue of one server stream. Producers never block: a queue
// that is full is marked overrun and takes nothing more, so a slow reader
// cannot hold up the broadcast or make it skip a message. The stream's writer
// ends an overrun stream (its peer reconnects and starts from a fresh
// snapshot).

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace tovel::server {

template <class Message>
class StreamQueue {
public:
    using Item = std::shared_ptr<const Message>;
    enum class Wait { item, idle, overrun, closed };

    explicit StreamQueue(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}

    // False when the queue is closed or overrun (the item is dropped and the
    // stream will end).
    bool push(Item item) {
        bool taken = false;
        {
            std::lock_guard lock(mutex_);
            if (closed_ || overrun_) return false;
            if (items_.size() >= capacity_) {
                overrun_ = true;
                items_.clear();
            } else {
                items_.push_back(std::move(item));
                taken = true;
            }
        }
        ready_.notify_one();
        return taken;
    }

    [[nodiscard]] bool overrun() const {
        std::lock_guard lock(mutex_);
        return overrun_;
    }

    // Ends the stream: the writer sees `closed` once it drained nothing more.
    void close() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        ready_.notify_all();
    }

    // Waits at most `timeout` for the next item. Overrun and closed win over
    // queued items: an overrun stream is ended at once, and a closed one
    // belongs to a server that is stopping.
    Wait pop(Item& out, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        ready_.wait_for(lock, timeout, [&] { return closed_ || overrun_ || !items_.empty(); });
        if (overrun_) return Wait::overrun;
        if (closed_) return Wait::closed;
        if (items_.empty()) return Wait::idle;
        out = std::move(items_.front());
        items_.pop_front();
        return Wait::item;
    }

    // As pop, but takes every waiting item at once (in order), so that a
    // writer can send a burst with one flush.
    Wait pop_all(std::deque<Item>& out, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        ready_.wait_for(lock, timeout, [&] { return closed_ || overrun_ || !items_.empty(); });
        if (overrun_) return Wait::overrun;
        if (closed_) return Wait::closed;
        if (items_.empty()) return Wait::idle;
        out.swap(items_);
        return Wait::item;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Item> items_;
    std::size_t capacity_;
    bool closed_ = false;
    bool overrun_ = false;
};

}  // namespace tovel::server

/*
 * Callers queue lines under a lock and one thread takes them off in order, writing each to its own
 * pipe with the lock released. A single condition variable serves both directions: it wakes the
 * thread for new work or for stopping, and wakes drain callers when a line is finished. Since both
 * kinds of waiter share it, each signal goes to all of them and each waiter tests its own
 * condition.
 */
#include "apps/usd_editor/viewport/viewport_input_writer.hpp"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "apps/usd_editor/model/stores/scheduler.hpp"

namespace tovel::editor {

ViewportInputPipe::~ViewportInputPipe() {
    if (fd_ >= 0) ::close(fd_);
}

ViewportInputWriter::ViewportInputWriter(const MonotonicClock& clock, std::function<void(const std::string&)> log)
    : clock_(clock), log_(std::move(log)) {
    // Started in the body, when the other members are already initialised, because run() uses the
    // lock, the queue and the flags at once.
    thread_ = std::thread([this] {
        // Thread names are limited to 15 characters.
        pthread_setname_np(pthread_self(), "viewportInput");
        run();
    });
}

ViewportInputWriter::~ViewportInputWriter() {
    {
        const std::lock_guard guard(lock_);
        // Set under the lock so that the thread cannot miss it between testing its condition and
        // going to sleep.
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void ViewportInputWriter::write(std::shared_ptr<ViewportInputPipe> pipe, std::string bytes, WriteTimed timed) {
    {
        const std::lock_guard guard(lock_);
        queue_.push_back(Item{std::move(pipe), std::move(bytes), std::move(timed), clock_.nowNanoseconds()});
    }
    changed_.notify_all();
}

void ViewportInputWriter::drain() {
    std::unique_lock guard(lock_);
    // An empty queue is not enough: the line being written has already left it, and writing_
    // covers that gap.
    changed_.wait(guard, [this] { return queue_.empty() && !writing_; });
}

bool ViewportInputWriter::drainFor(std::chrono::milliseconds limit) {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, limit, [this] { return queue_.empty() && !writing_; });
}

void ViewportInputWriter::run() {
    std::unique_lock guard(lock_);
    for (;;) {
        changed_.wait(guard, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping with nothing left
        Item item = std::move(queue_.front());
        queue_.pop_front();
        writing_ = true;
        // The pipe can block for long, and callers must still be able to queue lines meanwhile.
        guard.unlock();

        const std::uint64_t startedAt = clock_.nowNanoseconds();
        std::string_view rest(item.bytes);
        int error = 0;
        while (!rest.empty()) {
            const ssize_t written = ::write(item.pipe->fd(), rest.data(), rest.size());
            if (written < 0) {
                if (errno == EINTR) continue;
                error = errno;
                break;
            }
            // A pipe may take only part of a line: if 4 of 10 bytes go, the next turn offers the
            // other 6.
            rest.remove_prefix(static_cast<std::size_t>(written));
        }
        if (error != 0) {
            log_(std::string("TovelUsdEditor: viewport client input write failed: ") + std::strerror(error));
        } else if (item.timed) {
            item.timed(item.enqueuedAt, startedAt, clock_.nowNanoseconds());
        }
        // Done before writing_ is cleared, so a drain that returns knows this line no longer holds
        // its pipe open.
        item.pipe.reset();  // the last line of a dropped pipe closes it here

        guard.lock();
        writing_ = false;
        changed_.notify_all();
    }
}

}  // namespace tovel::editor

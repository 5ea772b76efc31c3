#pragma once

// The session's queue of received events, shared by the reader and the
// session thread. Input is coalesced as it arrives: one pending resize,
// consecutive pointer moves collapsed to the latest, consecutive gestures of
// one kind summed.

#include "protocol/tovel_runtime.pb.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

namespace tovel::viewport {

struct TimedViewportEvent {
    tovel::protocol::v1::ViewportEvent event;
    std::chrono::steady_clock::time_point queued_at;
};

// Appends `event` to `events`, merging it into the last queued event where
// the rules above allow. Shared by the server's reader and the in-process adapter.
void coalesce_viewport_event(std::deque<TimedViewportEvent>& events, const tovel::protocol::v1::ViewportEvent& event,
                             std::chrono::steady_clock::time_point now);

class ViewportEventQueue {
public:
    explicit ViewportEventQueue(std::size_t capacity) : capacity_(capacity) {}

    // Reader: queues (or merges) one event; `close` marks the queue closed.
    // Blocks while the queue is full, until there is room or stop() is called.
    void push(const tovel::protocol::v1::ViewportEvent& event);
    // Reader: the stream has ended.
    void close();
    // Session thread at its end: no more waiting for room.
    void stop();

    // Session thread: takes the whole queue. With `wait`, blocks while the
    // queue is empty and not closed. `closed` tells whether the stream has ended.
    std::deque<TimedViewportEvent> take(bool wait, bool& closed);

    std::size_t size() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<TimedViewportEvent> events_;
    std::size_t capacity_;
    bool closed_ = false;
    bool stopped_ = false;
};

} // namespace tovel::viewport

/*
 * Passes viewport events from a reader to a session thread through one bounded deque guarded by
 * one mutex. push() merges or appends an event, and take() empties the deque in one go. Both
 * directions wait on the same condition variable, so wake-ups go to all waiters and each tests its
 * own predicate. The closed and stopped flags are never reset.
 */
#include "apps/viewport/server/viewport_event_queue.hpp"

#include <algorithm>

namespace tovel::viewport {

namespace pb = tovel::protocol::v1;

void coalesce_viewport_event(std::deque<TimedViewportEvent>& events, const pb::ViewportEvent& event,
                             std::chrono::steady_clock::time_point now) {
    TimedViewportEvent* last = events.empty() ? nullptr : &events.back();
    if (event.has_resize()) {
        // The new resize goes to the back: resize A, key, resize B leaves key, resize B. Erasing
        // invalidates `last`, so this branch must not use it.
        events.erase(std::remove_if(events.begin(), events.end(),
                                    [](const TimedViewportEvent& queued) { return queued.event.has_resize(); }),
                     events.end());
        events.push_back({event, now});
    } else if (event.has_gesture() && last != nullptr && last->event.has_gesture() &&
               last->event.gesture().kind() == event.gesture().kind()) {
        // Deltas of 3 and then 4 px become one gesture of 7. Only the tail is examined, so any
        // event in between keeps two gestures apart.
        auto* gesture = last->event.mutable_gesture();
        gesture->set_delta_x_px(gesture->delta_x_px() + event.gesture().delta_x_px());
        gesture->set_delta_y_px(gesture->delta_y_px() + event.gesture().delta_y_px());
        last->queued_at = now;
    } else if (event.has_pointer() && event.pointer().kind() == pb::ViewportPointerEvent::MOVE && last != nullptr &&
               last->event.has_pointer() && last->event.pointer().kind() == pb::ViewportPointerEvent::MOVE) {
        *last = {event, now};
    } else {
        events.push_back({event, now});
    }
}

void ViewportEventQueue::push(const pb::ViewportEvent& event) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Closing takes no slot, so it is recorded even while the queue is full.
    if (event.has_close()) {
        closed_ = true;
    } else {
        changed_.wait(lock, [this] { return events_.size() < capacity_ || stopped_; });
        if (stopped_) return;
        coalesce_viewport_event(events_, event, std::chrono::steady_clock::now());
    }
    lock.unlock();
    changed_.notify_all();
}

void ViewportEventQueue::close() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
}

void ViewportEventQueue::stop() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
    }
    changed_.notify_all();
}

std::deque<TimedViewportEvent> ViewportEventQueue::take(bool wait, bool& closed) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (wait) changed_.wait(lock, [this] { return !events_.empty() || closed_; });
    std::deque<TimedViewportEvent> batch;
    batch.swap(events_);
    // Read under the same lock as the swap: true can arrive together with the last events.
    closed = closed_;
    lock.unlock();
    changed_.notify_all(); // room for a reader held back by a full queue
    return batch;
}

std::size_t ViewportEventQueue::size() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return events_.size();
}

} // namespace tovel::viewport

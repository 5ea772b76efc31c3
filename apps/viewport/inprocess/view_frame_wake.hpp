#pragma once

// The in-process view's wake between ticks. The view's drawing loop ticks at
// the screen rate, so a change that comes right after a tick would wait most
// of a frame before anything looks at it. Armed while the loop has nothing to
// draw, the renderer's next request for a frame (from any thread: a live edit
// from the stream, a finished load) queues the loop's step on the loop's own
// thread at once; `queue` does the same for the host's own input lines.
// Steps are coalesced: one is queued at a time. The renderer holds one waker
// for the whole process, so the last view to arm is the one woken.

#include <QObject>

#include <atomic>
#include <functional>

namespace vorn::ipad {

class ViewFrameWake {
public:
    // `step` runs on `target`'s thread, never after `target` or this is gone.
    ViewFrameWake(QObject* target, std::function<void()> step);
    ~ViewFrameWake();
    ViewFrameWake(const ViewFrameWake&) = delete;
    ViewFrameWake& operator=(const ViewFrameWake&) = delete;

    // The next request for a frame queues the step once.
    void arm();
    // A frame is being drawn: requests made during it are its own or the
    // next tick's, never a second frame right behind it.
    void disarm();
    // Queues the step unless one is queued already. Any thread.
    void queue();

private:
    static void wake(void* context);

    QObject* target_;
    std::function<void()> step_;
    std::atomic<bool> queued_{false};
};

}  // namespace vorn::ipad

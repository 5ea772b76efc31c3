#include "apps/viewport/inprocess/view_frame_wake.hpp"

#include "engine/render/varev_renderer.hpp"

#include <mutex>

namespace vorn::ipad {

namespace {

// The renderer may call its waker on a stream thread just as the view goes:
// the waker it holds names this process-wide slot, never the wake, and the
// slot forgets a wake under its lock before the wake is destroyed.
struct WakeSlot {
    std::mutex mutex;
    ViewFrameWake* owner = nullptr;
};

WakeSlot& wake_slot() {
    static WakeSlot slot;
    return slot;
}

}  // namespace

ViewFrameWake::ViewFrameWake(QObject* target, std::function<void()> step) : target_(target), step_(std::move(step)) {}

ViewFrameWake::~ViewFrameWake() {
    WakeSlot& slot = wake_slot();
    const std::lock_guard<std::mutex> lock(slot.mutex);
    if (slot.owner != this) return;
    slot.owner = nullptr;
    tovel::runtime::varev_renderer_arm_frame_waker(nullptr);
}

void ViewFrameWake::arm() {
    static const tovel::runtime::VarevFrameWaker waker{&ViewFrameWake::wake, &wake_slot()};
    WakeSlot& slot = wake_slot();
    {
        const std::lock_guard<std::mutex> lock(slot.mutex);
        slot.owner = this;
    }
    tovel::runtime::varev_renderer_arm_frame_waker(&waker);
}

void ViewFrameWake::disarm() { tovel::runtime::varev_renderer_arm_frame_waker(nullptr); }

void ViewFrameWake::queue() {
    if (queued_.exchange(true)) return;
    // A queued call to a target that is destroyed before it runs is dropped
    // with the target's other posted events; this object dies with the
    // target, on its thread, so no call runs after it either.
    QMetaObject::invokeMethod(
        target_,
        [this] {
            queued_.store(false);
            if (step_) step_();
        },
        Qt::QueuedConnection);
}

void ViewFrameWake::wake(void* context) {
    auto* slot = static_cast<WakeSlot*>(context);
    const std::lock_guard<std::mutex> lock(slot->mutex);
    if (slot->owner != nullptr) slot->owner->queue();
}

}  // namespace vorn::ipad

#include "engine/render/state/frame_demand.hpp"

#include <atomic>

namespace tovel::runtime {

namespace {

// The first frame is always due.
std::atomic<bool> requested{true};
std::atomic<bool> continuing{false};
// The frame begun was drawn though none was due: the host draws at its own
// pace (the player draws every refresh), so its frames stream anyway.
std::atomic<bool> unasked{false};
std::atomic<const FrameWaker*> armed{nullptr};

} // namespace

void request_frame() {
    requested.store(true, std::memory_order_release);
    if (const FrameWaker* waker = armed.exchange(nullptr, std::memory_order_acq_rel)) waker->wake(waker->context);
}

void arm_frame_waker(const FrameWaker* waker) { armed.store(waker, std::memory_order_release); }

bool frame_due() {
    return requested.load(std::memory_order_acquire) || continuing.load(std::memory_order_acquire);
}

void begin_frame_demand(bool new_size) {
    const bool asked = requested.exchange(false, std::memory_order_acq_rel) || new_size;
    unasked.store(!asked && !continuing.load(std::memory_order_acquire), std::memory_order_release);
}

void end_frame_demand(bool continues) { continuing.store(continues, std::memory_order_release); }

bool frames_streaming() {
    return continuing.load(std::memory_order_acquire) || unasked.load(std::memory_order_acquire);
}

} // namespace tovel::runtime

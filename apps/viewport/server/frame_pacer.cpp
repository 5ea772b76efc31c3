/*
 * Paces a session thread on a fixed time grid: each wait moves next_deadline_ to a later grid
 * point and sleeps on the semaphore until then, unless a wake request cuts it short. The request
 * itself is carried by wake_requested_, while the semaphore merely interrupts the sleep, so a
 * leftover token without the flag does not end a wait. next_deadline_ has no lock and belongs to
 * the session thread.
 */
#include "apps/viewport/server/frame_pacer.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>

namespace tovel::viewport {

double frame_rate_from_text(const char* text) {
    if (text == nullptr || *text == '\0') return 60.0;
    errno = 0;
    char* end = nullptr;
    const double rate = std::strtod(text, &end);
    if (end == text || errno == ERANGE) return 60.0;
    if (std::isnan(rate)) return rate;
    return std::clamp(rate, 15.0, 120.0);
}

double target_frame_rate() {
    static const double rate = frame_rate_from_text(std::getenv("TOVEL_VIEWPORT_FRAME_RATE"));
    return rate;
}

std::uint64_t frame_interval_ns(double rate) {
    // NaN fails this comparison and so takes the 15 fps branch. The fraction is cut off later: 60
    // gives 16666666 ns.
    const double interval = rate >= 15.0 ? 1e9 / std::min(rate, 120.0) : 1e9 / 15.0;
    return std::max<std::uint64_t>(1, static_cast<std::uint64_t>(interval));
}

std::uint64_t next_timer_deadline(std::uint64_t deadline, std::uint64_t now, std::uint64_t interval) {
    deadline += interval;
    // With deadline 100, interval 10 and now 137, the step above gives 110, which is 27 late, so 1
    // + 27 / 10 = 3 intervals are added and the result is 140. The interval must not be zero.
    if (now >= deadline) deadline += interval * (1 + (now - deadline) / interval);
    return deadline;
}

std::uint64_t host_time_ns() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

FramePacer::FramePacer() : FramePacer(frame_interval_ns(target_frame_rate())) {
    (void)std::getenv("TOVEL_VIEWPORT_DISPLAY_ID");
}

FramePacer::FramePacer(std::uint64_t interval_ns) : interval_ns_(std::max<std::uint64_t>(1, interval_ns)) {
    next_deadline_ = host_time_ns();
}

void FramePacer::wait_for_next_frame() {
    next_deadline_ = next_timer_deadline(next_deadline_, host_time_ns(), interval_ns_);
    // The deadline has already moved on, so a wake skips the sleep without shifting the grid.
    if (wake_requested_.exchange(false)) return;
    const auto deadline = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(next_deadline_));
    // The sleep is a timed wait on the semaphore so that a wake request ends
    // it; signals left from requests already honoured are taken first.
    while (semaphore_.try_acquire()) {
    }
    if (wake_requested_.exchange(false)) return;
    while (std::chrono::steady_clock::now() < deadline) {
        if (semaphore_.try_acquire_until(deadline) && wake_requested_.exchange(false)) return;
    }
    wake_requested_.store(false);
}

void FramePacer::reset() {
    next_deadline_ = host_time_ns();
    wake_requested_.store(false);
    while (semaphore_.try_acquire()) {
    }
}

void FramePacer::request_wake() {
    // The flag goes up before the release, so that a waiter woken by the token finds it set.
    wake_requested_.store(true);
    semaphore_.release();
}

} // namespace tovel::viewport

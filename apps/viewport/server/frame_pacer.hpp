#pragma once

// Frame pacing of a viewport session. There is no display link here: the
// pacer always runs on its timer, one tick per frame interval on a fixed grid.
// A wake request (a `simulation` event) ends the current wait at once so that
// play, pause and reset show on the next frame.

#include <atomic>
#include <cstdint>
#include <semaphore>

namespace tovel::viewport {

// The target rate from the text of TOVEL_VIEWPORT_FRAME_RATE (null or empty:
// 60; no number at the start or out of range: 60; otherwise clamped to
// 15..120; "nan" passes through and gives the 15 fps interval).
double frame_rate_from_text(const char* text);
// frame_rate_from_text of the environment, worked out once per process.
double target_frame_rate();
// Whole nanoseconds of one frame at `rate` (15 fps below 15 or for NaN), at least 1.
std::uint64_t frame_interval_ns(double rate);

// Timer mode's next tick: `deadline` advanced by one interval, then, when
// `now` has reached it, to the first grid point after `now` (missed ticks are
// skipped, never made up).
std::uint64_t next_timer_deadline(std::uint64_t deadline, std::uint64_t now, std::uint64_t interval);

class FramePacer {
public:
    // Reads the target rate; TOVEL_VIEWPORT_DISPLAY_ID is read and ignored
    // (no display link on this platform).
    FramePacer();
    explicit FramePacer(std::uint64_t interval_ns);

    std::uint64_t interval_ns() const { return interval_ns_; }

    // Session thread: blocks until the next tick or a wake request.
    void wait_for_next_frame();
    // Session thread, at every `open`: the grid starts now, pending wakes are dropped.
    void reset();
    // Reader thread, after a `simulation` event.
    void request_wake();

private:
    std::uint64_t interval_ns_;
    std::uint64_t next_deadline_ = 0;
    std::atomic<bool> wake_requested_{false};
    std::counting_semaphore<> semaphore_{0};
};

// Monotonic host time in nanoseconds.
std::uint64_t host_time_ns();

} // namespace tovel::viewport

#pragma once

// Frame pacing statistics behind the "frame-pacing" timing line: frame
// count, host dt and the interval between frame calls, printed and reset
// every two seconds while timing logs are on.

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>

namespace tovel::runtime {

class FramePacing {
public:
    using Clock = std::chrono::steady_clock;

    // Records one frame called at `now` with the host's `dt`; writes the
    // pacing line to `out` and starts a new window once two seconds passed
    // since the window start (taken at the first call).
    void record(Clock::time_point now, float dt, std::ostream& out);

private:
    std::optional<Clock::time_point> window_start_;
    std::optional<Clock::time_point> previous_frame_;
    std::uint32_t frame_count_ = 0;
    double dt_sum_ = 0.0;
    float dt_min_ = std::numeric_limits<float>::max();
    float dt_max_ = 0.0f;
    std::uint32_t interval_count_ = 0;
    double interval_sum_ = 0.0;
    double interval_min_ = std::numeric_limits<double>::max();
    double interval_max_ = 0.0;
};

} // namespace tovel::runtime

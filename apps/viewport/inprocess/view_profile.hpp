#pragma once

// The in-process view's optional profile (TOVEL_VIEWPORT_PROFILE): frames per
// second and the delay from an input line to the next drawn frame, reported
// once per window of at least two seconds. Times are seconds on one monotonic
// clock, always above 0; the caller owns the clock, so the arithmetic can be
// checked without one.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::ipad {

// On when set, not empty and not "0".
[[nodiscard]] bool viewport_profile_enabled(const char* value);

// Whether a command line is input whose latency the profile measures.
[[nodiscard]] bool is_profiled_input_line(std::string_view line);

class ViewProfile {
public:
    static constexpr double kWindowSeconds = 2.0;

    // An input line was submitted at `now`; a later one before the next frame
    // replaces it (the delay is measured from the latest input).
    void note_input(double now) { last_input_ = now; }

    // A frame was drawn at `now`. Returns the report line when this frame
    // closes a window; the next window starts at `now`.
    std::optional<std::string> note_frame(double now);

    [[nodiscard]] std::uint64_t frames() const { return frames_; }
    [[nodiscard]] std::uint64_t samples() const { return samples_; }
    [[nodiscard]] double latency_total_ms() const { return latency_total_ms_; }
    [[nodiscard]] bool input_pending() const { return last_input_ > 0.0; }

private:
    std::uint64_t frames_ = 0;
    double window_start_ = 0.0;
    double last_input_ = 0.0;
    double latency_total_ms_ = 0.0;
    std::uint64_t samples_ = 0;
};

} // namespace vorn::ipad

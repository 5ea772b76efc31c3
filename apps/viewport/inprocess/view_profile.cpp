/*
 * Accumulates frame counts and input delays between calls and turns them into one text line when a
 * window closes. The two free functions decide whether a profile is kept and which command lines
 * count as input.
 */
#include "apps/viewport/inprocess/view_profile.hpp"

#include "apps/viewport/inprocess/fixed_text.hpp"

namespace vorn::ipad {

bool viewport_profile_enabled(const char* value) {
    return value != nullptr && value[0] != '\0' && std::string_view(value) != "0";
}

bool is_profiled_input_line(std::string_view line) {
    for (const std::string_view prefix : {"move|", "down|", "up|", "gesture|"}) {
        if (line.starts_with(prefix)) return true;
    }
    return false;
}

std::optional<std::string> ViewProfile::note_frame(double now) {
    if (window_start_ == 0.0) window_start_ = now;
    ++frames_;
    if (last_input_ > 0.0) {
        latency_total_ms_ += (now - last_input_) * 1000.0;
        ++samples_;
        // Cleared so that one input gives one sample: input at 5.000 and a frame at 5.016 add 16
        // ms, and the frames after it add nothing.
        last_input_ = 0.0;
    }
    const double window = now - window_start_;
    // Returning here also keeps a zero window out of the division below.
    if (window < kWindowSeconds) return std::nullopt;
    const double fps = static_cast<double>(frames_) / window;
    const double latency = samples_ > 0 ? latency_total_ms_ / static_cast<double>(samples_) : 0.0;
    std::string line = "Vorn viewport profile direct-present fps=" + fixed_text(fps, 2) +
                       " input-to-next-frame-ms=" + fixed_text(latency, 3) + " samples=" + std::to_string(samples_);
    window_start_ = now;
    frames_ = 0;
    latency_total_ms_ = 0.0;
    samples_ = 0;
    return line;
}

} // namespace vorn::ipad

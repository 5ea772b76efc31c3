#pragma once

// How the frame turns the host's dt into the renderer clock step and the
// world's tick delta. A non-finite dt counts as 0 for the tick and advances
// the clock by one 60 Hz frame, so neither the clock nor the world is ever
// poisoned by one bad host reading.

#include <cmath>

namespace tovel::runtime {

[[nodiscard]] inline float renderer_clock_step(float dt) {
    if (!std::isfinite(dt) || dt <= 0.0f) return 1.0f / 60.0f;
    return dt > 0.1f ? 0.1f : dt;
}

[[nodiscard]] inline float world_tick_delta(float dt) { return std::isfinite(dt) ? dt : 0.0f; }

} // namespace tovel::runtime

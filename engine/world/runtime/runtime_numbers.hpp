#pragma once

#include <cmath>

namespace tovel::runtime {

// NaN and the infinities become 0. Frame times and input values come from
// outside the world; a NaN that got in would stay in the accumulator, the
// clock and every pose derived from them, and reach the physics engine.
[[nodiscard]] inline float zero_if_not_finite(float value) { return std::isfinite(value) ? value : 0.0f; }

}  // namespace tovel::runtime

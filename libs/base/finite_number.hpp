#pragma once

#include <cmath>

namespace tovel {

// Pointer positions, stick values and gains reach the engine from outside
// (windows, controllers, scripts, peers): a NaN or an infinity there would
// spread through every sum it enters, so such inputs count as 0.
[[nodiscard]] inline float finite_or_zero(float value) { return std::isfinite(value) ? value : 0.0f; }

}  // namespace tovel

#pragma once

// The small component systems a simulated tick runs after the motion jobs,
// in this order: animation playback clocks, UV animation tweens, keyboard
// movement, then the authored motions ping-pong, 2D orbit, 2D spin and pulse
// scale. Each skips entities disabled in the hierarchy.
//
// The authored motions are functions of the world's elapsed time applied to
// the pose the tick reset to base this frame, so they never accumulate.

#include "engine/world/runtime_input_frame.hpp"
#include "engine/world/runtime_registry.hpp"

namespace tovel {

void advance_animation_playback(RuntimeRegistry& registry, float dt);
void advance_uv_animations(RuntimeRegistry& registry, float dt);
void apply_keyboard_movement(RuntimeRegistry& registry, const RuntimeInputFrame& input, float dt);
void apply_authored_motions(RuntimeRegistry& registry, float elapsed_seconds);

// All of the above in their order.
void run_playback_systems(RuntimeRegistry& registry, const RuntimeInputFrame& input, float dt,
                          float elapsed_seconds);

// One UV channel at progress `t` in [0, 1]: exact at both ends and never
// beyond `to`, whatever the rounding of the interpolation.
[[nodiscard]] float uv_channel_value(float from, float to, float t);

// The keyboard and touch axes as one movement vector: each component
// clamped to [-1, 1], then shortened to length 1 when longer.
[[nodiscard]] std::array<float, 2> keyboard_movement_input(const RuntimeInputFrame& input);

}  // namespace tovel

#pragma once

// The free camera's framing animation, advanced once per frame.

#include "engine/render/state/runtime_app_state.hpp"

namespace tovel::runtime {

// Advances an active animation by `dt` (clamped to 0 .. 1/30 s; a non-finite
// dt counts as 0): eased with smoothstep, yaw the short way round. At the end
// the free camera and the drag copy become the end pose and the animation
// stops.
void advance_camera_transition_locked(RuntimeAppState& state, float dt);

// The start-up orbit: the eye at (1.6, 1.15, 2.6) looking at the origin.
[[nodiscard]] FreeCameraPose startup_free_camera_pose();

} // namespace tovel::runtime

#pragma once

// The view state: the render, light and camera lists flattened out of the
// world, and the camera of the frame. Callers hold the state mutex.

#include "engine/render/state/render_records.hpp"

namespace tovel::runtime {

struct RuntimeAppState;

// Rebuilds the three lists from the world's registry (entities enabled in
// the hierarchy, ascending id) with their world poses.
void refresh_view_state_locked(RuntimeAppState& state);
// Moves the listed items to the world's current poses; the lists keep their members.
void refresh_runtime_transforms_locked(RuntimeAppState& state);
// The first primary scene camera, else the default eye (1.6, 1.15, 2.6) looking at the origin.
[[nodiscard]] CameraView active_camera_locked(const RuntimeAppState& state);

} // namespace tovel::runtime

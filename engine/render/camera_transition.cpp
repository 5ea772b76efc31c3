/*
 * Provides the free camera's opening pose and moves the camera between two stored poses over time.
 * Each step is computed from the start pose and the elapsed time, not from the previous frame's
 * pose, so rounding does not build up.
 */
#include "engine/render/camera_transition.hpp"

#include <algorithm>
#include <cmath>

namespace tovel::runtime {

FreeCameraPose startup_free_camera_pose() {
    FreeCameraPose pose;
    pose.target = {0.0f, 0.0f, 0.0f};
    pose.yaw = std::atan2(1.6f, 2.6f);
    // Yaw is atan2(x, z) of the eye, pitch is asin(y / distance) with 1.15 / 3.2622845 =
    // 0.3525137, and distance is the length of (1.6, 1.15, 2.6). The three must be changed
    // together.
    pose.pitch = std::asin(0.3525137f);
    pose.distance = 3.2622845f;
    return pose;
}

void advance_camera_transition_locked(RuntimeAppState& state, float dt) {
    if (!state.camera_animation_active) return;
    const float step = std::isfinite(dt) ? std::clamp(dt, 0.0f, 1.0f / 30.0f) : 0.0f;
    state.camera_animation_elapsed += step;
    // The floor of 0.001 keeps a zero or negative duration from dividing by zero.
    const float t = state.camera_animation_elapsed / std::max(state.camera_animation_duration, 0.001f);
    const FreeCameraPose& start = state.camera_animation_start_pose;
    const FreeCameraPose& goal = state.camera_animation_end_pose;
    if (t >= 1.0f) {
        state.free_camera_pose = goal;
        state.camera_drag_start_pose = goal;
        state.camera_animation_active = false;
        state.camera_animation_elapsed = 0.0f;
        return;
    }
    const float u = std::clamp(t, 0.0f, 1.0f);
    const float s = u * u * (3.0f - 2.0f * u);
    constexpr float kPi = 3.14159265358979f;
    // Wrapped into -pi to pi: from yaw 3.0 to -3.0 the difference -6.0 becomes about 0.283, so the
    // camera turns a little instead of almost all the way round.
    float d = goal.yaw - start.yaw;
    while (d > kPi) d -= 2.0f * kPi;
    while (d < -kPi) d += 2.0f * kPi;
    FreeCameraPose& pose = state.free_camera_pose;
    for (int i = 0; i < 3; ++i) pose.target[i] = start.target[i] + s * (goal.target[i] - start.target[i]);
    pose.pitch = start.pitch + s * (goal.pitch - start.pitch);
    pose.distance = start.distance + s * (goal.distance - start.distance);
    pose.yaw = start.yaw + s * d;
}

} // namespace tovel::runtime

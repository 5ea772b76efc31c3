#pragma once

// The arithmetic of one transform-gizmo drag step that needs no state: the
// world distance a pointer motion means along an axis, the shortest-arc
// rotation, Euler extraction, the local scale axis a world handle drives,
// snapping and the scale factor.

#include "engine/render/state/render_records.hpp"

#include <array>
#include <optional>

namespace tovel::runtime {

using Pixel = std::array<float, 2>;

// The world distance along `axis` (from `origin`) whose screen image matches
// the pointer's motion since `start`, projected onto the axis' screen
// direction; 0 when the axis does not project or points at the camera.
[[nodiscard]] float drag_axis_delta(Vec3 origin, Vec3 axis, Pixel pointer, Pixel start, const CameraView& camera,
                                    int frame_width, int frame_height);

// The rotation turning `from` onto `to` the short way; a half turn for
// opposite vectors, the identity for degenerate ones.
[[nodiscard]] Quat quat_shortest_arc(Vec3 from, Vec3 to);

// Euler angles X, Y, Z in radians of a drag result; the gimbal case when |sin Y| >= 0.99999.
[[nodiscard]] Vec3 quat_to_euler_xyz(Quat rotation);

// The local scale component a world-space handle `axis` drives: the local axis
// pointing most nearly along it. Local space and the uniform handle keep `axis`.
[[nodiscard]] int local_scale_component_for_gizmo_axis(Quat world_rotation, int axis, bool local_space);

// step x round(value / step), half away from zero; a non-positive step takes `fallback`.
[[nodiscard]] float snap_to_increment(float value, float step, float fallback);

// Snapping is in effect when the control modifier differs from the setting.
[[nodiscard]] bool snapping_in_effect(bool enabled, std::uint32_t modifiers);

// The uniform scale handle: right and up grow, 100 px giving e^0.8; the factor stays in [0.02, 50].
[[nodiscard]] float uniform_scale_factor(Pixel pointer, Pixel start);
[[nodiscard]] float scale_factor_for_amount(float amount);

}  // namespace tovel::runtime

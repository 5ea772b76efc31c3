#pragma once

// Quaternion and transform helpers of the runtime world.
//
// Every function normalises the quaternions it reads, and a quaternion whose
// length is at most 1e-6 counts as the identity, so a zero rotation means no
// rotation wherever it is composed, inverted, rotated with or interpolated.
// Products are Hamilton products.

#include "engine/core/scene/component_payloads.hpp"
#include "engine/world/runtime_components.hpp"

namespace tovel {

[[nodiscard]] Quat normalize_quat(Quat q);
// Divides by the length; a vector of length at most 1e-6 becomes zero.
[[nodiscard]] Vec3 normalize_vec3(Vec3 v);
[[nodiscard]] Quat quat_multiply(Quat a, Quat b);
[[nodiscard]] Quat quat_conjugate(Quat q);

// The rotation of Euler angles in radians: about X first, then Y, then Z, all
// about fixed axes (qz * qy * qx).
[[nodiscard]] Quat quat_from_euler(Vec3 radians);

// The RuntimeTransform of an authored Transform.
[[nodiscard]] RuntimeTransform runtime_transform_from(const Transform& authored);

[[nodiscard]] Vec3 rotate_quat(Vec3 v, Quat q);
[[nodiscard]] std::array<float, 4> quat_to_array(Quat q);
// Shortest-arc spherical interpolation; t is not clamped.
[[nodiscard]] Quat quat_slerp(Quat a, Quat b, float t);
// The rotation that turns -Z from `from` toward `to` without roll; with
// coincident positions, `from`'s rotation.
[[nodiscard]] Quat look_rotation(const RuntimeTransform& from, const RuntimeTransform& to);

// `child` given in `parent`'s space, expressed in the space `parent` lives in.
// The parent's scale acts along its own axes before its rotation; no shear.
[[nodiscard]] RuntimeTransform compose_runtime_transform(const RuntimeTransform& parent,
                                                         const RuntimeTransform& child);
// Inverse of compose_runtime_transform. An axis whose parent scale is at most
// 1e-6 cannot be inverted: its translation becomes 0 and its scale is the
// world scale unchanged.
[[nodiscard]] RuntimeTransform local_runtime_transform_from_world(const RuntimeTransform& parent_world,
                                                                  const RuntimeTransform& world);

}  // namespace tovel

#include "engine/interaction/gizmo_math.hpp"

#include "engine/render/state/render_geometry.hpp"
#include "engine/world/transform_math.hpp"
#include "libs/base/finite_number.hpp"

#include <algorithm>
#include <cmath>

namespace tovel::runtime {

namespace {

constexpr std::uint32_t kControlModifier = 2;

Vec3 cross(Vec3 a, Vec3 b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
float dot(Vec3 a, Vec3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float length(Vec3 v) { return std::sqrt(dot(v, v)); }

}  // namespace

float drag_axis_delta(Vec3 origin, Vec3 axis, Pixel pointer, Pixel start, const CameraView& camera, int frame_width,
                      int frame_height) {
    const float axis_length = length(axis);
    Vec3 tip = origin;
    if (axis_length > 1e-6f) {
        for (int i = 0; i < 3; ++i) tip[i] += axis[i] / axis_length;
    }
    const auto a = project_world_with_camera(origin, camera, frame_width, frame_height);
    const auto b = project_world_with_camera(tip, camera, frame_width, frame_height);
    if (!a || !b) return 0.0f;
    const float sx = (*b)[0] - (*a)[0];
    const float sy = (*b)[1] - (*a)[1];
    const float screen_squared = sx * sx + sy * sy;
    if (std::sqrt(screen_squared) <= 1e-4f) return 0.0f;
    const float dx = finite_or_zero(pointer[0]) - finite_or_zero(start[0]);
    const float dy = finite_or_zero(pointer[1]) - finite_or_zero(start[1]);
    return (dx * sx + dy * sy) / screen_squared;
}

Quat quat_shortest_arc(Vec3 from, Vec3 to) {
    const Quat identity{1.0f, 0.0f, 0.0f, 0.0f};
    if (length(from) <= 1e-6f || length(to) <= 1e-6f) return identity;
    from = normalize_vec3(from);
    to = normalize_vec3(to);
    const float d = dot(from, to);
    if (d > 0.99999f) return identity;
    if (d < -0.99999f) {
        Vec3 axis = cross({1.0f, 0.0f, 0.0f}, from);
        if (length(axis) < 1e-4f) axis = cross({0.0f, 1.0f, 0.0f}, from);
        if (length(axis) <= 1e-6f) return identity;
        axis = normalize_vec3(axis);
        const float half = 3.14159265358979f / 2.0f;
        return normalize_quat({std::cos(half), std::sin(half) * axis[0], std::sin(half) * axis[1], std::sin(half) * axis[2]});
    }
    const float s = std::sqrt(2.0f * (1.0f + d));
    const Vec3 c = cross(from, to);
    return normalize_quat({s / 2.0f, c[0] / s, c[1] / s, c[2] / s});
}

Vec3 quat_to_euler_xyz(Quat rotation) {
    const Quat q = normalize_quat(rotation);
    const float w = q[0], x = q[1], y = q[2], z = q[3];
    const float sy = std::clamp(-2.0f * (x * z - w * y), -1.0f, 1.0f);
    const float angle_y = std::asin(sy);
    if (std::fabs(sy) < 0.99999f) {
        return {std::atan2(2.0f * (w * x + y * z), 1.0f - 2.0f * (x * x + y * y)), angle_y,
                std::atan2(2.0f * (x * y + w * z), 1.0f - 2.0f * (y * y + z * z))};
    }
    return {0.0f, angle_y, std::atan2(-2.0f * (x * y - w * z), 1.0f - 2.0f * (x * x + z * z))};
}

int local_scale_component_for_gizmo_axis(Quat world_rotation, int axis, bool local_space) {
    if (axis > 2 || axis < 0 || local_space) return axis;
    Vec3 world_axis{0.0f, 0.0f, 0.0f};
    world_axis[axis] = 1.0f;
    const float along_x = std::fabs(dot(rotate_quat({1.0f, 0.0f, 0.0f}, world_rotation), world_axis));
    const float along_y = std::fabs(dot(rotate_quat({0.0f, 1.0f, 0.0f}, world_rotation), world_axis));
    const float along_z = std::fabs(dot(rotate_quat({0.0f, 0.0f, 1.0f}, world_rotation), world_axis));
    if (along_z > along_x && along_z > along_y) return 2;
    return along_y > along_x ? 1 : 0;
}

float snap_to_increment(float value, float step, float fallback) {
    // The step is the host's: an infinite one would snap everything to NaN.
    const float used = step > 0.0f && std::isfinite(step) ? step : fallback;
    const float snapped = used * std::round(value / used);
    return std::isfinite(snapped) ? snapped : value;
}

bool snapping_in_effect(bool enabled, std::uint32_t modifiers) {
    return ((modifiers & kControlModifier) != 0) != enabled;
}

float scale_factor_for_amount(float amount) {
    return std::clamp(std::exp(0.8f * finite_or_zero(amount)), 0.02f, 50.0f);
}

float uniform_scale_factor(Pixel pointer, Pixel start) {
    const float right = finite_or_zero(pointer[0]) - finite_or_zero(start[0]);
    const float down = finite_or_zero(pointer[1]) - finite_or_zero(start[1]);
    return scale_factor_for_amount((right - down) * 0.01f);
}

}  // namespace tovel::runtime

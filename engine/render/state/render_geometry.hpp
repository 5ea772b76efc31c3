#pragma once

// Small geometric helpers shared by the draws, the view state, framing,
// picking and the texture demand estimate. Pure functions: the frame size
// they need is passed in.

#include "engine/core/scene/component_payloads.hpp"
#include "engine/render/state/render_records.hpp"

#include <array>
#include <optional>

namespace tovel::runtime {

using Vec2 = std::array<float, 2>;

// Normalised (w, x, y, z); the identity at length 1e-6 or less.
[[nodiscard]] Quat quat_from_array(std::array<float, 4> wxyz);
[[nodiscard]] Quat quat_mul(Quat a, Quat b);
// v rotated by the unit quaternion q.
[[nodiscard]] Vec3 rotate_quat_normalized(Vec3 v, Quat q);
[[nodiscard]] Vec3 transform_point(Vec3 local, Vec3 position, std::array<float, 4> rotation);
// The direction toward a light of `kind` turned by `rotation`: for a
// directional light (1) its +Z, as it shines along its -Z; any other kind
// keeps +Z unturned.
[[nodiscard]] Vec3 light_direction(std::uint32_t kind, Quat rotation);
// R = Rz * Ry * Rx (X applied first).
[[nodiscard]] Quat quat_from_euler_xyz(float x, float y, float z);
// The Euler angles (X, Y, Z) of a rotation as transforms compose them: the
// inverse of quat_from_euler_xyz away from the gimbal pole (|cos Y| <= 1e-4),
// where X is 0 and Z takes the whole turn.
[[nodiscard]] Vec3 euler_xyz_from_quat(Quat rotation);

struct TransformValues {
    Vec3 translation{};
    Vec3 rotation{}; // Euler radians
    Vec3 scale{1.0f, 1.0f, 1.0f};
};
[[nodiscard]] TransformValues compose_transform_values(const Transform& parent, const Transform& child);

// The world position of corner (a, b, c), each -1 or +1, of the item's local box.
[[nodiscard]] Vec3 item_bounds_corner_to_world(const RenderItem& item, Vec3 corner);

// Pixels from the top left; none in front of the near limit (0.01) or when
// the frame is 1 pixel or less on a side.
[[nodiscard]] std::optional<Vec2> project_world_with_camera(Vec3 point, const CameraView& camera, int frame_width,
                                                            int frame_height);

struct ScreenRect {
    float min_x = 0.0f;
    float min_y = 0.0f;
    float max_x = 0.0f;
    float max_y = 0.0f;
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};
// The item's screen footprint, at least 12 pixels on a side.
[[nodiscard]] std::optional<ScreenRect> item_screen_rect(const RenderItem& item, const CameraView& camera,
                                                         int frame_width, int frame_height);

// The item's world matrix (rotation x scale, translation), 16 floats in columns.
[[nodiscard]] std::array<float, 16> item_world_matrix(const RenderItem& item);

} // namespace tovel::runtime

/*
 * Projects the world axes onto the camera's right and up vectors to place six ends around the
 * centre. Only the camera's directions count, not its distance, so an end lies at most 70 pixels
 * from the centre. When the view direction is parallel to camera.up, right and up become zero and
 * all six ends fall on the centre.
 */
#include "engine/render/state/view_gizmo.hpp"

#include <algorithm>
#include <cmath>

namespace tovel::runtime {

namespace {

Vec3 normalized(Vec3 v) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return length <= 1e-6f ? Vec3{0, 0, 0} : Vec3{v[0] / length, v[1] / length, v[2] / length};
}

Vec3 cross(Vec3 a, Vec3 b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }

} // namespace

std::array<float, 2> view_gizmo_centre(float width, float height, bool touch_input) {
    // The floor of 88 leaves room at the left and top for the 70-pixel arm plus the 14-pixel
    // radius, 84 in all.
    return {std::max(width - 108.0f, 88.0f), std::max(height - (touch_input ? 220.0f : 108.0f), 88.0f)};
}

std::vector<ViewGizmoEndpoint> view_gizmo_endpoints(const CameraView& camera, float width, float height,
                                                    bool touch_input) {
    const Vec3 forward = normalized({camera.target[0] - camera.position[0], camera.target[1] - camera.position[1],
                                     camera.target[2] - camera.position[2]});
    const Vec3 right = normalized(cross(forward, camera.up));
    const Vec3 up = normalized(cross(right, forward));
    const std::array<float, 2> c = view_gizmo_centre(width, height, touch_input);
    std::vector<ViewGizmoEndpoint> endpoints;
    for (int i = 0; i < 3; ++i) {
        // Component i of a basis vector is its dot product with world axis i.
        const float along_right = right[static_cast<std::size_t>(i)];
        const float along_up = up[static_cast<std::size_t>(i)];
        for (const float sign : {1.0f, -1.0f}) {
            ViewGizmoEndpoint e;
            e.element_id = 2 * i + (sign > 0.0f ? 0 : 1);
            e.axis = i;
            e.sign = sign;
            // Up is subtracted because y grows downwards: with the centre at (192, 92) and an
            // upright camera looking along -Z, +Y lands at (192, 22) and -Y at (192, 162).
            e.position = {c[0] + sign * 70.0f * along_right, c[1] - sign * 70.0f * along_up};
            e.radius = sign > 0.0f ? 14.0f : 6.0f;
            e.depth = sign * forward[static_cast<std::size_t>(i)];
            endpoints.push_back(e);
        }
    }
    return endpoints;
}

} // namespace tovel::runtime

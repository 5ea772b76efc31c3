/*
 * Places render items in the world and on the screen, and carries transforms between Euler angles
 * and quaternions. An item's box corner is scaled in local space, then rotated and moved by
 * transform_point, then turned into pixels by project_world_with_camera; item_screen_rect runs
 * that path for eight corners and gathers the results into one rectangle. Composing a parent and
 * child works on quaternions and goes back to Euler angles at the end. Nothing is stored between
 * calls, so the functions can be called in any order.
 */
#include "engine/render/state/render_geometry.hpp"

#include "engine/render/state/vector_math.hpp"
#include "engine/world/transform_math.hpp"

#include <algorithm>
#include <cmath>

namespace tovel::runtime {

namespace {

Vec3 sub(Vec3 a, Vec3 b) { return vsub(a, b); }
Vec3 add(Vec3 a, Vec3 b) { return vadd(a, b); }
float dot(Vec3 a, Vec3 b) { return vdot(a, b); }

// The three extents must all be positive. A flat mesh with one zero extent fails this, and its box
// is then built from dimensions centred on the item's origin instead of bounds_center. The corner
// and footprint code share this test so that their centres agree.
bool is_mesh_with_bounds(const RenderItem& item) {
    return item.is_mesh && item.bounds_size[0] > 0.0f && item.bounds_size[1] > 0.0f && item.bounds_size[2] > 0.0f;
}

} // namespace

// The world's quaternion helpers already normalise their inputs and treat a
// length of at most 1e-6 as the identity; these names are the draw path's.
Quat quat_from_array(std::array<float, 4> wxyz) { return normalize_quat(wxyz); }

Quat quat_mul(Quat a, Quat b) { return quat_multiply(a, b); }

Vec3 rotate_quat_normalized(Vec3 v, Quat q) { return rotate_quat(v, q); }

Vec3 light_direction(std::uint32_t kind, Quat rotation) {
    return kind == 1 ? normalize_vec3(rotate_quat({0.0f, 0.0f, 1.0f}, rotation)) : Vec3{0.0f, 0.0f, 1.0f};
}

// Applies no scale: callers multiply it into `local` first, since scaling after the rotation would
// stretch along world axes.
Vec3 transform_point(Vec3 local, Vec3 position, std::array<float, 4> rotation) {
    return add(position, rotate_quat(local, rotation));
}

Quat quat_from_euler_xyz(float x, float y, float z) { return quat_from_euler({x, y, z}); }

Vec3 euler_xyz_from_quat(Quat rotation) {
    // The formulas below read rotation matrix entries out of quaternion products, which holds only
    // at unit length.
    const Quat q = normalize_quat(rotation);
    const float w = q[0], x = q[1], y = q[2], z = q[3];
    // Rounding can push the sine just past 1, where asin would return NaN; the clamp prevents
    // that.
    const float ry = std::asin(std::clamp(2.0f * (w * y - z * x), -1.0f, 1.0f));
    // At the gimbal pole X and Z turn about the same axis: all of it goes to Z.
    if (std::fabs(std::cos(ry)) <= 0.0001f) {
        // The general formulas would pass two values near zero to atan2 here, so X and Z would be
        // mostly noise. With X fixed at 0, these two entries are the sine and cosine of Z.
        return {0.0f, ry, std::atan2(-2.0f * (x * y - w * z), 1.0f - 2.0f * (x * x + z * z))};
    }
    return {std::atan2(2.0f * (w * x + y * z), 1.0f - 2.0f * (x * x + y * y)), ry,
            std::atan2(2.0f * (w * z + x * y), 1.0f - 2.0f * (y * y + z * z))};
}

TransformValues compose_transform_values(const Transform& parent, const Transform& child) {
    const Quat qp = quat_from_euler_xyz(parent.rotation[0], parent.rotation[1], parent.rotation[2]);
    // The parent's scale acts before its rotation. With parent translation (1, 0, 0), a quarter
    // turn about Z and scale 2, a child at (1, 0, 0) becomes (2, 0, 0), turns to (0, 2, 0) and
    // lands at (1, 2, 0).
    const Vec3 scaled{parent.scale[0] * child.translation[0], parent.scale[1] * child.translation[1],
                      parent.scale[2] * child.translation[2]};
    TransformValues out;
    out.translation = add(parent.translation, rotate_quat_normalized(scaled, qp));
    out.rotation =
        euler_xyz_from_quat(quat_mul(qp, quat_from_euler_xyz(child.rotation[0], child.rotation[1], child.rotation[2])));
    // Scales multiply axis by axis regardless of the child's rotation, so the result never holds
    // shear.
    for (int i = 0; i < 3; ++i) out.scale[i] = parent.scale[i] * child.scale[i];
    return out;
}

Vec3 item_bounds_corner_to_world(const RenderItem& item, Vec3 corner) {
    Vec3 local{};
    if (is_mesh_with_bounds(item)) {
        for (int i = 0; i < 3; ++i) {
            // The sign of the scale is kept, so an off-centre box is mirrored with its mesh. On
            // one axis with centre 1, size 4, dimension 1 and scale 2, corners -1 and +1 give -2
            // and 6.
            local[i] = (item.bounds_center[i] + corner[i] * item.bounds_size[i] / 2.0f) * item.shape_dimensions[i] *
                       item.scale[i];
        }
    } else {
        const Vec3& dims = item.is_mesh && !item.mesh_geometry ? item.proxy_dimensions : item.shape_dimensions;
        // This box is symmetric about the origin, so the absolute value only keeps corner +1 on
        // the positive side: dimension 2 and scale -3 give 3.
        for (int i = 0; i < 3; ++i) local[i] = corner[i] * std::fabs(dims[i] * item.scale[i]) / 2.0f;
    }
    return transform_point(local, item.position, item.rotation);
}

std::optional<Vec2> project_world_with_camera(Vec3 point, const CameraView& camera, int frame_width, int frame_height) {
    if (frame_width <= 1 || frame_height <= 1) return std::nullopt;
    const CameraBasis b = camera_basis(camera);
    const Vec3 rel = sub(point, camera.position);
    const float depth = dot(rel, b.forward);
    // Applies to orthographic views too, and keeps the perspective division below away from zero.
    if (depth <= 0.01f) return std::nullopt;
    float x = dot(rel, b.right);
    float y = dot(rel, b.up);
    const float aspect = static_cast<float>(frame_width) / static_cast<float>(frame_height);
    if (camera.orthographic) {
        const float h = std::max(camera.orthographic_half_height, 1e-4f);
        y /= h;
        x /= aspect * h;
    } else {
        const float t = std::tan(camera.fov_degrees * 3.14159265358979f / 180.0f / 2.0f);
        y = y / depth / t;
        x = x / depth / (aspect * t);
    }
    // Maps -1..1 to pixels with Y flipped, without clipping to the frame. In an 800 by 600
    // orthographic view of half height 5, a point 5 right and 2.5 up gives x 0.75 and y 0.5, hence
    // pixel (700, 150).
    return Vec2{(x * 0.5f + 0.5f) * static_cast<float>(frame_width), (0.5f - 0.5f * y) * static_cast<float>(frame_height)};
}

std::optional<ScreenRect> item_screen_rect(const RenderItem& item, const CameraView& camera, int frame_width,
                                           int frame_height) {
    if (frame_width <= 1 || frame_height <= 1) return std::nullopt;
    const float W = static_cast<float>(frame_width);
    const float H = static_cast<float>(frame_height);
    Vec3 centre = item.position;
    if (is_mesh_with_bounds(item)) {
        const Vec3 local{item.bounds_center[0] * item.shape_dimensions[0] * item.scale[0],
                         item.bounds_center[1] * item.shape_dimensions[1] * item.scale[1],
                         item.bounds_center[2] * item.shape_dimensions[2] * item.scale[2]};
        centre = transform_point(local, item.position, item.rotation);
    }
    std::optional<ScreenRect> corners;
    int projected = 0;
    // The floor gives even a point-sized item some extent in the near-limit tests below.
    float radius = 0.08f;
    for (float a : {-1.0f, 1.0f}) {
        for (float b : {-1.0f, 1.0f}) {
            for (float c : {-1.0f, 1.0f}) {
                const Vec3 world = item_bounds_corner_to_world(item, {a, b, c});
                const Vec3 d = sub(world, centre);
                radius = std::max(radius, std::sqrt(dot(d, d)));
                if (const auto p = project_world_with_camera(world, camera, frame_width, frame_height)) {
                    ++projected;
                    if (!corners) {
                        corners = ScreenRect{(*p)[0], (*p)[1], (*p)[0], (*p)[1]};
                    } else {
                        corners->min_x = std::min(corners->min_x, (*p)[0]);
                        corners->min_y = std::min(corners->min_y, (*p)[1]);
                        corners->max_x = std::max(corners->max_x, (*p)[0]);
                        corners->max_y = std::max(corners->max_y, (*p)[1]);
                    }
                }
            }
        }
    }
    std::optional<ScreenRect> rect = corners;
    // Some corner lies at or behind the near limit, so the projected ones alone would understate
    // the footprint. A sphere around the centre that holds every corner stands in for the lost
    // part.
    if (projected < 8) {
        const CameraBasis basis = camera_basis(camera);
        const float depth = dot(sub(centre, camera.position), basis.forward);
        std::optional<ScreenRect> sphere;
        if (depth + radius > 0.01f) {
            // The sphere reaches the near limit, so the item may cover any pixel: depth 1 with
            // radius 2 takes the whole frame.
            if (depth <= radius + 0.01f) {
                sphere = ScreenRect{0.0f, 0.0f, W, H};
            } else if (const auto p = project_world_with_camera(centre, camera, frame_width, frame_height)) {
                float t = 0.0f;
                float w = 0.0f;
                if (camera.orthographic) {
                    t = std::max(camera.orthographic_half_height, 1e-4f);
                    w = radius;
                } else {
                    t = std::tan(camera.fov_degrees * 3.14159265358979f / 180.0f / 2.0f);
                    w = radius / std::max(depth - radius, 0.01f);
                }
                const float A = w / ((W / H) * t) * W / 2.0f;
                const float B = w / t * H / 2.0f;
                const float s = std::clamp(std::max(A, B), 14.0f, 2.0f * std::max(W, H));
                sphere = ScreenRect{(*p)[0] - s, (*p)[1] - s, (*p)[0] + s, (*p)[1] + s};
            }
        }
        if (projected == 0) {
            rect = sphere;
        } else if (sphere) {
            // A union, because projected corners can lie outside the frame and must stay covered.
            rect->min_x = std::min(rect->min_x, sphere->min_x);
            rect->min_y = std::min(rect->min_y, sphere->min_y);
            rect->max_x = std::max(rect->max_x, sphere->max_x);
            rect->max_y = std::max(rect->max_y, sphere->max_y);
        }
    }
    // Empty when no corner projects and the sphere is wholly behind the near limit. An item merely
    // off to the side still gets a rectangle, outside the frame.
    if (!rect) return std::nullopt;
    const auto widen = [](float& lo, float& hi) {
        // Grows about the middle, so 100..104 becomes 96..108.
        if (hi - lo < 12.0f) {
            const float middle = (lo + hi) / 2.0f;
            lo = middle - 6.0f;
            hi = middle + 6.0f;
        }
    };
    widen(rect->min_x, rect->max_x);
    widen(rect->min_y, rect->max_y);
    return rect;
}

// Carries only the item's scale: shape_dimensions and the mesh bounds, which the corner function
// multiplies in, are not part of it.
std::array<float, 16> item_world_matrix(const RenderItem& item) {
    const Quat q = quat_from_array(item.rotation);
    const Vec3 x = rotate_quat_normalized({item.scale[0], 0.0f, 0.0f}, q);
    const Vec3 y = rotate_quat_normalized({0.0f, item.scale[1], 0.0f}, q);
    const Vec3 z = rotate_quat_normalized({0.0f, 0.0f, item.scale[2]}, q);
    return {x[0], x[1], x[2], 0.0f, y[0], y[1], y[2], 0.0f, z[0], z[1], z[2], 0.0f,
            item.position[0], item.position[1], item.position[2], 1.0f};
}

} // namespace tovel::runtime

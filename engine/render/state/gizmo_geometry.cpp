/*
 * Works out the directions, sizes, colours and draw order of the move, scale and rotate handles,
 * without keeping any state. Handle lengths are written in pixels and turned into world units at
 * the pivot by world_size_of_pixels, so a handle keeps its screen size as the camera moves. The
 * axis shapes scale the direction they are given by those lengths, so it has to be a unit vector,
 * as gizmo_axis_world_direction returns.
 */
#include "engine/render/state/gizmo_geometry.hpp"

#include "engine/render/state/render_geometry.hpp"
#include "engine/render/state/vector_math.hpp"

#include <algorithm>
#include <cmath>

namespace tovel::runtime {

namespace {

constexpr float kPi = 3.14159265358979f;

Vec3 unit_axis(int axis) {
    Vec3 unit{0.0f, 0.0f, 0.0f};
    // An axis outside 0 to 2 is clamped, so -1 gives x and 7 gives z.
    unit[static_cast<std::size_t>(std::clamp(axis, 0, 2))] = 1.0f;
    return unit;
}

Quat rotation_of(const Transform& transform) {
    return quat_from_euler_xyz(transform.rotation[0], transform.rotation[1], transform.rotation[2]);
}

} // namespace

// Takes the height of the view at the point's depth and gives each pixel its share. With a 60
// degree field of view, a point 10 units ahead and 1000 rows, the view is 2 * 10 * tan(30 degrees)
// = 11.55 units high, so 100 pixels are about 1.155 units.
float world_size_of_pixels(float pixels, Vec3 point, const CameraView& camera, int frame_height) {
    float view_height;
    if (camera.orthographic) {
        view_height = 2.0f * std::max(camera.orthographic_half_height, 0.0001f);
    } else {
        const Vec3 forward = normalized_or_zero(vsub(camera.target, camera.position));
        // Depth is measured along the view direction, not as distance, so it is equal across the
        // screen. The floor of 0.01 keeps a point beside or behind the camera from giving a zero
        // or negative size. Degrees * pi / 360 is half the angle in radians.
        view_height = 2.0f * std::max(vdot(vsub(point, camera.position), forward), 0.01f) *
                      std::tan(camera.fov_degrees * kPi / 360.0f);
    }
    return std::max(pixels * view_height / static_cast<float>(std::max(frame_height, 1)), 0.0001f);
}

// Two unit vectors perpendicular to the axis and to each other; both are zero when the axis is
// zero. For axis y with reference y, the helper becomes x, giving (0, 0, -1) and (1, 0, 0).
PerpendicularBasis perpendicular_basis(Vec3 axis, Vec3 reference) {
    const Vec3 n = normalized_or_zero(axis);
    Vec3 h = reference;
    // A reference within about 23 degrees of the axis would make the cross product short and
    // unstable, so y, or x for an axis near y, replaces it. The negated test also replaces a NaN
    // reference. The limit is an angle only for a unit reference.
    if (!(std::fabs(vdot(n, h)) < 0.92f)) {
        h = {0.0f, 1.0f, 0.0f};
        if (std::fabs(vdot(n, h)) > 0.92f) h = {1.0f, 0.0f, 0.0f};
    }
    Vec3 cross = vcross(n, h);
    if (vlength(cross) < 1e-6f) cross = vcross(n, Vec3{0.0f, 0.0f, 1.0f});
    const Vec3 b1 = vlength(cross) < 1e-6f ? Vec3{0.0f, 0.0f, 0.0f} : normalized_or_zero(cross);
    return {b1, normalized_or_zero(vcross(b1, n))};
}

Vec3 gizmo_axis_world_direction(const Transform& world_transform, int axis, bool local_space) {
    const Vec3 unit = unit_axis(axis);
    if (!local_space) return unit;
    const Vec3 turned = rotate_quat_normalized(unit, rotation_of(world_transform));
    const float length = vlength(turned);
    // A rotation that yields no usable direction falls back to the world axis, so callers get a
    // unit vector either way.
    if (!(length > 1e-6f) || !std::isfinite(length)) return unit;
    return vscale(turned, 1.0f / length);
}

float rotation_gizmo_world_radius(Vec3 pivot, const CameraView& camera, int frame_height) {
    return std::max(world_size_of_pixels(140.0f, pivot, camera, frame_height), 0.0001f);
}

// The corners run round the square from the one nearest the pivot, 26 to 56 pixels out along both
// axes. Empty for an id that is not a plane, or when the local rotation leaves an axis without a
// direction.
std::optional<std::array<Vec3, 4>> translate_plane_quad_world(const GizmoTarget& target, int plane, bool local_space,
                                                              const CameraView& camera, int frame_height) {
    int ua = 0;
    int va = 0;
    switch (plane) {
    case kGizmoPlaneXY: ua = 0, va = 1; break;
    case kGizmoPlaneXZ: ua = 0, va = 2; break;
    case kGizmoPlaneYZ: ua = 1, va = 2; break;
    default: return std::nullopt;
    }
    Vec3 u = unit_axis(ua);
    Vec3 v = unit_axis(va);
    if (local_space) {
        const Quat r = rotation_of(target.world_transform);
        u = normalized_or_zero(rotate_quat_normalized(u, r));
        v = normalized_or_zero(rotate_quat_normalized(v, r));
        if (vlength(u) == 0.0f || vlength(v) == 0.0f) return std::nullopt;
    }
    const float inner = world_size_of_pixels(26.0f, target.pivot, camera, frame_height);
    const float outer = inner + world_size_of_pixels(30.0f, target.pivot, camera, frame_height);
    const auto corner = [&](float a, float b) { return vadd(target.pivot, vadd(vscale(u, a), vscale(v, b))); };
    return std::array<Vec3, 4>{corner(inner, inner), corner(outer, inner), corner(outer, outer), corner(inner, outer)};
}

GizmoColor gizmo_axis_color(int axis, bool highlighted) {
    if (highlighted) return {1.0f, 0.96f, 0.18f, 1.0f};
    switch (axis) {
    case 0: return {1.0f, 0.12f, 0.08f, 1.0f};
    case 1: return {0.18f, 0.88f, 0.24f, 1.0f};
    default: return {0.16f, 0.48f, 1.0f, 1.0f};
    }
}

PlaneHandleColors plane_handle_colors(int plane, bool highlighted) {
    if (highlighted) return {{0.0f, 0.0f, 0.0f, 0.26f}, {1.0f, 0.96f, 0.18f, 0.52f}, {1.0f, 0.96f, 0.18f, 1.0f}};
    PlaneHandleColors colors{{0.0f, 0.0f, 0.0f, 0.16f}, {}, {}};
    switch (plane) {
    case kGizmoPlaneXY: colors.fill = {1.0f, 0.86f, 0.12f, 0.3f}; break;
    case kGizmoPlaneXZ: colors.fill = {1.0f, 0.18f, 0.92f, 0.26f}; break;
    default: colors.fill = {0.12f, 0.84f, 1.0f, 0.28f}; break;
    }
    colors.edge = colors.fill;
    colors.edge[3] = 0.88f;
    return colors;
}

// The highlighted handle goes last so that it is drawn over the others: without planes, 1 gives 0,
// 2, 1 and a negative id gives 0, 1, 2.
std::vector<int> gizmo_handle_draw_order(int highlighted, bool with_planes) {
    std::vector<int> order;
    if (with_planes) {
        for (const int plane : {kGizmoPlaneXY, kGizmoPlaneXZ, kGizmoPlaneYZ}) {
            if (plane != highlighted) order.push_back(plane);
        }
    }
    for (const int axis : {0, 1, 2}) {
        if (axis != highlighted) order.push_back(axis);
    }
    // A highlighted plane is not appended when planes are left out. The range test relies on the
    // three plane ids being consecutive, from XY to YZ.
    const bool drawn_handle = (highlighted >= 0 && highlighted <= 2) ||
                              (with_planes && highlighted >= kGizmoPlaneXY && highlighted <= kGizmoPlaneYZ);
    if (drawn_handle) order.push_back(highlighted);
    return order;
}

GizmoAxisShape translate_axis_shape(Vec3 pivot, Vec3 direction, bool highlighted, bool any_highlighted,
                                    const CameraView& camera, int frame_height) {
    const auto world = [&](float pixels) { return world_size_of_pixels(pixels, pivot, camera, frame_height); };
    GizmoAxisShape shape;
    shape.shaft_start = vadd(pivot, vscale(direction, world(15.0f)));
    shape.shaft_end = vadd(pivot, vscale(direction, world(122.0f)));
    // Every shaft thickens a little while any handle is highlighted, and the highlighted one more:
    // 4.6 * 1.2 = 5.52 pixels against 4.6 for its neighbours.
    shape.shaft_radius = world(any_highlighted ? 4.6f : 4.0f) * (highlighted ? 1.2f : 1.0f);
    shape.tip = vadd(pivot, vscale(direction, world(122.0f) + world(26.0f)));
    shape.head_size = world(11.5f) * (highlighted ? 1.18f : 1.0f);
    return shape;
}

GizmoAxisShape scale_axis_shape(Vec3 pivot, Vec3 direction, bool highlighted, const CameraView& camera,
                                int frame_height) {
    const auto world = [&](float pixels) { return world_size_of_pixels(pixels, pivot, camera, frame_height); };
    GizmoAxisShape shape;
    shape.shaft_start = vadd(pivot, vscale(direction, world(26.0f)));
    shape.shaft_end = vadd(pivot, vscale(direction, world(138.0f)));
    shape.shaft_radius = world(4.0f) * (highlighted ? 1.25f : 1.0f);
    // The head sits at the shaft's end, 138 pixels out, whereas the move arrow's tip reaches 26
    // pixels past its shaft.
    shape.tip = shape.shaft_end;
    shape.head_size = world(8.0f) * (highlighted ? 1.24f : 1.0f);
    return shape;
}

std::vector<GizmoRingDraw> rotation_gizmo_ring_plan(int highlighted, bool drag_active, bool snapping) {
    const bool ring = highlighted >= 0 && highlighted <= 2;
    // While a ring is dragged, it alone is drawn; otherwise all three are, with the lit one last
    // and only that one showing snapping.
    if (drag_active && ring) return {{highlighted, true, true, snapping}};
    std::vector<GizmoRingDraw> plan;
    for (const int axis : gizmo_handle_draw_order(highlighted, false)) {
        const bool lit = axis == highlighted;
        plan.push_back({axis, lit, false, lit && snapping});
    }
    return plan;
}

// True when the ring's axis lies within about 16 degrees of the line to the camera, either way
// round. Both vectors must be unit length.
bool gizmo_ring_edge_on(Vec3 axis, Vec3 to_camera) { return std::fabs(vdot(axis, to_camera)) > 0.96f; }

bool gizmo_ring_part_visible(Vec3 radial_direction, Vec3 to_camera, bool dragging, bool edge_on) {
    // Hides the half of a ring turned away from the camera. The small negative limit keeps parts
    // right at the boundary, and a ring whose axis points at the camera is kept whole because all
    // its radial directions lie near that boundary.
    return dragging || edge_on || !(vdot(radial_direction, to_camera) < -0.015f);
}

} // namespace tovel::runtime

#include "engine/interaction/gizmo_hit_tests.hpp"

#include "engine/interaction/free_camera.hpp"
#include "engine/interaction/gizmo_targets.hpp"
#include "engine/render/state/render_geometry.hpp"
#include "engine/render/state/vector_math.hpp"
#include "engine/render/state/view_gizmo.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace tovel::runtime {

namespace {

constexpr float kPi = 3.14159265358979f;
using Point = std::array<float, 2>;

float distance(Point a, Point b) { return std::hypot(a[0] - b[0], a[1] - b[1]); }

float distance_to_segment(Point p, Point a, Point b) {
    const float dx = b[0] - a[0];
    const float dy = b[1] - a[1];
    const float length_squared = dx * dx + dy * dy;
    if (!(length_squared > 0.0f)) return distance(p, a);
    const float t = std::clamp(((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / length_squared, 0.0f, 1.0f);
    return distance(p, {a[0] + t * dx, a[1] + t * dy});
}

// Twice the signed area of (a, b, c).
float twice_area(Point a, Point b, Point c) { return (b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]); }

bool inside_triangle(Point p, Point a, Point b, Point c) {
    const float area = twice_area(a, b, c);
    if (!(std::fabs(area) > 1.0f)) return false;
    const float s0 = twice_area(a, b, p);
    const float s1 = twice_area(b, c, p);
    const float s2 = twice_area(c, a, p);
    return area > 0.0f ? (s0 >= 0.0f && s1 >= 0.0f && s2 >= 0.0f) : (s0 <= 0.0f && s1 <= 0.0f && s2 <= 0.0f);
}

std::optional<std::int32_t> hit_ring(const GizmoTarget& target, bool local_space, const GizmoHitFrame& frame,
                                     Point point) {
    const Vec3 pivot = target.pivot;
    const Vec3 to_eye = normalized_or_zero(vsub(frame.camera.position, pivot));
    const float radius = rotation_gizmo_world_radius(pivot, frame.camera, frame.height);
    std::optional<std::int32_t> best;
    float best_distance = 14.0f;
    for (int axis = 0; axis < 3; ++axis) {
        const Vec3 a = gizmo_axis_world_direction(target.world_transform, axis, local_space);
        const PerpendicularBasis basis = perpendicular_basis(a, to_eye);
        const bool facing = gizmo_ring_edge_on(a, to_eye);
        std::optional<Point> previous;
        for (int i = 0; i <= kGizmoRingSegments; ++i) {
            const float angle = static_cast<float>(i) / kGizmoRingSegments * 2.0f * kPi;
            const Vec3 radial = vadd(vscale(basis.b1, std::cos(angle)), vscale(basis.b2, std::sin(angle)));
            const auto projected =
                project_world_with_camera(vadd(pivot, vscale(radial, radius)), frame.camera, frame.width, frame.height);
            if (!projected || !gizmo_ring_part_visible(radial, to_eye, false, facing)) {
                previous.reset();
                continue;
            }
            if (previous) {
                const float d = distance_to_segment(point, *previous, *projected);
                if (d < best_distance) {
                    best_distance = d;
                    best = axis;
                }
            }
            previous = *projected;
        }
    }
    return best;
}

}  // namespace

std::optional<std::int32_t> hit_view_gizmo_endpoint(const GizmoHitFrame& frame, bool touch_input, Point point) {
    const float width = static_cast<float>(frame.width);
    const float height = static_cast<float>(frame.height);
    const Point centre = view_gizmo_centre(width, height, touch_input);
    if (distance(point, centre) <= (touch_input ? 44.0f : 19.0f)) return 6;
    std::vector<ViewGizmoEndpoint> endpoints = view_gizmo_endpoints(frame.camera, width, height, touch_input);
    std::stable_sort(endpoints.begin(), endpoints.end(),
                     [](const ViewGizmoEndpoint& a, const ViewGizmoEndpoint& b) { return a.depth < b.depth; });
    for (const ViewGizmoEndpoint& e : endpoints) {
        if (distance(point, e.position) <= e.hit_radius) return e.element_id;
    }
    return std::nullopt;
}

std::optional<std::int32_t> hit_gizmo_handle(const GizmoTarget& target, VarevTransformTool tool, bool local_space,
                                             const GizmoHitFrame& frame, Point point) {
    if (tool == VarevTransformTool::rotate) return hit_ring(target, local_space, frame, point);
    auto pivot = project_world_with_camera(target.pivot, frame.camera, frame.width, frame.height);
    if (!pivot) return std::nullopt;
    if (frame.width > 56 && frame.height > 56) {
        (*pivot)[0] = std::clamp((*pivot)[0], 28.0f, static_cast<float>(frame.width) - 28.0f);
        (*pivot)[1] = std::clamp((*pivot)[1], 28.0f, static_cast<float>(frame.height) - 28.0f);
    }
    const bool scale = tool == VarevTransformTool::scale;
    if (scale && distance(point, *pivot) <= 28.0f) return kGizmoHandleUniform;

    std::optional<std::int32_t> plane_hit;
    float plane_distance = std::numeric_limits<float>::infinity();
    for (const int plane : {kGizmoPlaneXY, kGizmoPlaneXZ, kGizmoPlaneYZ}) {
        const auto quad = translate_plane_quad_world(target, plane, local_space, frame.camera, frame.height);
        if (!quad) continue;
        std::array<Point, 4> corners{};
        bool projected = true;
        for (std::size_t k = 0; k < 4 && projected; ++k) {
            const auto p = project_world_with_camera((*quad)[k], frame.camera, frame.width, frame.height);
            if (p) corners[k] = *p;
            projected = p.has_value();
        }
        if (!projected) continue;
        if (!inside_triangle(point, corners[0], corners[1], corners[2]) &&
            !inside_triangle(point, corners[0], corners[2], corners[3])) {
            continue;
        }
        const Point centroid{(corners[0][0] + corners[1][0] + corners[2][0] + corners[3][0]) / 4.0f,
                             (corners[0][1] + corners[1][1] + corners[2][1] + corners[3][1]) / 4.0f};
        const float d = distance(point, centroid);
        if (d < plane_distance) {
            plane_distance = d;
            plane_hit = plane;
        }
    }
    if (plane_hit) return plane_hit;

    // Screen directions used when an axis points at the camera.
    constexpr Point kFallback[3] = {{0.99288f, 0.11915f}, {-0.07975f, -0.99682f}, {-0.77875f, 0.62733f}};
    const float from = scale ? 26.0f : 16.0f;
    const float to = scale ? 138.0f : 148.0f;
    std::optional<std::int32_t> best;
    float best_distance = scale ? 14.0f : 19.0f;
    for (int axis = 0; axis < 3; ++axis) {
        const Vec3 a = gizmo_axis_world_direction(target.world_transform, axis, local_space);
        Point direction = kFallback[axis];
        if (const auto end = project_world_with_camera(vadd(target.pivot, a), frame.camera, frame.width, frame.height)) {
            // The unclamped pivot: the axis' direction does not change with the clamp.
            const auto origin = project_world_with_camera(target.pivot, frame.camera, frame.width, frame.height);
            const float dx = (*end)[0] - (*origin)[0];
            const float dy = (*end)[1] - (*origin)[1];
            const float length = std::hypot(dx, dy);
            if (length > 6.0f) direction = {dx / length, dy / length};
        }
        const Point start{(*pivot)[0] + direction[0] * from, (*pivot)[1] + direction[1] * from};
        const Point end{(*pivot)[0] + direction[0] * to, (*pivot)[1] + direction[1] * to};
        const float d = distance(start, end) < 0.01f ? distance(point, start) : distance_to_segment(point, start, end);
        if (d < best_distance) {
            best_distance = d;
            best = axis;
        }
    }
    return best;
}

std::optional<std::int32_t> hit_view_gizmo_endpoint_locked(const RuntimeAppState& state, Point point) {
    return hit_view_gizmo_endpoint({active_camera_locked(state), state.viewport_width, state.viewport_height},
                                   state.touch_input, point);
}

std::optional<std::int32_t> hit_gizmo_axis_locked(RuntimeAppState& state, Point point) {
    const InteractionState& interaction = state.interaction;
    if (!interaction.editing_enabled) return std::nullopt;
    const auto target = selected_gizmo_target_locked(state);
    if (!target) return std::nullopt;
    return hit_gizmo_handle(*target, interaction.transform_tool,
                            interaction.transform_space == VarevTransformSpace::local,
                            {active_camera_locked(state), state.viewport_width, state.viewport_height}, point);
}

void update_hover_gizmo_axis_locked(RuntimeAppState& state, Point point) {
    InteractionState& interaction = state.interaction;
    const bool idle = state.tool_mode && interaction.editing_enabled && !interaction.gizmo_drag_active &&
                      !interaction.camera_drag_active && !interaction.box_select_pending &&
                      !interaction.box_select_active;
    const auto hit = idle ? hit_gizmo_axis_locked(state, point) : std::nullopt;
    interaction.gizmo_hover_axis = hit.value_or(-1);
}

}  // namespace tovel::runtime

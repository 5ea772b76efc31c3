#pragma once

// The shapes of the transform gizmo that need no GPU: pixel sizes turned into
// world units at the pivot, axis directions, the plane-handle quads, colours,
// the drawing order and the ring's visible half. The drawing and the hit
// tests both build on these, so what is drawn is what can be grabbed.

#include "engine/core/scene/component_payloads.hpp"
#include "engine/render/state/interaction_state.hpp"
#include "engine/render/state/render_records.hpp"

#include <array>
#include <optional>
#include <vector>

namespace tovel::runtime {

using GizmoColor = std::array<float, 4>;

// Handle ids shared by drawing and hit tests.
inline constexpr int kGizmoHandleNone = -1;
inline constexpr int kGizmoHandleUniform = 3;
inline constexpr int kGizmoPlaneXY = 10;
inline constexpr int kGizmoPlaneXZ = 11;
inline constexpr int kGizmoPlaneYZ = 12;

// World units that `pixels` span at `point` (at least 0.0001); the distance
// term of a perspective view is clamped to 0.01 so very close views stay finite.
[[nodiscard]] float world_size_of_pixels(float pixels, Vec3 point, const CameraView& camera, int frame_height);

struct PerpendicularBasis {
    Vec3 b1{};
    Vec3 b2{};
};
// Two unit vectors across `axis`, the first also across `reference` unless
// the two are nearly parallel (then Y, then X stands in). Zero for a zero axis.
[[nodiscard]] PerpendicularBasis perpendicular_basis(Vec3 axis, Vec3 reference);

// The unit X, Y or Z axis (2 or more gives Z), turned by `world_transform`'s
// rotation in local space; the world axis when the turned one is degenerate.
[[nodiscard]] Vec3 gizmo_axis_world_direction(const Transform& world_transform, int axis, bool local_space);

// The rotation rings' radius: 140 pixels at the pivot.
[[nodiscard]] float rotation_gizmo_world_radius(Vec3 pivot, const CameraView& camera, int frame_height);

// The four corners of a plane handle (10 XY, 11 XZ, 12 YZ) from 26 to 56
// pixels out along both axes; none for other ids or a degenerate axis.
[[nodiscard]] std::optional<std::array<Vec3, 4>> translate_plane_quad_world(const GizmoTarget& target, int plane,
                                                                            bool local_space, const CameraView& camera,
                                                                            int frame_height);

// The axis colour, or the highlight colour.
[[nodiscard]] GizmoColor gizmo_axis_color(int axis, bool highlighted);
struct PlaneHandleColors {
    GizmoColor backing{};
    GizmoColor fill{};
    GizmoColor edge{};
};
[[nodiscard]] PlaneHandleColors plane_handle_colors(int plane, bool highlighted);
inline constexpr GizmoColor kGizmoTubeOutline{0.0f, 0.0f, 0.0f, 0.34f};
inline constexpr GizmoColor kGizmoCubeOutline{0.0f, 0.0f, 0.0f, 0.3f};
inline constexpr GizmoColor kGizmoWhite{1.0f, 1.0f, 1.0f, 1.0f};

// The highlighted handle is last so that it lies on top: planes (when
// `with_planes`) then axes, each skipping the highlighted one, then it.
[[nodiscard]] std::vector<int> gizmo_handle_draw_order(int highlighted, bool with_planes);

// A translate arrow or a scale handle of one axis, in world units.
struct GizmoAxisShape {
    Vec3 shaft_start{};
    Vec3 shaft_end{};
    float shaft_radius = 0.0f;
    Vec3 tip{};           // translate: the arrow head's tip
    float head_size = 0.0f; // translate: the cone's base radius; scale: the end cube's half size
};
[[nodiscard]] GizmoAxisShape translate_axis_shape(Vec3 pivot, Vec3 direction, bool highlighted, bool any_highlighted,
                                                  const CameraView& camera, int frame_height);
[[nodiscard]] GizmoAxisShape scale_axis_shape(Vec3 pivot, Vec3 direction, bool highlighted, const CameraView& camera,
                                              int frame_height);

// A ring is seen edge-on when its axis is within about 16 degrees of the view.
[[nodiscard]] bool gizmo_ring_edge_on(Vec3 axis, Vec3 to_camera);
// Only the front half of a ring shows, unless it is dragged or edge-on.
[[nodiscard]] bool gizmo_ring_part_visible(Vec3 radial_direction, Vec3 to_camera, bool dragging, bool edge_on);

// The rings of the rotation gizmo in drawing order: while a ring is dragged
// only that ring (whole); otherwise all three with the highlighted one last,
// which alone shows snap ticks.
struct GizmoRingDraw {
    int axis = 0;
    bool highlighted = false;
    bool whole = false; // dragged: the back half shows too
    bool ticks = false;
};
[[nodiscard]] std::vector<GizmoRingDraw> rotation_gizmo_ring_plan(int highlighted, bool drag_active, bool snapping);

inline constexpr int kGizmoRingSegments = 144;
inline constexpr int kGizmoRingSides = 10;
inline constexpr int kGizmoTubeSides = 16;
inline constexpr int kGizmoConeSegments = 24;
inline constexpr int kGizmoRingTicks = 24;

} // namespace tovel::runtime

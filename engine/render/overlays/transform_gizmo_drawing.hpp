#pragma once

// The world-space transform gizmo of tool mode, drawn through the overlay
// varev_gl context after the grid and the collider wireframes: translate
// arrows and plane handles, scale handles, rotation rings and the pivot
// marker, each a fixed size on screen. The shapes come from gizmo_geometry,
// which the hit tests use too.

#include "engine/render/overlays/overlay_lines.hpp"
#include "engine/render/state/gizmo_geometry.hpp"

namespace tovel::runtime {

// What the frame copied of the gizmo under the state lock.
struct TransformGizmoView {
    GizmoTarget target;
    VarevTransformTool tool = VarevTransformTool::translate;
    bool local_space = false;
    int highlighted = kGizmoHandleNone; // the dragged handle during a drag, else the hovered one
    bool drag_active = false;
    bool snapping = false; // snapping in effect (the setting inverted by the modifier)
};

void draw_gizmo_tube(Vec3 start, Vec3 end, float radius, const Color& color, const CameraView& camera, bool outline);
void draw_gizmo_cone(Vec3 base_centre, Vec3 tip, float base_radius, const Color& color, const CameraView& camera);
void draw_gizmo_cube(Vec3 centre, float half_size, const Color& color, bool outline);
void draw_gizmo_sphere(Vec3 centre, float radius, const Color& color);
void draw_gizmo_ring(const TransformGizmoView& gizmo, const GizmoRingDraw& ring, const CameraView& camera, int height);
void draw_translate_plane_handle(const TransformGizmoView& gizmo, int plane, const CameraView& camera, int height);

// Sets up the overlay, draws the gizmo opaque and restores the opacity flag,
// also when drawing throws.
void draw_transform_gizmo(const TransformGizmoView& gizmo, const CameraView& camera, int width, int height);

} // namespace tovel::runtime

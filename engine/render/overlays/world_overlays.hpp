#pragma once

// World-space editor overlays of the display pass, drawn with varev_gl over
// the finished image without depth: the viewport grid and the rigid-body
// collider wireframes. (The transform gizmo's drawing routines belong with
// gizmo interaction.)

#include "engine/render/frame/frame_view.hpp"
#include "engine/render/overlays/overlay_lines.hpp"

#include <array>

namespace tovel::runtime {

// Resets varev_gl, loads the overlay pipeline and sets the camera's
// projection (drawable aspect) and look-at.
void begin_world_gizmo_overlay(const CameraView& camera, int width, int height);

// The grid's plane as its two in-plane axes (0 x, 1 y, 2 z, ascending): X-Z
// for a perspective camera; for an orthographic one the plane across the
// view direction's dominant axis.
[[nodiscard]] std::array<int, 2> viewport_grid_axes(const CameraView& camera);
// The grid centre on one axis: the target's coordinate rounded to tens.
[[nodiscard]] float viewport_grid_centre(float target_coordinate);
// Colour of the grid line whose constant coordinate is `c`, lying along
// in-plane axis `along` (0 x, 1 y, 2 z): the axis colour at 0, major every
// 10 units, else minor.
[[nodiscard]] Color viewport_grid_line_color(float c, int along);

void draw_viewport_grid(const CameraView& camera, int width, int height);
void draw_collider_wireframes(const FrameView& view, int width, int height);

} // namespace tovel::runtime

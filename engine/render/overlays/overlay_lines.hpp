#pragma once

// Thin quads of the overlays, drawn through the current varev_gl context
// (the caller sets pipeline and matrices): a camera-facing world line, the
// twelve edges of an oriented box, a screen segment over a dark backing and
// a plain screen segment.

#include "engine/render/state/gizmo_geometry.hpp"
#include "engine/render/state/render_records.hpp"

#include <array>

namespace tovel::runtime {

using Color = std::array<float, 4>;
using Point2 = std::array<float, 2>;

// While set, every overlay colour is written with alpha 1 (the transform gizmo).
extern bool force_gizmo_overlay_opaque;

// sgl_c4f with the opacity rule applied.
void overlay_color(const Color& color);

void draw_debug_world_line(Vec3 a, Vec3 b, float half_width, const Color& color, const CameraView& camera);
void draw_rigid_body_box_edges(Vec3 centre, const std::array<Vec3, 3>& axes, Vec3 half_extents, float half_width,
                               const Color& color, const CameraView& camera);
void draw_screen_segment(Point2 a, Point2 b, float half_width, const Color& color);
void draw_loading_spinner_segment(Point2 a, Point2 b, float half_width, const Color& color);

} // namespace tovel::runtime

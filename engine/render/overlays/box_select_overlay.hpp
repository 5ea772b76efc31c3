#pragma once

// Screen-space coloured triangles of the display pass (the rubber band of a
// box-selection drag; the corner view gizmo uses the same path): vertices in
// clip space, appended into one stream buffer and drawn with the box-select
// pipeline, blended over everything without depth.

#include "engine/render/state/render_records.hpp"
#include "libs/varev/gfx.h"

#include <array>
#include <span>
#include <vector>

namespace tovel::runtime {

struct ScreenColorVertex {
    float x = 0.0f; // clip space
    float y = 0.0f;
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
};
static_assert(sizeof(ScreenColorVertex) == 24, "the box-select vertex layout is 24 bytes");

// Clamps the pixel rectangle (y down) to the drawable, widens it to at least
// 2 pixels and appends its two triangles in clip space.
void append_box_select_screen_rect(std::vector<ScreenColorVertex>& vertices, float x0, float y0, float x1, float y1,
                                   std::array<float, 4> color, int width, int height);

// The rubber band between the drag's anchor and current pointer positions:
// fill, shadow bands, border bands and eight corner brackets.
[[nodiscard]] std::vector<ScreenColorVertex> box_selection_vertices(std::array<float, 2> anchor,
                                                                    std::array<float, 2> current, int width, int height);

// Appends `vertices` to the frame's stream and draws them inside the open
// pass; the buffer grows (3,072 bytes doubled) when they do not fit.
void draw_screen_color_vertices(std::span<const ScreenColorVertex> vertices);

// A fan of 32 triangles around a pixel centre.
void append_view_gizmo_clip_disc(std::vector<ScreenColorVertex>& vertices, std::array<float, 2> centre, float radius,
                                 std::array<float, 4> color, int width, int height);

// The corner view gizmo: axis lines and end discs, farthest first, the
// centre disc while the pointer is on it (element 6).
[[nodiscard]] std::vector<ScreenColorVertex> view_gizmo_vertices(const CameraView& camera, int width, int height,
                                                                 int hovered_element, bool touch_input);

void create_box_select_pipeline();
void destroy_box_select_objects();

} // namespace tovel::runtime

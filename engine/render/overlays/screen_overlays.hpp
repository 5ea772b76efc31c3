#pragma once

// The overlay section of the display pass: world overlays, then the
// screen-space markers of lights and cameras, other users' selection
// outlines, the loading spinners and the debug panel's quads, all in the
// overlay varev_gl context, flushed once at the end.

#include "engine/render/frame/frame_view.hpp"
#include "engine/render/overlays/overlay_lines.hpp"

#include <optional>
#include <vector>

namespace tovel::runtime {

// Whether the section runs: always in tool mode, else while a loading
// placeholder exists, the first scene is awaited, the debug panel is due, a
// remote selection exists or the runtime UI has screen items.
[[nodiscard]] bool overlay_section_due(const FrameView& view);

// Draws the section into the open display pass (after the mask composites).
void draw_overlay_section(const FrameView& view, int width, int height);

struct SpinnerSpoke {
    Point2 from{};
    Point2 to{};
    float half_width = 0.0f;
    Color color{};
};

// The twelve spokes of the full-frame spinner (not in tool mode, first
// scene awaited) or the corner spinner (loading placeholders); none when
// neither applies.
[[nodiscard]] std::vector<SpinnerSpoke> loading_spinner_spokes(const FrameView& view, int width, int height,
                                                               float time_seconds);

// A camera marker's point: the projection pinned into [18, size - 18] when
// the drawable is at least 37 x 37.
[[nodiscard]] Point2 camera_marker_point(Point2 projected, int width, int height);

// The status lines of the debug overlay in varev debug text (a 96 x 54 cell
// canvas over the drawable), when the debug overlay is on and the first
// scene is not awaited; queued for the draw at the end of the display pass.
// Returns whether anything was queued.
bool queue_debug_text(const FrameView& view);

// The debug panel's background width for a status kind.
[[nodiscard]] float debug_panel_width(std::size_t status_kind_bytes, int width);

} // namespace tovel::runtime

/*
 * Draws the overlay section of a frame and supplies the layout values it uses. A frame first
 * passes overlay_section_due; world-space overlays are then recorded, the projection is switched
 * to pixels, and the flat items follow in painting order before a single sgl_draw. The spinner,
 * marker and panel helpers compute positions from the view and the drawable size alone. The debug
 * text is queued separately, under the same condition as the panel quads behind it, so the two
 * conditions must change together.
 */
#include "engine/render/overlays/screen_overlays.hpp"

#include "engine/render/state/render_geometry.hpp"
#include "engine/render/frame/renderer_frame_state.hpp"
#include "engine/render/pipelines/renderer_gpu.hpp"
#include "engine/render/ui/runtime_ui_drawing.hpp"
#include "engine/render/passes/selection_mask_pass.hpp"
#include "engine/render/overlays/world_overlays.hpp"
#include "libs/varev/debugtext.h"
#include "libs/varev/gl.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace tovel::runtime {

namespace {

constexpr float kPi = 3.14159265358979f;

// Pixel space: x right, y down, the drawable's size.
void begin_screen_overlay(int width, int height) {
    const RendererGpu& gpu = renderer_gpu();
    // Clears the state left by the world overlays, so it has to come before the pipeline and
    // matrices are set.
    sgl_defaults();
    sgl_load_pipeline(gpu.screen_overlay_pipeline.id != 0 ? gpu.screen_overlay_pipeline : gpu.gizmo_pipeline);
    sgl_matrix_mode_projection();
    // Bottom is the height and top is 0, which makes y grow downwards. The floor of 1 keeps the
    // projection from dividing by zero for an empty drawable.
    sgl_ortho(0.0f, static_cast<float>(std::max(width, 1)), static_cast<float>(std::max(height, 1)), 0.0f, -1.0f, 1.0f);
    sgl_matrix_mode_modelview();
    sgl_load_identity();
}

void rect_quad(float x0, float y0, float x1, float y1, const Color& color) {
    sgl_begin_quads();
    overlay_color(color);
    sgl_v2f(x0, y0);
    sgl_v2f(x1, y0);
    sgl_v2f(x1, y1);
    sgl_v2f(x0, y1);
    sgl_end();
}

// A fan of 32 triangles around the centre; the last one ends at a full turn and closes the disc.
void disc(Point2 centre, float radius, const Color& color) {
    sgl_begin_triangles();
    overlay_color(color);
    for (int k = 0; k < 32; ++k) {
        const float a0 = static_cast<float>(k) / 32.0f * 2.0f * kPi;
        const float a1 = static_cast<float>(k + 1) / 32.0f * 2.0f * kPi;
        sgl_v2f(centre[0], centre[1]);
        sgl_v2f(centre[0] + radius * std::cos(a0), centre[1] + radius * std::sin(a0));
        sgl_v2f(centre[0] + radius * std::cos(a1), centre[1] + radius * std::sin(a1));
    }
    sgl_end();
}

void rect_outline(float x0, float y0, float x1, float y1, float w, const Color& color) {
    draw_screen_segment({x0, y0}, {x1, y0}, w, color);
    draw_screen_segment({x1, y0}, {x1, y1}, w, color);
    draw_screen_segment({x1, y1}, {x0, y1}, w, color);
    draw_screen_segment({x0, y1}, {x0, y0}, w, color);
}

bool locally_selected(const FrameView& view, StableEntityId id) {
    return std::find(view.selected_entity_ids.begin(), view.selected_entity_ids.end(), id) != view.selected_entity_ids.end();
}

// Lights outside the drawable are skipped, whereas cameras that project at all are pinned inside
// it by camera_marker_point, so they stay visible at the border.
void draw_light_and_camera_markers(const FrameView& view, int width, int height) {
    for (const LightItem& light : view.lights) {
        const auto p = project_world_with_camera(light.position, view.camera, width, height);
        if (!p || (*p)[0] < 0.0f || (*p)[0] > static_cast<float>(width) || (*p)[1] < 0.0f ||
            (*p)[1] > static_cast<float>(height)) {
            continue;
        }
        const bool selected = locally_selected(view, light.entity_id);
        Color c{};
        // Lifts each channel so that a black light still shows: 0 becomes 0.08, 0.5 becomes 0.54,
        // and 1 or more ends at 1.
        for (int i = 0; i < 3; ++i) c[static_cast<std::size_t>(i)] = std::clamp(0.08f + 0.92f * light.color[static_cast<std::size_t>(i)], 0.0f, 1.0f);
        const float radius = selected ? 8.2f : 7.0f;
        const float half_width = selected ? 1.55f : 1.15f;
        c[3] = selected ? 0.98f : 0.74f;
        // The ring is 36 chords of 10 degrees, each a screen segment with its own dark backing.
        for (int k = 0; k < 36; ++k) {
            const float a0 = static_cast<float>(k) * 2.0f * kPi / 36.0f;
            const float a1 = static_cast<float>(k + 1) * 2.0f * kPi / 36.0f;
            draw_screen_segment({(*p)[0] + radius * std::cos(a0), (*p)[1] + radius * std::sin(a0)},
                                {(*p)[0] + radius * std::cos(a1), (*p)[1] + radius * std::sin(a1)}, half_width, c);
        }
        c[3] = selected ? 0.92f : 0.58f;
        disc(*p, selected ? 2.4f : 1.9f, c);
    }
    for (const CameraItem& camera : view.cameras) {
        const auto projected = project_world_with_camera(camera.position, view.camera, width, height);
        if (!projected) continue;
        const Point2 p = camera_marker_point(*projected, width, height);
        const bool selected = locally_selected(view, camera.entity_id);
        // s scales the marker's length and t is the height of its body. Unselected, the body runs
        // from 6.12 left of the point to 0.85 right of it, and the two slanted lines meet 7.48 to
        // the right.
        const float s = selected ? 10.0f : 8.5f;
        const float w = selected ? 1.45f : 1.1f;
        const float t = selected ? 6.8f : 5.8f;
        const Color primary = selected ? Color{0.94f, 0.98f, 1.0f, 0.98f} : Color{0.35f, 0.78f, 0.95f, 0.72f};
        // The alpha is 0.74 times that of the primary colour, as in 0.98 * 0.74 = 0.7252.
        const Color secondary = selected ? Color{0.94f, 0.98f, 1.0f, 0.7252f} : Color{0.35f, 0.78f, 0.95f, 0.5328f};
        rect_outline(p[0] - 0.72f * s, p[1] - t / 2.0f, p[0] + 0.1f * s, p[1] + t / 2.0f, w, primary);
        draw_screen_segment({p[0] + 0.1f * s, p[1] - t / 2.0f}, {p[0] + 0.88f * s, p[1]}, w, primary);
        draw_screen_segment({p[0] + 0.1f * s, p[1] + t / 2.0f}, {p[0] + 0.88f * s, p[1]}, w, primary);
        // The floor takes effect for unselected cameras, where 0.72 * 1.1 = 0.792 is raised to
        // 0.8.
        draw_screen_segment({p[0] + 0.1f * s, p[1]}, {p[0] + 0.88f * s, p[1]}, std::max(0.72f * w, 0.8f), secondary);
    }
}

void draw_remote_selections(const FrameView& view, int width, int height) {
    for (const RemoteSelection& remote : view.remote_selections) {
        if (remote.paths.empty()) continue;
        for (const RenderItem& item : view.render_items) {
            // The local selection takes precedence, so an item selected here gets no remote
            // outline.
            if (render_item_is_selected(item, view.selected_entity_ids, view.selected_paths)) continue;
            // The empty id list leaves the remote user's paths as the only thing to match. An item
            // selected by several users is outlined once for each, later users over earlier ones.
            if (!render_item_is_selected(item, {}, remote.paths)) continue;
            const auto r = item_screen_rect(item, view.camera, width, height);
            if (!r) continue;
            rect_outline(r->min_x - 3.0f, r->min_y - 3.0f, r->max_x + 3.0f, r->max_y + 3.0f, 2.2f, remote.color);
        }
    }
}

bool has_placeholder(const FrameView& view) {
    return std::any_of(view.render_items.begin(), view.render_items.end(), [](const RenderItem& i) { return i.mesh_pending; });
}

} // namespace

// Outside tool mode nothing in the section is drawn unless a term here holds, so a new overlay for
// that mode needs its own term.
bool overlay_section_due(const FrameView& view) {
    if (view.tool_mode) return true;
    return has_placeholder(view) || view.awaiting_first_scene || (view.debug_overlay && !view.awaiting_first_scene) ||
           !view.remote_selections.empty() || view.ui_screen_items;
}

bool queue_debug_text(const FrameView& view) {
    if (!view.debug_overlay || view.awaiting_first_scene) return false;
    sdtx_canvas(96.0f, 54.0f);
    sdtx_pos(3.0f, 3.0f);
    sdtx_color4f(0.88f, 0.92f, 0.98f, 1.0f);
    sdtx_puts("Tovel Player");
    sdtx_crlf();
    sdtx_color4f(0.62f, 0.70f, 0.82f, 1.0f);
    sdtx_puts(view.status_text.c_str());
    // Revision 0 gets no line, and neither does an empty status kind below.
    if (view.scene_revision != 0) {
        sdtx_crlf();
        sdtx_puts(("revision " + std::to_string(view.scene_revision)).c_str());
    }
    if (!view.status_kind.empty()) {
        sdtx_crlf();
        sdtx_puts(view.status_kind.c_str());
    }
    return true;
}

Point2 camera_marker_point(Point2 p, int width, int height) {
    // Below 37 the range between the two margins shrinks to nothing or inverts, and std::clamp
    // requires low <= high. At width 800, x = -50 moves to 18 and x = 790 to 782; the margin
    // leaves room for the whole marker.
    if (width < 37 || height < 37) return p;
    return {std::clamp(p[0], 18.0f, static_cast<float>(width) - 18.0f),
            std::clamp(p[1], 18.0f, static_cast<float>(height) - 18.0f)};
}

float debug_panel_width(std::size_t status_kind_bytes, int width) {
    // Grows by 8 for each byte: 10 bytes at width 800 give 252. The cap leaves 16 pixels on the
    // right of a panel starting at x = 16, but the floor wins over it, so width 180 gives 160 and
    // not 148.
    return std::max(std::min(172.0f + 8.0f * static_cast<float>(status_kind_bytes), static_cast<float>(width) - 32.0f),
                    160.0f);
}

std::vector<SpinnerSpoke> loading_spinner_spokes(const FrameView& view, int width, int height, float time_seconds) {
    std::vector<SpinnerSpoke> spokes;
    Point2 centre;
    // Left unset here, so a branch that goes on to the loop must assign every one of them.
    float inner, outer, half_width, alpha_base, alpha_step;
    // The full-frame spinner takes precedence over the corner one, so the two never show together.
    if (!view.tool_mode && view.awaiting_first_scene) {
        // The radius is 3.5 percent of the smaller side within limits: 720 gives 25.2, while 1080
        // gives 37.8 and is cut to 36.
        const float radius = std::clamp(0.035f * static_cast<float>(std::max(std::min(width, height), 1)), 18.0f, 36.0f);
        centre = {static_cast<float>(width) / 2.0f, static_cast<float>(height) / 2.0f};
        inner = 0.54f * radius;
        outer = radius;
        half_width = std::clamp(0.065f * radius, 1.4f, 2.4f);
        alpha_base = 0.12f;
        alpha_step = 0.68f;
    } else if (has_placeholder(view)) {
        centre = {std::max(static_cast<float>(width) - 28.0f, 26.0f), std::max(static_cast<float>(height) - 28.0f, 26.0f)};
        inner = 7.2f;
        outer = 13.0f;
        half_width = 1.35f;
        alpha_base = 0.1f;
        alpha_step = 0.72f;
    } else {
        return spokes;
    }
    for (int k = 1; k <= 12; ++k) {
        // Spokes are 30 degrees apart and turn at 5.25 radians a second, about 1.2 seconds for a
        // full turn. Alpha rises with k, so spoke 12 leads at full strength and the others fade
        // behind it.
        const float angle = 5.25f * time_seconds + static_cast<float>(k) * 2.0f * kPi / 12.0f;
        const Point2 d{std::cos(angle), std::sin(angle)};
        spokes.push_back({{centre[0] + d[0] * inner, centre[1] + d[1] * inner},
                          {centre[0] + d[0] * outer, centre[1] + d[1] * outer},
                          half_width,
                          {0.86f, 0.90f, 0.96f, alpha_base + alpha_step * static_cast<float>(k) / 12.0f}});
    }
    return spokes;
}

void draw_overlay_section(const FrameView& view, int width, int height) {
    if (!overlay_section_due(view)) return;
    const RendererGpu& gpu = renderer_gpu();
    const sgl_context previous = sgl_get_context();
    if (gpu.overlay_context.id != 0) sgl_set_context(gpu.overlay_context);

    // World overlays go first because begin_screen_overlay below replaces the pipeline and
    // matrices.
    if (view.tool_mode && view.viewport_grid) draw_viewport_grid(view.camera, width, height);
    if (view.tool_mode && (view.rigid_body_debug || !view.rigid_body_debug_paths.empty())) {
        draw_collider_wireframes(view, width, height);
    }
    if (view.tool_mode && view.transform_gizmo) draw_transform_gizmo(*view.transform_gizmo, view.camera, width, height);

    begin_screen_overlay(width, height);
    // The runtime UI is left out while the free camera is on in tool mode.
    if (!(view.tool_mode && view.free_camera_enabled)) draw_ui_panels_and_images(ui_screen_item_cache(), width, height);
    if (view.tool_mode && (!view.lights.empty() || !view.cameras.empty())) draw_light_and_camera_markers(view, width, height);
    draw_remote_selections(view, width, height);
    for (const SpinnerSpoke& spoke : loading_spinner_spokes(view, width, height, renderer_frame_state().time_seconds)) {
        draw_loading_spinner_segment(spoke.from, spoke.to, spoke.half_width, spoke.color);
    }
    if (view.debug_overlay && !view.awaiting_first_scene) {
        rect_quad(16.0f, 18.0f, 16.0f + debug_panel_width(view.status_kind.size(), width), 92.0f,
                  {0.10f, 0.12f, 0.15f, 0.92f});
        // Stays this blue when there are no render items; otherwise the first item's base colour
        // is used with its alpha forced to 1.
        Color swatch{0.10f, 0.55f, 1.0f, 1.0f};
        if (!view.render_items.empty()) {
            const auto& c = view.render_items.front().material.base_color;
            swatch = {c[0], c[1], c[2], 1.0f};
        }
        rect_quad(28.0f, 32.0f, 46.0f, 78.0f, swatch);
    }

    // Has to run before the previous context is restored, since sgl_draw renders what the current
    // context has recorded.
    sgl_draw();
    if (gpu.overlay_context.id != 0) sgl_set_context(previous);
}

} // namespace tovel::runtime

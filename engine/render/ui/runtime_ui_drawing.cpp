/*
 * Flattens the UI system's draw commands into a cached list of screen items and draws them in two
 * ways. refresh_ui_screen_items_locked lays the UI out, copies the commands when the revision has
 * moved, and looks up every image's texture again on each full run. The draw functions take a span
 * of items and leave the cache alone, so the refresh has to come first for them to see the current
 * layout and views. Panels and images go through the sgl calls under a scissor per item, while
 * text without a font batch is broken into lines and goes to debug text. The cache and the
 * revision it was built from are function-local statics that live across frames.
 */
#include "engine/render/ui/runtime_ui_drawing.hpp"

#include "engine/assets/material_textures.hpp"
#include "engine/assets/texture_requests.hpp"
#include "engine/render/frame/renderer_frame_state.hpp"
#include "engine/render/font/font_text_batches.hpp"
#include "engine/render/ui/ui_text_layout.hpp"
#include "libs/varev/debugtext.h"
#include "libs/varev/gl.h"

#include <algorithm>
#include <cmath>

namespace tovel::runtime {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr std::uint32_t kUiTextureSemantic = 6;

// Edges rather than origin and size, so intersecting two rectangles takes only a max and a min per
// axis.
struct Box {
    float x0, y0, x1, y1;
};

// The clip rectangle within the drawable, or nothing.
std::optional<Box> visible_clip(const UiRect& clip, int width, int height) {
    // A clip at x = -10 with width 30 becomes 0 to 20. One lying wholly outside the drawable ends
    // up with reversed edges, which the next test rejects along with empty ones.
    const Box b{std::max(clip.x, 0.0f), std::max(clip.y, 0.0f), std::min(clip.x + clip.width, static_cast<float>(width)),
                std::min(clip.y + clip.height, static_cast<float>(height))};
    if (b.x1 <= b.x0 || b.y1 <= b.y0) return std::nullopt;
    return b;
}

// Emits vertices only: the caller must already be between sgl_begin_quads and sgl_end.
void quad(float x0, float y0, float x1, float y1) {
    sgl_v2f(x0, y0);
    sgl_v2f(x1, y0);
    sgl_v2f(x1, y1);
    sgl_v2f(x0, y1);
}

// Corner centres and the angle each quarter starts at (screen y down).
std::array<std::pair<Point2, float>, 4> corners(const Box& b, float r) {
    // Each arc runs a quarter turn from its start angle. The top-left one starts at pi, pointing
    // left, and ends at 1.5 pi, which points up because y grows downwards.
    return {{{{b.x0 + r, b.y0 + r}, kPi},
             {{b.x1 - r, b.y0 + r}, 1.5f * kPi},
             {{b.x1 - r, b.y1 - r}, 0.0f},
             {{b.x0 + r, b.y1 - r}, 0.5f * kPi}}};
}

Point2 rim(Point2 c, float r, float angle) { return {c[0] + r * std::cos(angle), c[1] + r * std::sin(angle)}; }

void fill_panel(const Box& b, float r, const Color& color) {
    // Under half a pixel the rounding would not show, so one plain rectangle does.
    if (r < 0.5f) {
        sgl_begin_quads();
        overlay_color(color);
        quad(b.x0, b.y0, b.x1, b.y1);
        sgl_end();
        return;
    }
    sgl_begin_quads();
    overlay_color(color);
    // A full-height middle column and two side strips that stop short of the corners. They do not
    // overlap, so a translucent colour is not blended twice. A 100 by 40 panel with r = 10 gives
    // an 80 by 40 column and two 10 by 20 strips.
    quad(b.x0 + r, b.y0, b.x1 - r, b.y1);
    quad(b.x0, b.y0 + r, b.x0 + r, b.y1 - r);
    quad(b.x1 - r, b.y0 + r, b.x1, b.y1 - r);
    sgl_end();
    sgl_begin_triangles();
    overlay_color(color);
    for (const auto& [centre, start] : corners(b, r)) {
        // Eight triangles of pi / 16 (11.25 degrees) each make up the 90 degree corner fan.
        for (int k = 0; k < 8; ++k) {
            const Point2 a = rim(centre, r, start + static_cast<float>(k) * kPi / 16.0f);
            const Point2 c = rim(centre, r, start + static_cast<float>(k + 1) * kPi / 16.0f);
            sgl_v2f(centre[0], centre[1]);
            sgl_v2f(a[0], a[1]);
            sgl_v2f(c[0], c[1]);
        }
    }
    sgl_end();
}

void border_panel(const Box& b, float r, float w, const Color& color) {
    if (r < 0.5f) {
        draw_screen_segment({b.x0, b.y0}, {b.x1, b.y0}, w, color);
        draw_screen_segment({b.x1, b.y0}, {b.x1, b.y1}, w, color);
        draw_screen_segment({b.x1, b.y1}, {b.x0, b.y1}, w, color);
        draw_screen_segment({b.x0, b.y1}, {b.x0, b.y0}, w, color);
        return;
    }
    // The straight edges stop r short of each corner, where the arcs below take over.
    draw_screen_segment({b.x0 + r, b.y0}, {b.x1 - r, b.y0}, w, color);
    draw_screen_segment({b.x1, b.y0 + r}, {b.x1, b.y1 - r}, w, color);
    draw_screen_segment({b.x1 - r, b.y1}, {b.x0 + r, b.y1}, w, color);
    draw_screen_segment({b.x0, b.y1 - r}, {b.x0, b.y0 + r}, w, color);
    for (const auto& [centre, start] : corners(b, r)) {
        // The same eight steps as in fill_panel, so the outline follows the edge of the filled
        // fan.
        for (int k = 0; k < 8; ++k) {
            draw_screen_segment(rim(centre, r, start + static_cast<float>(k) * kPi / 16.0f),
                                rim(centre, r, start + static_cast<float>(k + 1) * kPi / 16.0f), w, color);
        }
    }
}

UiRect to_ui_rect(const Rect& r) { return {r.x, r.y, r.width, r.height}; }

bool finite_rect(const UiRect& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

// UI payloads keep non-finite lengths and sizes, so layout can produce them;
// the drawing routines cast clip edges to integers and send corners to the
// GPU, so an item with any non-finite geometry is not drawn at all.
bool finite_geometry(const UiScreenRenderItem& item) {
    return finite_rect(item.rect) && finite_rect(item.clip) && std::isfinite(item.font_size) &&
           std::isfinite(item.border_width) && std::isfinite(item.corner_radius);
}

} // namespace

std::vector<UiScreenRenderItem>& ui_screen_item_cache() {
    static std::vector<UiScreenRenderItem> cache;
    return cache;
}

namespace {
// The UI revision the cached items were copied from; 0 before the first rebuild and after a reset.
std::uint64_t& ui_screen_item_generation() {
    static std::uint64_t generation = 0;
    return generation;
}
} // namespace

void reset_ui_screen_item_generation() { ui_screen_item_generation() = 0; }

void refresh_ui_screen_items_locked(RuntimeAppState& state) {
    // With the tool's free camera on, layout and texture lookups are skipped and the cache stays
    // as it was.
    if (state.tool_mode && state.free_camera_enabled) return;
    RuntimeWorld& world = state.world;
    // Layout runs before the revision is compared, so a revision it moves is noticed in this same
    // call.
    world.prepare_ui(state.viewport_width, state.viewport_height, world.ui_system.safe_area_insets);
    std::vector<UiScreenRenderItem>& cache = ui_screen_item_cache();
    if (ui_screen_item_generation() != world.ui_system.revision) {
        cache.clear();
        cache.reserve(world.ui_system.draw_commands.size());
        for (const UiDrawCommand& c : world.ui_system.draw_commands) {
            UiScreenRenderItem item;
            item.kind = c.kind;
            item.id = c.entity.value;
            item.rect = to_ui_rect(c.layout.rect);
            item.clip = to_ui_rect(c.layout.clip);
            item.visible = c.layout.visible;
            item.color = c.color;
            item.border_color = c.border_color;
            item.border_width = c.border_width;
            item.corner_radius = c.corner_radius;
            item.fit = c.fit;
            item.asset_id = c.asset_id;
            item.text = c.text;
            item.font_size = c.font_size;
            item.horizontal_align = c.horizontal_align;
            item.vertical_align = c.vertical_align;
            item.wrap = c.wrap;
            // The item is hidden rather than dropped, which keeps one item per draw command in the
            // same order. A hidden text item still counts in the result of queue_fallback_ui_text.
            if (!finite_geometry(item)) item.visible = false;
            cache.push_back(std::move(item));
        }
        // Stored only once all commands are copied: if an allocation throws part way, the
        // revisions still differ and the next refresh rebuilds.
        ui_screen_item_generation() = world.ui_system.revision;
    }
    // Runs even when nothing was rebuilt, since a texture can become available without the UI
    // revision moving. The defaults are set first, so each early continue leaves a view id of 0,
    // which the draw pass skips.
    for (UiScreenRenderItem& item : cache) {
        item.image_view = {};
        item.image_size = {1.0f, 1.0f};
        item.tint = {1.0f, 1.0f, 1.0f, 1.0f};
        // Text items carry a font in asset_id, so the kind test keeps fonts from being requested
        // as textures.
        if (item.item_kind() != UiItemKind::image || item.asset_id == 0) continue;
        const StableAssetId asset{item.asset_id};
        // Asked for on each refresh, before the lookup, so an image that cannot be bound yet is
        // tried again next time.
        request_texture_asset_locked(state, texture_residency(), asset, kUiTextureSemantic, 1024, 0);
        const CookedAssetBlob* blob = world.asset(asset);
        if (blob == nullptr) continue;
        const UiImageBinding binding = ui_image_texture_binding(asset, blob->content_hash, renderer_frame_state().frame_index);
        if (binding.view.id == 0) continue;
        item.image_view = binding.view;
        // A size that is not positive on both axes is ignored, and the item keeps the square 1 by
        // 1 default.
        if (binding.size[0] > 0.0f && binding.size[1] > 0.0f) item.image_size = binding.size;
        item.tint = binding.tint;
    }
}

float ui_panel_corner_radius(float radius, float width, float height) {
    // The inner max keeps the upper bound from going below 0, because std::clamp is undefined when
    // its bounds are reversed. Radius 30 on a 100 by 40 panel gives 20; a negative width gives 0.
    return std::clamp(radius, 0.0f, std::max(std::min(width / 2.0f, height / 2.0f), 0.0f));
}

UiRect ui_image_destination(const UiRect& rect, std::array<float, 2> image_size, std::uint32_t fit) {
    const auto mode = static_cast<UiImageFit>(fit);
    // Besides stretch, this catches sizes that would make the divisions below meaningless.
    if (mode == UiImageFit::stretch || image_size[0] <= 0.0f || image_size[1] <= 0.0f || rect.width <= 0.0f || rect.height <= 0.0f) {
        return rect;
    }
    const float a = image_size[0] / image_size[1];
    const float b = rect.width / rect.height;
    // A 200 by 100 image in a 100 by 100 box has a = 2 and b = 1. Contain fills the width, giving
    // 100 by 50 moved down by 25; cover fills the height, giving 200 by 100 moved left by 50.
    const bool width_fills = mode == UiImageFit::contain ? a >= b : a < b;
    const float w = width_fills ? rect.width : rect.height * a;
    const float h = width_fills ? rect.width / a : rect.height;
    return {rect.x + (rect.width - w) / 2.0f, rect.y + (rect.height - h) / 2.0f, w, h};
}

void draw_ui_panels_and_images(std::span<const UiScreenRenderItem> items, int width, int height) {
    const MaterialTextures& textures = material_textures();
    for (const UiScreenRenderItem& item : items) {
        if (item.item_kind() == UiItemKind::text || !item.visible) continue;
        const std::optional<Box> clip = visible_clip(item.clip, width, height);
        if (!clip) continue;
        // The scissor is set anew for each drawn item, and its size is at least one pixel even for
        // a thinner clip.
        sgl_scissor_rect(static_cast<int>(std::floor(clip->x0)), static_cast<int>(std::floor(clip->y0)),
                         std::max(static_cast<int>(std::ceil(clip->x1 - clip->x0)), 1),
                         std::max(static_cast<int>(std::ceil(clip->y1 - clip->y0)), 1), true);
        const Box box{item.rect.x, item.rect.y, item.rect.x + item.rect.width, item.rect.y + item.rect.height};
        if (item.item_kind() == UiItemKind::panel) {
            const float r = ui_panel_corner_radius(item.corner_radius, item.rect.width, item.rect.height);
            // The fill goes first so the border lies on top. Each has its own alpha test, so a
            // panel with a transparent fill can still show its border.
            if (item.color[3] > 0.0f) fill_panel(box, r, item.color);
            if (item.border_width > 0.0f && item.border_color[3] > 0.0f) border_panel(box, r, item.border_width, item.border_color);
        } else if (item.item_kind() == UiItemKind::image && item.image_view.id != 0 && textures.sampler.id != 0) {
            const UiRect d = ui_image_destination(item.rect, item.image_size, item.fit);
            sgl_enable_texture();
            sgl_texture(item.image_view, textures.sampler);
            sgl_begin_quads();
            // Colour and tint multiply per channel, alpha included: 0.5 and 0.5 give 0.25.
            overlay_color({item.color[0] * item.tint[0], item.color[1] * item.tint[1], item.color[2] * item.tint[2],
                           item.color[3] * item.tint[3]});
            sgl_v2f_t2f(d.x, d.y, 0.0f, 0.0f);
            sgl_v2f_t2f(d.x + d.width, d.y, 1.0f, 0.0f);
            sgl_v2f_t2f(d.x + d.width, d.y + d.height, 1.0f, 1.0f);
            sgl_v2f_t2f(d.x, d.y + d.height, 0.0f, 1.0f);
            sgl_end();
            // Texturing stays on until it is turned off, and a panel drawn next must be
            // untextured.
            sgl_disable_texture();
        }
    }
    // Opens the scissor to the whole drawable again, so the last item's clip does not cut what is
    // drawn afterwards.
    sgl_scissor_rect(0, 0, std::max(width, 1), std::max(height, 1), true);
}

bool queue_fallback_ui_text(std::span<const UiScreenRenderItem> items, int width, int height) {
    bool any = false;
    for (const UiScreenRenderItem& item : items) {
        if (item.item_kind() != UiItemKind::text || has_font_text_batch(item.id)) continue;
        // Set before the visibility test, so hidden, empty or transparent text without a batch
        // also makes the result true.
        any = true;
        if (!item.visible || item.text.empty() || item.color[3] <= 0.0f) continue;
        const UiRect& r = item.rect;
        // The part of the item inside both its clip and the drawable. It decides how much text
        // fits, while alignment below still uses the full rectangle.
        const Box visible{std::max({r.x, item.clip.x, 0.0f}), std::max({r.y, item.clip.y, 0.0f}),
                          std::min({r.x + r.width, item.clip.x + item.clip.width, static_cast<float>(width)}),
                          std::min({r.y + r.height, item.clip.y + item.clip.height, static_cast<float>(height)})};
        if (visible.x1 <= visible.x0 || visible.y1 <= visible.y0) continue;
        const float c = std::clamp(item.font_size, 8.0f, 96.0f);
        const float g = 0.62f * c;
        const int columns = std::max(static_cast<int>(std::floor((visible.x1 - visible.x0) / std::max(g, 1.0f))), 1);
        // At least one row, so a box lower than one line still gets text. 50 visible pixels at
        // size 20 give 2 rows.
        const int rows = std::max(static_cast<int>(std::floor((visible.y1 - visible.y0) / c)), 1);
        const std::vector<std::string> lines = fallback_text_lines(item.text, columns, rows, item.wrap);
        const float total = static_cast<float>(lines.size()) * c;
        float top = r.y;
        // 1 centres, 2 aligns to the bottom and other values keep the top. Two lines of 20 in a
        // height of 100 move down by 30 or by 60.
        if (item.vertical_align == 1) top += (r.height - total) / 2.0f;
        if (item.vertical_align == 2) top += r.height - total;
        // Debug text cells are 8 by 8 canvas units, so this scale makes a cell c pixels high: 800
        // pixels at size 20 become 320 units, or 40 cells. Positions are given in cells, hence the
        // divisions by c below.
        sdtx_canvas(static_cast<float>(width) * 8.0f / c, static_cast<float>(height) * 8.0f / c);
        sdtx_color4f(item.color[0], item.color[1], item.color[2], item.color[3]);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const float line_width = g * static_cast<float>(ui_character_count(lines[i]));
            float x = r.x;
            if (item.horizontal_align == 1) x += (r.width - line_width) / 2.0f;
            if (item.horizontal_align == 2) x += r.width - line_width;
            // Text that would start left of or above the drawable is moved to its edge.
            sdtx_pos(std::max(x / c, 0.0f), std::max((top + static_cast<float>(i) * c) / c, 0.0f));
            sdtx_puts(lines[i].c_str());
        }
    }
    return any;
}

} // namespace tovel::runtime

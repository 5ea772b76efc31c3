#pragma once

// The runtime world's UI in the display pass: its flattened screen items
// (rebuilt under the state lock when the UI system's draw list changes),
// panels with rounded corners and borders and images through varev_gl, and
// text without a font batch through varev debug text.

#include "engine/render/overlays/overlay_lines.hpp"
#include "engine/render/state/runtime_app_state.hpp"
#include "libs/varev/gfx.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tovel::runtime {

struct UiRect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    friend bool operator==(const UiRect&, const UiRect&) = default;
};

// The UI system's draw command kinds, which the screen items copy unchanged.
enum class UiItemKind : std::uint8_t { panel = 0, image = 1, text = 2 };
// How an image fills its rectangle; a number past cover covers too.
enum class UiImageFit : std::uint32_t { stretch = 0, contain = 1, cover = 2 };

struct UiScreenRenderItem {
    std::uint8_t kind = 0; // a UiItemKind
    std::uint64_t id = 0;
    UiRect rect;
    UiRect clip;
    bool visible = false;
    Color color{1.0f, 1.0f, 1.0f, 1.0f};
    Color border_color{0.0f, 0.0f, 0.0f, 0.0f};
    float border_width = 0.0f;
    float corner_radius = 0.0f;
    std::uint32_t fit = 1; // a UiImageFit
    std::uint64_t asset_id = 0; // the image of an image item, the font of a text item (0: built-in)
    std::string text;
    float font_size = 18.0f;
    std::uint32_t horizontal_align = 0;
    std::uint32_t vertical_align = 1;
    bool wrap = false;
    // Set by the frame from the texture residency.
    sg_view image_view{};
    std::array<float, 2> image_size{1.0f, 1.0f};
    Color tint{1.0f, 1.0f, 1.0f, 1.0f};

    [[nodiscard]] UiItemKind item_kind() const { return static_cast<UiItemKind>(kind); }
};

// ui_screen_item_cache: only the frame thread changes it.
[[nodiscard]] std::vector<UiScreenRenderItem>& ui_screen_item_cache();
// Makes the next refresh rebuild the cache whatever the UI revision is.
void reset_ui_screen_item_generation();

// Lays the UI out for the viewport and rebuilds the cache when the UI
// system's revision moved; image views are reset to none. Under the state lock.
void refresh_ui_screen_items_locked(RuntimeAppState& state);

// A panel's corner radius: clamped to [0, min(width, height) / 2].
[[nodiscard]] float ui_panel_corner_radius(float radius, float width, float height);

// Where an image of `image_size` is drawn for `fit` (a UiImageFit), centred
// on the rectangle.
[[nodiscard]] UiRect ui_image_destination(const UiRect& rect, std::array<float, 2> image_size, std::uint32_t fit);

// Panels and images into the current varev_gl context, in pixel space.
void draw_ui_panels_and_images(std::span<const UiScreenRenderItem> items, int width, int height);

// Queues the text items without a font batch into varev debug text; returns
// whether the list holds any such text item.
bool queue_fallback_ui_text(std::span<const UiScreenRenderItem> items, int width, int height);

} // namespace tovel::runtime

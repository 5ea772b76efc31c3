#include "engine/render/ui/runtime_ui_drawing.hpp"

#include "engine/world/tests/ui_test_support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tovel::runtime {
namespace {

bool finite(const UiRect& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

// UI payloads keep non-finite lengths, so layout can hand the renderer a
// non-finite rectangle; the drawing routines cast clip edges to integers and
// send corners to the GPU, so such an item must never be drawn.
TEST(UiScreenItems, NonFiniteLayoutIsNeverDrawn) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::uint64_t revision = 1000;
    for (const float bad : {nan, inf, -inf}) {
        ui_screen_item_cache().clear();
        RuntimeAppState state;
        state.viewport_width = 100;
        state.viewport_height = 100;
        RuntimeRegistry& reg = state.world.entity_registry;
        reg.set_component(test::id(1), test::record_of(test::canvas_of(100, 100)));
        UiLayout broken = test::sized(bad, 20);
        broken.position = 1;
        reg.set_parent(test::id(2), test::id(1));
        reg.set_component(test::id(2), test::record_of(broken));
        UiVisual visual;
        visual.background_color = {1.0f, 0.0f, 0.0f, 1.0f};
        reg.set_component(test::id(2), test::record_of(visual));
        reg.set_parent(test::id(3), test::id(1));
        reg.set_component(test::id(3), test::record_of(test::sized(10, 10)));
        reg.set_component(test::id(3), test::record_of(visual));
        // A fresh world starts at the same revision: force a rebuild of the cache.
        revision += 1000;
        state.world.ui_system.revision = revision;
        refresh_ui_screen_items_locked(state);
        const auto& items = ui_screen_item_cache();
        bool sound_drawn = false;
        for (const UiScreenRenderItem& item : items) {
            if (item.id == 3) sound_drawn = item.visible;
            if (!item.visible) continue;
            EXPECT_TRUE(finite(item.rect) && finite(item.clip) && std::isfinite(item.font_size))
                << "item " << item.id << " with length " << bad;
        }
        EXPECT_TRUE(sound_drawn) << "the sound sibling stays drawn beside length " << bad;
    }
    ui_screen_item_cache().clear();
}

} // namespace
} // namespace tovel::runtime

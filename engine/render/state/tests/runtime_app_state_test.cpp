/*
 * Reads the defaults of the shared renderer state and of a fresh RenderItem. renderer_state()
 * hands out one object by reference, so the first test holds only while nothing earlier in the
 * process has changed it.
 */
#include "engine/render/state/runtime_app_state.hpp"

#include <gtest/gtest.h>

namespace tovel::runtime {
namespace {

TEST(RuntimeAppState, StartsWithTheHostVisibleDefaults) {
    const auto& state = renderer_state();
    EXPECT_EQ(state.authoring_address, "127.0.0.1:50051");
    EXPECT_EQ(state.scene_uri, "demo/hello_world.usda");
    EXPECT_EQ(state.client_id, "varev-runtime");
    EXPECT_TRUE(state.project_id.empty());
    EXPECT_TRUE(state.client_instance_id.empty());
    EXPECT_EQ(state.status_kind, "waiting");
    EXPECT_EQ(state.status_text, "Waiting for authoring server");
    EXPECT_TRUE(state.view_state_dirty);
    EXPECT_TRUE(state.simulation_input_pending);
    EXPECT_FLOAT_EQ(state.frame_dt, 1.0f / 60.0f);
    EXPECT_FALSE(state.tool_mode);
    EXPECT_FALSE(state.callbacks.fetch_cooked_mesh);
    EXPECT_FALSE(state.callbacks.on_scene_request);
}

TEST(RenderItem, DefaultTextureBindingsSelectAllChannelsForColourNormalAndEmissive) {
    const RenderItem item;
    // One value per slot: 4 in slots 0, 1 and 4 selects all channels, 0 in the other three does
    // not.
    const std::uint32_t channels[6] = {4, 4, 0, 0, 4, 0};
    for (int slot = 0; slot < 6; ++slot) EXPECT_EQ(item.material.texture_bindings[slot].channel, channels[slot]) << slot;
    EXPECT_EQ(item.display_name, "entity");
    EXPECT_FLOAT_EQ(item.material.base_color[1], 0.55f);
}

} // namespace
} // namespace tovel::runtime

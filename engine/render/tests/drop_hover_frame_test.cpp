// An asset dragged over a drawn scene, through the renderer's entries and
// real frames: the pick finds the face under the pointer (through the
// preview resting in front of it), the placement lands beside the entity in
// its parent's space, and the frame tints the target in the drop-hover mask.

#include "engine/interaction/drop_preview.hpp"
#include "engine/interaction/free_camera.hpp"
#include "engine/render/passes/selection_mask_pass.hpp"
#include "engine/render/state/runtime_app_state.hpp"
#include "engine/render/tests/render_gpu_fixture.hpp"
#include "engine/world/tests/world_test_support.hpp"

#include <mutex>

namespace tovel::runtime::test {
namespace {

// The Room (1) stands at z = -1; its Table (2) is a 2-unit cube at the
// Room's origin, so the Table's front face lies at z = 0.
CookedSceneSnapshot room_with_table() {
    CookedSceneSnapshot snapshot;
    snapshot.revision = 1;
    snapshot.entities.push_back(
        tovel::test::cooked(1, {tovel::test::record_of(tovel::test::transform_at(0, 0, -1))}, std::nullopt, "/World/Room"));
    RenderShape table;
    table.dimensions = {2.0f, 2.0f, 2.0f};
    snapshot.entities.push_back(tovel::test::cooked(
        2, {tovel::test::record_of(tovel::test::transform_at(0, 0, 0)), tovel::test::record_of(table)}, 1,
        "/World/Room/Table"));
    return snapshot;
}

class DropHoverFrames : public RenderGpuTest {
protected:
    void SetUp() override {
        RenderGpuTest::SetUp();
        VarevRendererConfig config;
        config.tool_mode = true;
        start_renderer(config);
        ASSERT_TRUE(load(room_with_table()));
        varev_renderer_set_free_camera({{0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 5.0f});
        draw_frame();
    }

    // Draws frames until the drop pick has been answered (bounded, so a lost
    // readback fails the test instead of hanging it).
    std::optional<VarevDropPlacement> resolved_placement() {
        for (int frame = 0; frame < 400; ++frame) {
            draw_frame();
            std::lock_guard lock(renderer_state().mutex);
            if (const auto& placement = renderer_state().interaction.drop.last_placement) return placement;
        }
        return std::nullopt;
    }

    static std::uint8_t mask_red_at(int x, int y) {
        std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kWidth * kHeight * 4));
        sg_readback_desc desc{};
        desc.image = drop_hover_overlay().color_image;
        desc.width = kWidth;
        desc.height = kHeight;
        EXPECT_TRUE(sg_read_pixels(&desc, rgba.data(), rgba.size()));
        return rgba[static_cast<std::size_t>((y * kWidth + x) * 4)];
    }
};

TEST_F(DropHoverFrames, ThePickPlacesTheAssetOnTheFaceBesideItsEntity) {
    // The guess: the plane through the camera target, where the preview now
    // stands in front of the Table's face and covers the pointer's pixel.
    const VarevDropPlacement guess = varev_renderer_drop_hover(16.0f, 16.0f, {}, {}, false);
    ASSERT_TRUE(guess.valid);
    EXPECT_EQ(guess.entity_path, "");

    const auto placement = resolved_placement();
    ASSERT_TRUE(placement);
    EXPECT_TRUE(placement->valid);
    EXPECT_EQ(placement->entity_path, "/World/Room/Table");
    EXPECT_EQ(placement->parent_path, "/World/Room");
    EXPECT_NEAR(placement->surface_position[2], 0.0f, 0.01f) << "on the front face";
    EXPECT_NEAR(placement->surface_normal[2], 1.0f, 0.01f);
    // In the Room's space the face is at z = 1; the default 0.75 box rests on it.
    EXPECT_NEAR(placement->translation[2], 1.375f, 0.01f);
    EXPECT_EQ(varev_renderer_drop_hover(16.2f, 16.2f, {}, {}, false), *placement) << "the same spot: the pick's answer";

    draw_frame();
    EXPECT_EQ(mask_red_at(12, 16), 255) << "the Table is in the drop-hover mask";
    EXPECT_EQ(mask_red_at(1, 1), 0);
    {
        std::lock_guard lock(renderer_state().mutex);
        ASSERT_TRUE(renderer_state().interaction.drop.preview);
        EXPECT_NEAR(renderer_state().interaction.drop.preview->item.position[2], 0.375f, 0.01f);
    }

    varev_renderer_clear_drop_hover();
    std::lock_guard lock(renderer_state().mutex);
    EXPECT_FALSE(renderer_state().interaction.drop.preview);
    EXPECT_FALSE(renderer_state().interaction.drop.highlight);
}

TEST_F(DropHoverFrames, ARestartedRendererShowsNoDropOfTheRunBefore) {
    ASSERT_TRUE(varev_renderer_drop_hover(16.0f, 16.0f, {}, {}, false).valid);
    stop_renderer();
    VarevRendererConfig config;
    config.tool_mode = true;
    start_renderer(config);
    std::lock_guard lock(renderer_state().mutex);
    EXPECT_FALSE(renderer_state().interaction.drop.preview);
    EXPECT_FALSE(renderer_state().interaction.drop.last_placement);
}

}  // namespace
}  // namespace tovel::runtime::test

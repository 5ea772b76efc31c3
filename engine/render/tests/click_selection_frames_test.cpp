// Clicks through the pointer entries, resolved by the frames' own pick pass
// and readback: the host hears of each selection change or comment placement
// a frame or more later.

#include "engine/interaction/editing_tools.hpp"
#include "engine/interaction/free_camera.hpp"
#include "engine/interaction/game_input.hpp"
#include "engine/interaction/pointer_input.hpp"
#include "engine/render/state/runtime_app_state.hpp"
#include "engine/render/tests/render_gpu_fixture.hpp"
#include "engine/world/tests/world_test_support.hpp"

#include <cmath>
#include <optional>

namespace tovel::runtime::test {
namespace {

class ClickSelectionFrames : public RenderGpuTest {
protected:
    void SetUp() override {
        RenderGpuTest::SetUp();
        VarevRendererConfig config;
        config.tool_mode = true;
        config.on_selection_changed = [this](const std::vector<std::string>& paths) { reports_.push_back(paths); };
        config.on_comment_placement = [this](const VarevRuntimeCommentPlacement& p) { placements_.push_back(p); };
        start_renderer(config);
        CookedSceneSnapshot scene;
        scene.revision = 1;
        scene.entities.push_back(tovel::test::cooked(
            20, {tovel::test::record_of(tovel::test::transform_at(0, 0, 0)), tovel::test::record_of(RenderShape{})},
            std::nullopt, "/World/Cube"));
        ASSERT_TRUE(load(scene));
        look_at({0.0f, 0.0f, 0.0f});
    }
    void TearDown() override {
        stop_renderer();
        renderer_state().tool_mode = false;
        RenderGpuTest::TearDown();
    }
    static void look_at(Vec3 target) { varev_renderer_set_free_camera({target, 0.0f, 0.0f, 4.0f}); }

    // Clicks the centre and draws frames until the host hears of it (a
    // readback is polled a frame or more after its pass).
    std::optional<std::vector<std::string>> click_centre() {
        const std::size_t before = reports_.size();
        varev_renderer_pointer_down(kWidth / 2.0f, kHeight / 2.0f, 0, 0);
        varev_renderer_pointer_up(kWidth / 2.0f, kHeight / 2.0f, 0, 0);
        for (int frame = 0; frame < 30 && reports_.size() == before; ++frame) draw_frame();
        if (reports_.size() == before) return std::nullopt;
        return reports_.back();
    }

    std::vector<std::vector<std::string>> reports_;  // the frame calls back on this thread
    std::vector<VarevRuntimeCommentPlacement> placements_;
};

TEST_F(ClickSelectionFrames, AClickOnTheCubeSelectsItAndAClickOnNothingClearsIt) {
    draw_frame();
    EXPECT_EQ(click_centre(), (std::vector<std::string>{"/World/Cube"}));
    look_at({50.0f, 0.0f, 0.0f});  // the cube and its gizmo leave the frame
    draw_frame();
    EXPECT_EQ(click_centre(), std::vector<std::string>{});
    EXPECT_TRUE(renderer_state().interaction.gpu_picks_in_flight.empty());
}

TEST_F(ClickSelectionFrames, CommentModeInTheGamePlacesTheCommentOnTheCubesFace) {
    varev_renderer_set_tool_mode(false);
    varev_renderer_set_runtime_comment_mode(true);
    draw_frame();
    varev_renderer_pointer_down(kWidth / 2.0f, kHeight / 2.0f, 0, 0);
    for (int frame = 0; frame < 30 && placements_.empty(); ++frame) draw_frame();
    ASSERT_EQ(placements_.size(), 1u);
    const VarevRuntimeCommentPlacement& placement = placements_[0];
    EXPECT_TRUE(placement.valid);
    EXPECT_EQ(placement.entity_path, "/World/Cube");
    // The game's default camera looks at the origin from the front: the point lies on
    // the unit cube's front face, not short of it.
    EXPECT_NEAR(placement.world_position[2], 0.5f, 0.02f);
    EXPECT_LE(std::fabs(placement.world_position[0]), 0.5f);
    EXPECT_LE(std::fabs(placement.world_position[1]), 0.5f);
    EXPECT_NEAR(placement.surface_normal[2], 1.0f, 0.01f);
    EXPECT_FALSE(varev_renderer_runtime_comment_mode()) << "one placement per request";
}

}  // namespace
}  // namespace tovel::runtime::test

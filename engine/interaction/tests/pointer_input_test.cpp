#include "engine/interaction/pointer_input.hpp"

#include "engine/interaction/game_input.hpp"
#include "engine/interaction/gpu_picking.hpp"
#include "engine/interaction/tests/interaction_fixture.hpp"

namespace tovel::runtime::testing {
namespace {

class PointerInput : public InteractionTest {
protected:
    void SetUp() override {
        InteractionTest::SetUp();
        load(parent_and_child(3));
        std::lock_guard lock(state().mutex);
        state().viewport_width = 200;
        state().viewport_height = 100;
        state().free_camera_enabled = true;
        state().interaction.pending_pick_request.reset();
        state().callbacks = {};
        state().callbacks.on_selection_changed = [this](const std::vector<std::string>& paths) { reported_.push_back(paths); };
    }
    void TearDown() override {
        {
            std::lock_guard lock(state().mutex);
            state().callbacks = {};
            state().input = {};
        }
        InteractionTest::TearDown();
    }
    std::optional<GpuPickRequest> pending() {
        std::lock_guard lock(state().mutex);
        return state().interaction.pending_pick_request;
    }
    std::vector<std::vector<std::string>> reported_;
};

TEST_F(PointerInput, AClickQueuesAPickAndItsReleaseOnlyMarksItReleased) {
    varev_renderer_pointer_down(10.7f, 20.2f, 0, kModifierShift);
    const auto request = pending();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->kind, GpuPickKind::click);
    EXPECT_TRUE(request->additive);
    EXPECT_EQ(request->rect_origin, (std::array<std::int32_t, 2>{10, 20}));
    EXPECT_EQ(state().interaction.pending_selection_pick_id, request->request_id);
    varev_renderer_pointer_move(12.0f, 21.0f, 0);
    varev_renderer_pointer_up(12.0f, 21.0f, 0, 0);
    EXPECT_TRUE(state().interaction.selection_pick_released);
    EXPECT_TRUE(reported_.empty()) << "the selection changes when the pick resolves";
}

TEST_F(PointerInput, FivePixelsMakeABoxThatDropsTheClickAndIsClampedToTheFrame) {
    varev_renderer_pointer_down(190.0f, 90.0f, 0, 0);
    varev_renderer_pointer_move(193.0f, 93.0f, 0);
    EXPECT_EQ(pending()->kind, GpuPickKind::click) << "4.2 px is still a click";
    varev_renderer_pointer_move(260.0f, 150.0f, 0);
    EXPECT_FALSE(pending()) << "the click pick is dropped";
    EXPECT_EQ(state().interaction.pending_selection_pick_id, 0u);
    varev_renderer_pointer_up(260.0f, 150.0f, 0, 0);
    const auto box = pending();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->kind, GpuPickKind::box);
    EXPECT_EQ(box->rect_origin, (std::array<std::int32_t, 2>{190, 90}));
    EXPECT_EQ(box->rect_size, (std::array<std::int32_t, 2>{10, 10}));
    EXPECT_EQ(state().interaction.pending_selection_pick_id, box->request_id);
}

TEST_F(PointerInput, AReleaseWithoutAPickClearsTheSelectionAndReportsIt) {
    {
        std::lock_guard lock(state().mutex);
        state().interaction.selected_entity_ids = {StableEntityId{1}};
        state().viewport_width = 1;  // no ray through a 1-pixel frame: no pick
    }
    varev_renderer_pointer_down(0.0f, 0.0f, 0, 0);
    EXPECT_FALSE(pending());
    varev_renderer_pointer_up(0.0f, 0.0f, 0, 0);
    ASSERT_EQ(reported_.size(), 1u);
    EXPECT_TRUE(reported_[0].empty());
    EXPECT_TRUE(state().interaction.selected_entity_ids.empty());
}

TEST_F(PointerInput, OptionDragsTheFreeCameraAndButtonsOneAndTwoReleaseNothing) {
    const FreeCameraPose before = state().free_camera_pose;
    varev_renderer_pointer_down(50.0f, 50.0f, 0, kModifierOption);
    EXPECT_TRUE(state().interaction.camera_drag_active);
    EXPECT_FALSE(pending());
    varev_renderer_pointer_move(150.0f, 50.0f, kModifierOption);
    EXPECT_NEAR(state().free_camera_pose.yaw, before.yaw - 100.0f * 0.007f, 1e-5f);
    varev_renderer_pointer_up(150.0f, 50.0f, 0, 0);
    EXPECT_FALSE(state().interaction.camera_drag_active);
    varev_renderer_pointer_up(10.0f, 10.0f, 1, 0);
    EXPECT_TRUE(reported_.empty());
}

TEST_F(PointerInput, OutsideToolModeThePointerIsTheGamesAndCommentModeAsksWhereToComment) {
    {
        std::lock_guard lock(state().mutex);
        state().tool_mode = false;
        state().simulation_playing = true;
    }
    varev_renderer_pointer_down(10.0f, 10.0f, 0, 0);
    EXPECT_TRUE(state().input.primary_pressed);
    EXPECT_TRUE(state().input.primary_down);
    EXPECT_TRUE(varev_renderer_take_pointer_capture_request());
    varev_renderer_pointer_up(10.0f, 10.0f, 0, 0);
    EXPECT_TRUE(state().input.primary_released);
    EXPECT_FALSE(pending()) << "no pick outside tool mode";

    varev_renderer_set_runtime_comment_mode(true);
    varev_renderer_pointer_down(20.0f, 30.0f, 0, 0);
    const auto request = pending();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->kind, GpuPickKind::comment_placement);
    EXPECT_FALSE(varev_renderer_runtime_comment_mode()) << "one comment per request";
}

}  // namespace
}  // namespace tovel::runtime::testing

/*
 * Checks the marker text that update_review_markers_locked builds from comment anchors, against a
 * small loaded world and a fixed camera. The fixture loads two entities, refreshes the view state
 * from them, then sets the viewport, an empty hook and the camera. Each test fills in anchors and
 * passes its own time in nanoseconds. The state keeps the last text and the timing between calls,
 * so the calls within a test build on each other and their order matters.
 */
#include "engine/render/overlays/review_markers.hpp"
#include "engine/render/state/runtime_app_state.hpp"
#include "engine/interaction/view_state.hpp"
#include "engine/world/tests/world_test_support.hpp"

#include <gtest/gtest.h>

namespace tovel::runtime {
namespace {

class ReviewMarkers : public ::testing::Test {
protected:
    void SetUp() override {
        CookedSceneSnapshot snapshot;
        RenderShape shape;
        snapshot.entities.push_back(tovel::test::cooked(
            1, {tovel::test::record_of(tovel::test::transform_at(0, 0, 0)), tovel::test::record_of(shape)}, std::nullopt,
            "/World/Box"));
        // At depth 10 with a 90 degree view and a 2:1 viewport the visible half width is 20, so x
        // = 50 is off screen.
        snapshot.entities.push_back(
            tovel::test::cooked(2, {tovel::test::record_of(tovel::test::transform_at(50, 0, 0))}, std::nullopt, "/World/Far"));
        state_.world.load_snapshot(snapshot);
        refresh_view_state_locked(state_);
        state_.viewport_width = 200;
        state_.viewport_height = 100;
        state_.callbacks.on_review_comment_markers = [](const std::string&) {};
        camera_.position = {0, 0, 10};
        camera_.target = {0, 0, 0};
        camera_.fov_degrees = 90.0f;
    }
    RuntimeAppState state_;
    CameraView camera_;
};

TEST_F(ReviewMarkers, VisibleAnchorsBecomeLinesAndTheTextIsRebuiltAtMostEvery33ms) {
    // Only the two Box anchors give lines: Far is out of view, Missing names no entity and the
    // empty path is dropped. The count of -2 is written as 0.
    state_.review_comment_anchors = {{"/World/Box", 3, true}, {"/World/Far", 1, false}, {"/World/Missing", 1, true},
                                     {"", 1, true}, {"/World/Box", -2, false}};
    const auto text = update_review_markers_locked(state_, camera_, 1'000'000'000);
    ASSERT_TRUE(text.has_value());
    // Box: a shape has no bounds yet, so 0.08 above its centre; depth 10, tan 45 = 1: v = 0.5 - 0.5 x 0.08 / 10.
    EXPECT_EQ(*text, "/World/Box|0.500000|0.496000|3|1\n/World/Box|0.500000|0.496000|0|0");
    EXPECT_EQ(state_.last_review_comment_markers, *text);

    // Removing an anchor changes the text, so only the time limit can hold back the next call.
    state_.review_comment_anchors.pop_back();
    EXPECT_FALSE(update_review_markers_locked(state_, camera_, 1'000'000'000 + 32'999'999).has_value());
    const auto later = update_review_markers_locked(state_, camera_, 1'000'000'000 + 33'000'000);
    ASSERT_TRUE(later.has_value());
    EXPECT_EQ(*later, "/World/Box|0.500000|0.496000|3|1");
    EXPECT_FALSE(update_review_markers_locked(state_, camera_, 2'000'000'000).has_value()) << "unchanged text";

    // Clearing the anchors empties the text at once, inside the 33 ms window.
    state_.review_comment_anchors.clear();
    const auto cleared = update_review_markers_locked(state_, camera_, 2'000'000'001);
    ASSERT_TRUE(cleared.has_value());
    EXPECT_EQ(*cleared, "");
}

TEST_F(ReviewMarkers, NoHookOrATinyDrawableGivesNoLines) {
    state_.review_comment_anchors = {{"/World/Box", 1, true}};
    state_.viewport_width = 1;
    const auto text = update_review_markers_locked(state_, camera_, 1);
    EXPECT_FALSE(text.has_value()) << "an empty text equal to the last one is not handed on";
    state_.callbacks.on_review_comment_markers = nullptr;
    state_.viewport_width = 200;
    // The width is valid again and 100 ms have passed, which leaves the absent hook as the reason
    // for no text.
    EXPECT_FALSE(update_review_markers_locked(state_, camera_, 100'000'000).has_value());
}

} // namespace
} // namespace tovel::runtime

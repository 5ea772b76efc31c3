/*
 * Steps an eased camera move and compares the resulting pose with values worked out by hand. Each
 * row of the first test builds a fresh state, puts the free camera at the start pose and calls the
 * advance function once per frame with the same dt. The second test turns the startup pose back
 * into an eye position.
 */
#include "engine/render/camera_transition.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tovel::runtime {
namespace {

TEST(CameraTransition, EasesTheShortWayAndEndsOnTheGoal) {
    constexpr float kPi = 3.14159265358979f;
    struct Case {
        const char* name;
        float dt;
        int frames;
        float expected_s; // eased fraction after the frames; 1 means finished
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"dt clamps to 1/30", 1.0f, 1, 0.0f},
        {"non-finite dt does not advance", nan, 3, -1.0f},
        {"negative dt does not advance", -0.5f, 2, -1.0f},
        {"reaches the goal", 0.1f, 20, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RuntimeAppState state;
        state.camera_animation_active = true;
        state.camera_animation_duration = 0.34f;
        state.camera_animation_start_pose = {{0, 0, 0}, 3.0f, 0.0f, 2.0f};
        state.camera_animation_end_pose = {{1, 2, 3}, -3.0f, 0.5f, 6.0f};
        state.free_camera_pose = state.camera_animation_start_pose;
        for (int i = 0; i < c.frames; ++i) advance_camera_transition_locked(state, c.dt);
        // expected_s picks the branch: 1 is a finished move, below 0 one that must not have begun,
        // and 0 one caught midway, whose fraction is computed below. The finishing row needs 0.34
        // x 30 = 10.2 clamped steps, so its later calls run on an ended move.
        if (c.expected_s == 1.0f) {
            EXPECT_FALSE(state.camera_animation_active);
            EXPECT_EQ(state.free_camera_pose, state.camera_animation_end_pose);
            EXPECT_EQ(state.camera_drag_start_pose, state.camera_animation_end_pose);
            EXPECT_EQ(state.camera_animation_elapsed, 0.0f);
        } else if (c.expected_s < 0.0f) {
            EXPECT_TRUE(state.camera_animation_active);
            EXPECT_EQ(state.camera_animation_elapsed, 0.0f);
            EXPECT_EQ(state.free_camera_pose, state.camera_animation_start_pose);
        } else {
            // A dt of 1 counts as 1/30: u = 0.098, s = 0.027, so the distance goes from 2 to about
            // 2.108.
            const float u = (1.0f / 30.0f) / 0.34f;
            const float s = u * u * (3.0f - 2.0f * u);
            EXPECT_NEAR(state.free_camera_pose.distance, 2.0f + 4.0f * s, 1e-5f);
            // From yaw 3 to -3 the short way crosses pi: d = -6 + 2 pi.
            EXPECT_NEAR(state.free_camera_pose.yaw, 3.0f + s * (-6.0f + 2.0f * kPi), 1e-5f);
        }
    }
}

TEST(CameraTransition, StartupPoseLooksAtTheOriginFromTheDefaultEye) {
    const FreeCameraPose pose = startup_free_camera_pose();
    const float horizontal = pose.distance * std::cos(pose.pitch);
    EXPECT_NEAR(horizontal * std::sin(pose.yaw), 1.6f, 1e-4f);
    EXPECT_NEAR(pose.distance * std::sin(pose.pitch), 1.15f, 1e-4f);
    EXPECT_NEAR(horizontal * std::cos(pose.yaw), 2.6f, 1e-4f);
}

} // namespace
} // namespace tovel::runtime

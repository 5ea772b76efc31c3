/*
 * Checks what advances by clock or by input: animation clocks and crossfades, UV channels,
 * keyboard movement, and the motions stored in a scene. Pure functions are called directly with
 * tables of values, while most other tests load a scene and tick a world by a known time.
 * Components that belong to the scene go in through record_of before loading, and playback state
 * and commands through add_runtime afterwards. The expected numbers follow from the elapsed
 * seconds, so changing a tick length means working them out again.
 */
#include "engine/world/runtime/runtime_playback_systems.hpp"
#include "engine/world/runtime/tests/runtime_world_test_support.hpp"

#include <gtest/gtest.h>

namespace tovel {
namespace {

using namespace test;

struct UvCase {
    float from;
    float to;
    float t;
    float expected;
};

class UvChannel : public ::testing::TestWithParam<UvCase> {};

TEST_P(UvChannel, IsExactAtItsEndsAndNeverOvershoots) {
    const float value = uv_channel_value(GetParam().from, GetParam().to, GetParam().t);
    // Compared without tolerance: at t = 1 the result must be exactly the end value. Computing
    // from + (to - from) * t can miss it by a rounding error, which the 0.1 to 0.7 row watches
    // for.
    EXPECT_EQ(value, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Playback, UvChannel,
                         ::testing::Values(UvCase{1, 3, 0.5f, 2}, UvCase{-1, 1, 0.5f, 0}, UvCase{0, 5, 0.2f, 1},
                                           UvCase{1, 3, 1, 3}, UvCase{0.1f, 0.7f, 1, 0.7f},
                                           UvCase{3, 1, 0, 3},
                                           UvCase{-2, -4, 0.5f, -3}));

TEST(UvChannel, StaysBetweenItsEndsWhereverRoundingFalls) {
    // The ranges rise, fall, lie below zero and span nine powers of ten, since rounding differs
    // with size and sign.
    const std::array<std::array<float, 2>, 4> ranges{{{0.1f, 0.7f}, {0.7f, 0.1f}, {-0.3f, -1.9f}, {1e-3f, 1e6f}}};
    for (const auto& [from, to] : ranges) {
        for (int step = 0; step <= 1000; ++step) {
            const float value = uv_channel_value(from, to, static_cast<float>(step) / 1000.0f);
            // Two of the ranges run downwards, so the bounds are sorted before comparing.
            EXPECT_GE(value, std::min(from, to));
            EXPECT_LE(value, std::max(from, to));
        }
    }
}

struct MoveInputCase {
    std::array<float, 2> keyboard;
    std::array<float, 2> touch;
    std::array<float, 2> expected;
};

class MoveInput : public ::testing::TestWithParam<MoveInputCase> {};

TEST_P(MoveInput, IsClampedThenShortened) {
    RuntimeInputFrame input;
    input.keyboard_axis = GetParam().keyboard;
    input.touch_axis = GetParam().touch;
    const auto move = keyboard_movement_input(input);
    EXPECT_NEAR(move[0], GetParam().expected[0], 1e-4f);
    EXPECT_NEAR(move[1], GetParam().expected[1], 1e-4f);
}

// Keyboard and touch are added, each axis is held to ±1, and a vector longer than 1 is brought
// back to length 1. In the last row the sum {2, -2} becomes {1, -1} and then {0.7071, -0.7071}. A
// short input such as 0.3 is not stretched.
INSTANTIATE_TEST_SUITE_P(Playback, MoveInput,
                         ::testing::Values(MoveInputCase{{1, 1}, {0, 0}, {0.7071f, 0.7071f}},
                                           MoveInputCase{{0.3f, 0}, {0, 0}, {0.3f, 0}},
                                           MoveInputCase{{0.8f, 0}, {0.8f, 0}, {1, 0}},
                                           MoveInputCase{{1, -1}, {1, -1}, {0.7071f, -0.7071f}}));

class Playback : public ::testing::Test {
protected:
    void SetUp() override {
        SceneBuilder scene;
        scene.at(1, {0, 0, 0});
        world.load_snapshot(scene.snapshot);
    }
    RuntimeWorld world;
};

TEST_F(Playback, AnimationClocksRunAtTheirSpeed) {
    AnimationPlayback playback;
    playback.playing = true;
    playback.speed = 0.0f;
    add_runtime(world, 1, playback);
    world.tick(0.5f);
    // A speed of 0 still advances the clock, at 0.001 of real time: 0.5 * 0.001 = 0.0005. What
    // stops the clock is playing = false, as the next tick shows.
    EXPECT_FLOAT_EQ(runtime_of<AnimationPlayback>(world, 1)->elapsed, 0.0005f);
    runtime_of<AnimationPlayback>(world, 1)->playing = false;
    world.tick(0.5f);
    EXPECT_FLOAT_EQ(runtime_of<AnimationPlayback>(world, 1)->elapsed, 0.0005f);
}

TEST_F(Playback, CrossfadeEndsOnTheTickThatReachesItsLength) {
    AnimationPlayback playback;
    playback.playing = true;
    playback.speed = 2.0f;
    playback.clip_name = "Walk";
    playback.fading_clip_name = "Idle";
    playback.fading_clip_id = 42;
    playback.fading_clip_range_active = true;
    playback.fading_clip_range = {3, 9};
    playback.fade_seconds = 0.15f;
    add_runtime(world, 1, playback);
    world.tick(0.1f);
    const AnimationPlayback& fading = *runtime_of<AnimationPlayback>(world, 1);
    EXPECT_EQ(fading.fading_clip_id, 42u);
    // Clip time runs at the playback speed, 0.1 * 2 = 0.2, while the fade itself is measured in
    // plain seconds and stands at 0.1.
    EXPECT_FLOAT_EQ(fading.fading_elapsed, 0.2f);
    EXPECT_FLOAT_EQ(fading.fade_elapsed, 0.1f);
    // Brings the fade to 0.1 + 0.05 = 0.15, its full length. Reaching the length is enough to end
    // it; the fading clip is dropped and the main clip runs on to 0.15 * 2 = 0.3.
    world.tick(0.05f);
    const AnimationPlayback& ended = *runtime_of<AnimationPlayback>(world, 1);
    EXPECT_EQ(ended.fading_clip_id, 0u);
    EXPECT_TRUE(ended.fading_clip_name.empty());
    EXPECT_EQ(ended.fade_seconds, 0.0f);
    EXPECT_EQ(ended.fading_elapsed, 0.0f);
    EXPECT_TRUE(ended.fading_clip_range_active);  // left for the renderer to ignore
    EXPECT_FLOAT_EQ(ended.elapsed, 0.3f);
}

TEST_F(Playback, UvChannelsRunTheirOwnClocks) {
    RuntimeUvAnimation uv;
    uv.playing = true;
    uv.from_scale = {1, 1};
    uv.to_scale = {3, 1};
    uv.scale_duration = {2, 0};
    uv.to_offset = {0.5f, 0};  // duration 0: jumps at once
    uv.to_rotation = 1.0f;
    uv.rotation_duration = 4.0f;
    add_runtime(world, 1, uv);
    world.tick(1.0f);
    const RuntimeUvAnimation& after_one = *runtime_of<RuntimeUvAnimation>(world, 1);
    // Half of the two seconds have passed, so the scale is midway between 1 and 3. The rotation is
    // at a quarter of its four seconds, hence 0.25.
    EXPECT_EQ(after_one.scale[0], 2.0f);
    EXPECT_EQ(after_one.offset[0], 0.5f);
    EXPECT_EQ(after_one.rotationRadians, 0.25f);
    EXPECT_TRUE(after_one.playing);
    // Six seconds in all, past the longest channel. An elapsed time stops at its own duration, 2
    // and not 6, and playing turns false once no channel has time left.
    world.tick(5.0f);
    const RuntimeUvAnimation& done = *runtime_of<RuntimeUvAnimation>(world, 1);
    EXPECT_EQ(done.scale[0], 3.0f);
    EXPECT_EQ(done.scale_elapsed[0], 2.0f);
    EXPECT_EQ(done.rotationRadians, 1.0f);
    EXPECT_FALSE(done.playing);
}

TEST(KeyboardMovement, MovesKinematicEntitiesByAccumulatedOffset) {
    SceneBuilder scene;
    scene.entity(1, {record_of(transform_at(1, 2, 3)), record_of(KeyboardMove2D{2.0f, {0, 0}})});
    RuntimeWorld world;
    world.load_snapshot(scene.snapshot);
    RuntimeInputFrame input;
    input.keyboard_axis = {1, 0};
    // Set once for both ticks: a held axis is not cleared at the end of a tick.
    world.set_input_frame(input);
    world.tick(0.5f);
    world.tick(0.5f);
    // The offset builds up in the component, because the pose itself is reset each tick: two ticks
    // of 2 * 0.5 add 2 to the base x of 1.
    expect_vec_near(pose_of(world, 1).translation, {3, 2, 3});
    world.reset_game();
    // A reset returns the accumulated offset to zero but keeps the speed that came with the scene.
    EXPECT_EQ(runtime_of<KeyboardMove2D>(world, 1)->runtime_offset, (std::array<float, 2>{0, 0}));
    EXPECT_EQ(runtime_of<KeyboardMove2D>(world, 1)->speed, 2.0f);
}

TEST(KeyboardMovement, DynamicBodyKeepsAScriptCommand) {
    SceneBuilder scene;
    scene.entity(1, {record_of(transform_at(0, 0, 0)), record_of(dynamic_box({1, 1, 1})),
                     record_of(KeyboardMove2D{3.0f, {0, 0}})});
    scene.entity(2, {record_of(transform_at(5, 0, 0)), record_of(dynamic_box({1, 1, 1})),
                     record_of(KeyboardMove2D{3.0f, {0, 0}})});
    RuntimeWorld world;
    world.load_snapshot(scene.snapshot);
    RuntimePhysicsControl scripted;
    scripted.angular_velocity = {0, 1, 0};
    // Only one angular axis is commanded. That is enough for the keyboard to leave the whole
    // entity alone, its linear axes included.
    scripted.controlled_angular_axes = {false, true, false};
    add_runtime(world, 1, scripted);
    RuntimeInputFrame input;
    input.keyboard_axis = {1, 1};
    // Called directly because a world tick begins by clearing the physics controls and would
    // remove the scripted one before the keyboard code saw it.
    apply_keyboard_movement(world.entity_registry, input, 0.1f);

    const RuntimePhysicsControl& kept = *runtime_of<RuntimePhysicsControl>(world, 1);
    EXPECT_EQ(kept.controlled_axes, (std::array<bool, 3>{false, false, false}));
    EXPECT_EQ(runtime_of<RuntimeStableContactMotion>(world, 1), nullptr);
    const RuntimePhysicsControl& driven = *runtime_of<RuntimePhysicsControl>(world, 2);
    // The y axis is controlled too, with a velocity of 0. The second input axis drives z, and the
    // diagonal is shortened before it is multiplied by the speed of 3.
    EXPECT_EQ(driven.controlled_axes, (std::array<bool, 3>{true, true, true}));
    expect_vec_near(driven.linear_velocity, {3 * 0.70710677f, 0, 3 * 0.70710677f});
    EXPECT_NE(runtime_of<RuntimeStableContactMotion>(world, 2), nullptr);
    // A dynamic body is moved by velocity, so the offset used for other entities must stay at
    // zero.
    EXPECT_EQ(runtime_of<KeyboardMove2D>(world, 2)->runtime_offset, (std::array<float, 2>{0, 0}));
}

// The motion is kept as a ComponentRecord so that different motion types can share one test body.
struct AuthoredCase {
    const char* label;
    ComponentRecord motion;
    float elapsed;
    RuntimeTransform expected;
};

// The defaults are no turn and unit scale, so a row spells out just what its motion changes.
RuntimeTransform at(Vec3 translation, Quat rotation = {1, 0, 0, 0}, Vec3 scale = {1, 1, 1}) {
    return {translation, rotation, scale};
}

class AuthoredMotions : public ::testing::TestWithParam<AuthoredCase> {};

TEST_P(AuthoredMotions, AreFunctionsOfTheClock) {
    SceneBuilder scene;
    scene.entity(1, {record_of(transform_at(1, 1, 1)), GetParam().motion});
    RuntimeWorld world;
    world.load_snapshot(scene.snapshot);
    // One tick of the full length is enough, because the pose depends on the elapsed time and not
    // on the number of ticks.
    world.tick(GetParam().elapsed);
    const RuntimeTransform& pose = pose_of(world, 1);
    expect_vec_near(pose.translation, GetParam().expected.translation, 1e-4f);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(pose.rotation[i], GetParam().expected.rotation[i], 1e-4f);
    expect_vec_near(pose.scale, GetParam().expected.scale, 1e-4f);
    world.set_runtime_paused(true);
    world.tick(0.3f);
    EXPECT_EQ(pose_of(world, 1), pose);  // a paused world leaves every motion where it was
}

// Speeds are in turns per second and phases in radians, so 0.25 for one second is a quarter turn
// with a sine of 1. The first row thus gives z = 1 + 2 = 3, with the out-of-range axis 7 taken as
// z. The second has no speed, and its phase alone gives x = 2. In the last row the sine is -1 and
// 1 + 2 * -1 = -1: unlike RuntimePulseMotion, this scale may go negative, and z stays at 1.
INSTANTIATE_TEST_SUITE_P(
    Playback, AuthoredMotions,
    ::testing::Values(
        AuthoredCase{"ping_pong_axis_7_is_z", record_of(PingPongMotion{7, 2.0f, 0.25f, 0.0f}), 1.0f, at({1, 1, 3})},
        AuthoredCase{"ping_pong_phase_on_x", record_of(PingPongMotion{0, 1.0f, 0.0f, 1.5707964f}), 0.5f, at({2, 1, 1})},
        AuthoredCase{"orbit_2d", record_of(Orbit2D{2.0f, 0.25f, 0.0f}), 1.0f, at({1, 3, 1})},
        AuthoredCase{"spin_2d_quarter_turn", record_of(Spin2D{0.25f, 2}), 1.0f,
                     at({1, 1, 1}, {0.70710677f, 0, 0, 0.70710677f})},
        AuthoredCase{"spin_2d_about_y", record_of(Spin2D{0.5f, 1}), 1.0f, at({1, 1, 1}, {0, 0, 1, 0})},
        AuthoredCase{"pulse_flips_x_and_y", record_of(PulseScale{2.0f, 0.25f, 3.1415927f}), 1.0f,
                     at({1, 1, 1}, {1, 0, 0, 0}, {-1, -1, 1})}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace tovel

/*
 * Checks how RuntimeWorld::tick turns frame times into fixed physics steps of 1/60 s, and what a
 * tick still does when part of the world is held back. The parameterized suites cover the
 * accumulator and the immediate step that a jump can ask for; the gate tests cover pause, disabled
 * simulation and scene establishment. They share one pattern: build a scene, load it, set input or
 * runtime components, tick, then read poses, components and the step probe. Flags such as disabled
 * simulation or scene establishment are set before loading.
 */
#include "engine/world/runtime/tests/runtime_world_test_support.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tovel {
namespace {

using namespace test;

// Entry i of steps is the number of physics steps expected from the tick that gets entry i of dts,
// so both lists need the same length. The elapsed value is the world clock after all ticks.
struct StepCase {
    const char* label;
    std::vector<float> dts;
    std::vector<int> steps;
    float elapsed;
};

class FixedSteps : public ::testing::TestWithParam<StepCase> {};

TEST_P(FixedSteps, FollowTheAccumulator) {
    SceneBuilder scene;
    StepProbe::add_to(scene);
    RuntimeWorld world;
    world.load_snapshot(scene.snapshot);
    StepProbe probe;
    for (std::size_t i = 0; i < GetParam().dts.size(); ++i) {
        world.tick(GetParam().dts[i]);
        EXPECT_EQ(probe.steps_since_last(world), GetParam().steps[i]) << "tick " << i;
    }
    // Every call counts as a tick, including those whose frame time was negative, NaN or infinite.
    EXPECT_EQ(world.tick_count, GetParam().dts.size());
    EXPECT_FLOAT_EQ(world.elapsed_seconds, GetParam().elapsed);
    EXPECT_GE(world.physics_accumulator, 0.0f);
    // The accumulator must end empty in all cases. A frame of 0.1 s is worth six steps but only
    // four run, so this also proves that the other two are dropped and not carried into the next
    // tick.
    EXPECT_LT(world.physics_accumulator, 1e-6f);
}

// Clock and physics are checked apart: the long frame runs 4/60 s of physics but moves the clock
// by the full 0.1 s, and the negative frame moves the clock to -0.05 s without driving the
// accumulator below zero.
INSTANTIATE_TEST_SUITE_P(
    Ticks, FixedSteps,
    ::testing::Values(StepCase{"long_frame_takes_the_four_step_cap", {0.1f}, {4}, 0.1f},
                      StepCase{"two_half_steps_make_one", {1.0f / 120.0f, 1.0f / 120.0f}, {0, 1}, 1.0f / 60.0f},
                      StepCase{"negative_dt_lowers_the_clock_only", {-0.05f}, {0}, -0.05f},
                      StepCase{"nan_counts_as_zero", {kNaN, 1.0f / 60.0f}, {0, 1}, 1.0f / 60.0f},
                      StepCase{"infinity_counts_as_zero", {kInf, -kInf}, {0, 0}, 0.0f}),
    [](const auto& info) { return std::string(info.param.label); });

// A short frame steps physics at once only when jump (or a script) asks for
// it and some body has a velocity or impulse to apply this tick.
struct ImmediateCase {
    const char* label;
    bool jump;
    bool keyboard_body;
    bool stale_control;
    int steps;
};

class ImmediateStep : public ::testing::TestWithParam<ImmediateCase> {};

TEST_P(ImmediateStep, NeedsARequestAndAVelocityCommand) {
    SceneBuilder scene;
    StepProbe::add_to(scene);
    scene.floor(1);
    if (GetParam().keyboard_body) {
        // The keyboard body turns the axis input set below into a velocity command. The plain body
        // in the other branch gets the same input but has no component that reads it.
        scene.entity(2, {record_of(transform_at(0, 0.5f, 0)), record_of(dynamic_box({1, 1, 1})),
                         record_of(KeyboardMove2D{4.0f, {0, 0}})});
    } else {
        scene.body(2, {0, 0.5f, 0}, dynamic_box({1, 1, 1}));
    }
    RuntimeWorld world;
    world.load_snapshot(scene.snapshot);
    StepProbe probe;
    // Sets the baseline, so that the later reading counts only the steps of the tick under test.
    probe.steps_since_last(world);
    if (GetParam().stale_control) {
        // Left over from an earlier tick: the tick drops it before anything runs.
        RuntimePhysicsControl control;
        control.controlled_axes = {true, false, false};
        add_runtime(world, 2, control);
    }
    RuntimeInputFrame input;
    input.jump_pressed = GetParam().jump;
    input.keyboard_axis = {1.0f, 0.0f};
    world.set_input_frame(input);
    // 0.005 s is well short of the 1/60 s (about 0.0167 s) that a step needs, so the accumulator
    // alone cannot cause one and any step seen was an immediate one.
    world.tick(0.005f);
    EXPECT_EQ(probe.steps_since_last(world), GetParam().steps);
    // The press is used up even in the cases where it led to no step.
    EXPECT_FALSE(world.input_frame.jump_pressed);
}

// Only the first case has both a jump and a fresh command. The others each lack one of the two,
// and the last shows that a control left from before the tick does not count as a command.
INSTANTIATE_TEST_SUITE_P(
    Ticks, ImmediateStep,
    ::testing::Values(ImmediateCase{"jump_with_velocity_command", true, true, false, 1},
                      ImmediateCase{"jump_without_command", true, false, false, 0},
                      ImmediateCase{"command_without_jump", false, true, false, 0},
                      ImmediateCase{"jump_with_stale_command_only", true, false, true, 0}),
    [](const auto& info) { return std::string(info.param.label); });

// A parent at x = 10 with a child at local x = 1 and an override on the child.
SceneBuilder gated_scene() {
    SceneBuilder scene;
    scene.at(1, {10, 0, 0}).at(2, {1, 0, 0}, 1);
    // Entity 3 swings along y with amplitude 1 at 0.25 cycles per second, so its height tells how
    // much time the motion has seen.
    PingPongMotion motion;
    motion.axis = 1;
    motion.amplitude = 1.0f;
    motion.speed = 0.25f;
    scene.entity(3, {record_of(transform_at(0, 0, 0)), record_of(motion)});
    StepProbe::add_to(scene);
    return scene;
}

TEST(RuntimeWorldGates, PausedTickOnlyClearsOneShotInput) {
    RuntimeWorld world;
    world.load_snapshot(gated_scene().snapshot);
    world.tick(0.25f);
    // A copy, taken after the first tick has moved the entity off its base pose to about y =
    // sin(2π · 0.25 · 0.25) = 0.38. A paused tick that reset or advanced the pose would then show
    // up.
    const RuntimeTransform moved = pose_of(world, 3);
    RuntimePhysicsControl control;
    control.controlled_axes = {true, true, true};
    add_runtime(world, 2, control);
    world.set_runtime_paused(true);
    RuntimeInputFrame input;
    input.look_delta = {3.0f, 4.0f};
    input.jump_pressed = true;
    input.keyboard_axis = {0.5f, 0.0f};
    world.set_input_frame(input);

    world.tick(0.25f);

    EXPECT_EQ(world.tick_count, 1u);
    EXPECT_EQ(pose_of(world, 3), moved);
    // An unpaused tick drops leftover controls at its start, so the surviving one shows that the
    // paused tick returned before that point.
    EXPECT_NE(runtime_of<RuntimePhysicsControl>(world, 2), nullptr);
    EXPECT_EQ(world.input_frame.look_delta, (std::array<float, 2>{0.0f, 0.0f}));
    EXPECT_FALSE(world.input_frame.jump_pressed);
    EXPECT_EQ(world.input_frame.keyboard_axis[0], 0.5f);  // held input stays
}

TEST(RuntimeWorldGates, WithoutSimulationTheBasePoseWithOverridesIsComposed) {
    RuntimeWorld world;
    world.set_simulation_enabled(false);
    world.load_snapshot(gated_scene().snapshot);
    RuntimeTransformOverride override_pose;
    override_pose.transform.translation = {0, 5, 0};
    override_pose.has_translation = true;
    // The override is added after loading because it is a runtime component with no authored
    // record.
    add_runtime(world, 2, override_pose);
    RuntimePhysicsControl control;
    control.controlled_axes = {true, true, true};
    add_runtime(world, 2, control);

    world.tick(0.25f);

    EXPECT_EQ(world.tick_count, 0u);
    EXPECT_EQ(world.elapsed_seconds, 0.0f);
    // Unlike a paused tick, a tick without simulation still drops leftover physics controls.
    EXPECT_EQ(runtime_of<RuntimePhysicsControl>(world, 2), nullptr);
    // The override replaces the child's local translation (1, 0, 0) and does not add to it, so x
    // is 10 and not 11.
    expect_vec_near(pose_of(world, 2).translation, {10, 5, 0});  // override, composed under the parent
    expect_vec_near(pose_of(world, 3).translation, {0, 0, 0});   // no authored motion
    EXPECT_TRUE(world.pre_physics_transforms.empty());
}

TEST(RuntimeWorldGates, SceneEstablishmentRunsEverythingButPhysics) {
    RuntimeWorld world;
    world.begin_scene_establishment();
    world.load_snapshot(gated_scene().snapshot);
    StepProbe probe;
    probe.steps_since_last(world);
    world.tick(0.25f);  // a quarter of a cycle: the ping-pong is at its top
    world.tick(0.1f);
    EXPECT_EQ(world.tick_count, 2u);
    EXPECT_EQ(probe.steps_since_last(world), 0);
    // Time spent in establishment is not saved up, so physics has no backlog to catch up on
    // afterwards.
    EXPECT_EQ(world.physics_accumulator, 0.0f);
    // Both ticks moved the motion: 0.35 s at 0.25 cycles per second is a phase of about 0.55 rad,
    // so y is about 0.52.
    EXPECT_NEAR(pose_of(world, 3).translation[1], std::sin(6.2831855f * 0.35f * 0.25f), 1e-5f);

    world.end_scene_establishment();
    EXPECT_FALSE(world.physics_bootstrap_pending());
    world.tick(0.1f);
    // The first ordinary tick behaves like any long frame: 0.1 s gives the four capped steps.
    EXPECT_EQ(probe.steps_since_last(world), 4);
}

TEST(RuntimeWorldGates, StructureChangeIsReportedOnce) {
    SceneBuilder scene;
    scene.at(1, {0, 0, 0});
    RuntimeWorld world;
    world.load_snapshot(scene.snapshot);
    (void)world.consume_runtime_structure_changed();
    // The lifetime is shorter than the tick that follows, so the entity expires within that one
    // tick and changes the structure.
    add_runtime(world, 1, RuntimeLifetime{0.01f});
    world.tick(0.02f);
    EXPECT_FALSE(world.entity_registry.contains(StableEntityId{1}));
    EXPECT_TRUE(world.consume_runtime_structure_changed());
    // Reading the flag resets it, so a second read without a new change gives false.
    EXPECT_FALSE(world.consume_runtime_structure_changed());
}

TEST(RuntimeWorldGates, OneShotInputReachesOneTickOnly) {
    RuntimeWorld world;
    world.load_snapshot(gated_scene().snapshot);
    RuntimeInputFrame input;
    input.tap_count = 2;
    input.touch_delta = {1.0f, 1.0f};
    input.primary_released = true;
    input.secondary_pressed = true;
    input.secondary_released = true;
    // The one held field among the one-shot ones; it must still be set after the tick, while the
    // others are cleared.
    input.primary_down = true;
    world.set_input_frame(input);
    world.tick(0.01f);
    EXPECT_EQ(world.input_frame.tap_count, 0u);
    EXPECT_EQ(world.input_frame.touch_delta, (std::array<float, 2>{0.0f, 0.0f}));
    EXPECT_FALSE(world.input_frame.primary_pressed);
    EXPECT_FALSE(world.input_frame.primary_released);
    EXPECT_FALSE(world.input_frame.secondary_pressed);
    EXPECT_FALSE(world.input_frame.secondary_released);
    EXPECT_TRUE(world.input_frame.primary_down);
}

}  // namespace
}  // namespace tovel

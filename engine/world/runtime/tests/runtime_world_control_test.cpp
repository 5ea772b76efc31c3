/*
 * Drives a world through its controls for pausing, stepping, switching, resetting and suspending,
 * and checks the clock, poses and bodies that result; then puts ground, velocity, ray and sweep
 * queries to its physics. Each test loads a hand-built scene into a world of its own, so nothing
 * carries over between tests. The expected numbers follow from simple geometry: the floor's top
 * lies at height 0 and a box of edge 1 rests with its centre at 0.5.
 */
#include "engine/world/runtime/tests/runtime_world_test_support.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tovel {
namespace {

using namespace test;

// A floor (9), two dynamic boxes resting on it (1, 2), a ping-pong entity (3).
SceneBuilder control_scene() {
    // The boxes start with their centres at 0.5, already touching the floor, so they have no
    // distance to fall.
    SceneBuilder scene;
    scene.floor(9).body(1, {0, 0.5f, 0}, dynamic_box({1, 1, 1})).body(2, {3, 0.5f, 0}, dynamic_box({1, 1, 1}));
    scene.entity(3, {record_of(transform_at(0, 0, 0)), record_of(PingPongMotion{1, 1.0f, 0.5f, 0.0f})});
    return scene;
}

TEST(Control, SteppingAPausedWorldLeavesItPaused) {
    RuntimeWorld world;
    world.load_snapshot(control_scene().snapshot);
    world.set_runtime_paused(true);
    world.step_runtime(3, 0.02f);
    EXPECT_EQ(world.tick_count, 3u);
    EXPECT_TRUE(world.runtime_paused);
    // Three steps of 0.02 add up to 0.06, although the world is paused.
    EXPECT_FLOAT_EQ(world.elapsed_seconds, 0.06f);
    world.step_runtime(0, 0.02f);
    EXPECT_EQ(world.tick_count, 3u);
    // Steps with an unusable dt still count as ticks but add no time: 3 + 2 + 1 gives 6 ticks
    // while the clock stays at 0.06.
    world.step_runtime(2, -1.0f);  // a negative dt steps with 0
    world.step_runtime(1, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(world.tick_count, 6u);
    EXPECT_FLOAT_EQ(world.elapsed_seconds, 0.06f);
    world.tick(0.02f);  // still paused
    EXPECT_EQ(world.tick_count, 6u);
}

TEST(Control, SimulationSwitchClearsTransientStateOnlyOnChange) {
    RuntimeWorld world;
    world.load_snapshot(control_scene().snapshot);
    world.tick(0.1f);
    // Stands in for the transient state: it must outlive a call that changes nothing and be gone
    // after a real switch.
    add_runtime(world, 3, AnimationPlayback{});
    // The simulation is already on after the load, so this call must not touch the clock or the
    // playback.
    world.set_simulation_enabled(true);
    EXPECT_FLOAT_EQ(world.elapsed_seconds, 0.1f);
    EXPECT_NE(runtime_of<AnimationPlayback>(world, 3), nullptr);
    world.set_simulation_enabled(false);
    EXPECT_EQ(world.elapsed_seconds, 0.0f);
    EXPECT_EQ(runtime_of<AnimationPlayback>(world, 3), nullptr);
    world.begin_simulation_from_authored_state();
    EXPECT_TRUE(world.simulation_enabled);
}

TEST(Control, ResetGameReturnsToTheAuthoredStateWithBodies) {
    RuntimeWorld world;
    world.load_snapshot(control_scene().snapshot);
    // Suspending a body and then ticking gives the reset something to undo: a set, a missing body,
    // a tick count and a moved entity.
    world.set_physics_suspended_entities({StableEntityId{1}});
    world.tick(0.25f);
    EXPECT_FALSE(world.physics_system.has_body(StableEntityId{1}));
    world.reset_game(false);
    EXPECT_FALSE(world.simulation_enabled);
    EXPECT_EQ(world.tick_count, 0u);
    EXPECT_TRUE(world.physics_suspended_entities.empty());
    EXPECT_TRUE(world.physics_system.has_body(StableEntityId{1}));
    expect_vec_near(pose_of(world, 3).translation, {0, 0, 0});
}

TEST(Control, AnEqualSuspendedSetLeavesPhysicsAlone) {
    RuntimeWorld world;
    world.load_snapshot(control_scene().snapshot);
    world.tick(1.0f / 60.0f);
    world.set_physics_suspended_entities({StableEntityId{1}, StableEntityId{2}});
    EXPECT_FALSE(world.physics_system.has_body(StableEntityId{1}));
    // Behind the world's back the physics system gets its bodies again; an
    // equal set (in another order) must not reach it and suspend them anew.
    world.physics_system.set_suspended_entities(world.entity_registry, {});
    ASSERT_TRUE(world.physics_system.has_body(StableEntityId{1}));
    world.set_physics_suspended_entities({StableEntityId{2}, StableEntityId{1}});
    EXPECT_TRUE(world.physics_system.has_body(StableEntityId{1}));
    // A set that differs does reach physics: entity 1 keeps its body and entity 2 loses it.
    world.set_physics_suspended_entities({StableEntityId{2}});
    EXPECT_TRUE(world.physics_system.has_body(StableEntityId{1}));
    EXPECT_FALSE(world.physics_system.has_body(StableEntityId{2}));
}

TEST(PhysicsThroughTheWorld, ADroppedBoxRestsOnTheFloor) {
    SceneBuilder scene;
    scene.floor(9).body(1, {0, 3, 0}, dynamic_box({1, 1, 1}));
    RuntimeWorld world;
    world.load_snapshot(scene.snapshot);
    // 180 ticks make 3 seconds, enough for the box to fall 2.5 units, from 3 to 0.5, and settle.
    for (int i = 0; i < 180; ++i) {
        world.tick(1.0f / 60.0f);
    }
    EXPECT_NEAR(pose_of(world, 1).translation[1], 0.5f, 0.02f);
    EXPECT_TRUE(runtime_world_ground_query(&world.physics_system, world.entity_registry, StableEntityId{1}, 0.1f));
    EXPECT_FALSE(runtime_world_ground_query(nullptr, world.entity_registry, StableEntityId{1}, 0.1f));
    // The odd start value shows whether the query wrote its output: it must be overwritten on
    // success and left alone for an unknown entity.
    Vec3 velocity{9, 9, 9};
    ASSERT_TRUE(runtime_world_velocity_query(&world.physics_system, world.entity_registry, StableEntityId{1}, false,
                                             velocity));
    EXPECT_NEAR(velocity[1], 0.0f, 0.05f);
    Vec3 untouched{9, 9, 9};
    EXPECT_FALSE(runtime_world_velocity_query(&world.physics_system, world.entity_registry, StableEntityId{77}, true,
                                              untouched));
    EXPECT_EQ(untouched, (Vec3{9, 9, 9}));
}

TEST(PhysicsThroughTheWorld, RaysHitTheRightEntityAndSkipTheIgnoredOne) {
    SceneBuilder scene;
    scene.floor(9).body(1, {0, 2, 0}, static_box({1, 1, 1}));
    RuntimeWorld world;
    world.load_snapshot(scene.snapshot);
    world.tick(1.0f / 60.0f);
    LuaRaycastHit hit;
    // The box's top is at 2 + 0.5 = 2.5, so the ray from 10 travels 7.5. The direction has length
    // 2, so a distance counted in multiples of it would be 3.75 and fail the check.
    ASSERT_TRUE(runtime_world_raycast_query(&world.physics_system, world.entity_registry, {0, 10, 0}, {0, -2, 0}, 20,
                                            StableEntityId{}, hit));
    EXPECT_EQ(hit.entity, StableEntityId{1});
    expect_vec_near(hit.position, {0, 2.5f, 0}, 1e-4f);
    expect_vec_near(hit.normal, {0, 1, 0}, 1e-4f);
    EXPECT_NEAR(hit.distance, 7.5f, 1e-4f);

    // With the box ignored, the same line goes on to the floor at 0, a distance of 10.
    ASSERT_TRUE(runtime_world_raycast_query(&world.physics_system, world.entity_registry, {0, 10, 0}, {0, -1, 0}, 20,
                                            StableEntityId{1}, hit));
    EXPECT_EQ(hit.entity, StableEntityId{9});
    EXPECT_NEAR(hit.distance, 10.0f, 1e-4f);

    LuaRaycastHit missed;
    // A value no hit could give, so the check below shows that a miss leaves the output untouched.
    missed.distance = -3.0f;
    EXPECT_FALSE(runtime_world_raycast_query(&world.physics_system, world.entity_registry, {0, 10, 0}, {0, 1, 0}, 20,
                                             StableEntityId{}, missed));
    EXPECT_EQ(missed.distance, -3.0f);
    EXPECT_FALSE(runtime_world_raycast_query(nullptr, world.entity_registry, {0, 10, 0}, {0, -1, 0}, 20,
                                             StableEntityId{}, missed));

    LuaRaycastHit swept;
    // Unlike the ray, the sweep takes its length from the motion vector, here 20 units down. The
    // expected height of 0 is the point of contact; the centre of the swept box would still be
    // above the floor.
    ASSERT_TRUE(runtime_world_box_sweep_query(&world.physics_system, world.entity_registry, {0, 10, 0},
                                              {0.25f, 0.25f, 0.25f}, {1, 0, 0, 0}, {0, -20, 0}, StableEntityId{1},
                                              swept));
    EXPECT_EQ(swept.entity, StableEntityId{9});
    EXPECT_NEAR(swept.position[1], 0.0f, 1e-3f);
}

}  // namespace
}  // namespace tovel

namespace tovel {
namespace {

using namespace test;

// A child (2) of a falling dynamic box (1) is composed under the pose
// physics gave the box in the same tick, not under the pose before the step.
TEST(PhysicsThroughTheWorld, ChildrenOfBodiesFollowThemInTheSameTick) {
    SceneBuilder scene;
    scene.floor(9).body(1, {0, 5, 0}, dynamic_box({1, 1, 1})).at(2, {0, 2, 0}, 1);
    RuntimeWorld world;
    world.load_snapshot(scene.snapshot);
    // The child must sit exactly 2 above the box after every tick. Composed before the physics
    // step it would trail by one step of the fall, which soon exceeds the tolerance.
    for (int i = 0; i < 30; ++i) {
        world.tick(1.0f / 60.0f);
        const RuntimeTransform& box = pose_of(world, 1);
        expect_vec_near(pose_of(world, 2).translation, {box.translation[0], box.translation[1] + 2, box.translation[2]},
                        1e-4f);
    }
    // Guards the loop above, which would also pass if the box had never moved.
    EXPECT_LT(pose_of(world, 1).translation[1], 4.0f);
}

}  // namespace
}  // namespace tovel

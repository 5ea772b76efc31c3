/*
 * Runs tweens, spins, orbits, ping-pongs, pulses, lifetimes and followers through world ticks and
 * checks the poses and components they leave. A test loads a scene, attaches runtime components
 * with add_runtime, ticks by a chosen time and reads back with pose_of and runtime_of, where null
 * means that the component is gone. The easing curves are called directly, and one follower test
 * runs the orchestration without physics. Quaternions are stored as w, x, y, z, so index 2 is the
 * y part.
 */
#include "engine/world/runtime/runtime_motion_jobs.hpp"
#include "engine/world/runtime/tests/runtime_world_test_support.hpp"
#include "engine/world/transform_math.hpp"

#include <gtest/gtest.h>

#include <numbers>

namespace tovel {
namespace {

using namespace test;

// As an angular speed this is a quarter turn per second, which puts the sines at 0 or ±1 on whole
// seconds.
constexpr float kHalfPi = std::numbers::pi_v<float> / 2.0f;

struct EasingCase {
    std::int32_t easing;
    float t;
    float expected;
};

class Easing : public ::testing::TestWithParam<EasingCase> {};

TEST_P(Easing, GivesItsCurve) { EXPECT_FLOAT_EQ(tween_easing(GetParam().easing, GetParam().t), GetParam().expected); }

// The rows fit t for easing 0, t*t*(3 - 2t) for 1, t*t for 2 and 1 - (1-t)*(1-t) for 3; the
// unlisted 9 falls back to t. Easing 1 has a row at 0.25 because at 0.5 it equals the straight
// line: 0.0625 * 2.5 = 0.15625.
INSTANTIATE_TEST_SUITE_P(Tweens, Easing,
                         ::testing::Values(EasingCase{0, 0.5f, 0.5f}, EasingCase{1, 0.5f, 0.5f},
                                           EasingCase{1, 0.25f, 0.15625f}, EasingCase{2, 0.5f, 0.25f},
                                           EasingCase{3, 0.5f, 0.75f}, EasingCase{9, 0.3f, 0.3f},
                                           EasingCase{3, 1.0f, 1.0f}, EasingCase{2, 0.0f, 0.0f}));

// A world of root entities 1..9 at the origin (entity 5 at x = 4), simulating.
class Jobs : public ::testing::Test {
protected:
    void SetUp() override {
        SceneBuilder scene;
        for (std::uint64_t e = 1; e <= 9; ++e) {
            scene.at(e, {e == 5 ? 4.0f : 0.0f, 0, 0});
        }
        world.load_snapshot(scene.snapshot);
    }
    RuntimeWorld world;
};

TEST_F(Jobs, TweenReachesItsTargetAndLeavesTheOverride) {
    RuntimeTransformTween tween;
    tween.to.translation = {2, 4, 0};
    tween.to.scale = {3, 3, 3};
    // Two ticks of 0.25 s fill this exactly, so the first ends half way and the second must both
    // land on the target and remove the tween.
    tween.duration = 0.5f;
    tween.easing = 1;
    tween.animate_translation = true;
    add_runtime(world, 1, RuntimeTransformOverride{});
    add_runtime(world, 1, tween);

    world.tick(0.25f);
    expect_vec_near(pose_of(world, 1).translation, {1, 2, 0});  // smooth at 0.5 is 0.5
    EXPECT_NE(runtime_of<RuntimeTransformTween>(world, 1), nullptr);
    world.tick(0.25f);
    expect_vec_near(pose_of(world, 1).translation, {2, 4, 0});
    expect_vec_near(pose_of(world, 1).scale, {1, 1, 1});  // scale was not animated
    EXPECT_EQ(runtime_of<RuntimeTransformTween>(world, 1), nullptr);
    const RuntimeTransformOverride& kept = *runtime_of<RuntimeTransformOverride>(world, 1);
    EXPECT_TRUE(kept.has_translation);
    EXPECT_FALSE(kept.has_scale);
    world.tick(0.25f);  // the override holds the final pose across the reset to base
    expect_vec_near(pose_of(world, 1).translation, {2, 4, 0});
}

TEST_F(Jobs, SpinAboutAZeroAxisStillCopiesTheOverride) {
    RuntimeTransformOverride override_pose;
    override_pose.transform.translation = {0, 7, 0};  // not flagged, copied all the same
    add_runtime(world, 1, override_pose);
    // With a usable axis, a speed of 3 would turn the entity by 1.5 radians in this half second,
    // so an identity rotation shows that the spin was skipped.
    add_runtime(world, 1, RuntimeSpinMotion{{0, 0, 0}, 3.0f});
    world.tick(0.5f);
    EXPECT_EQ(pose_of(world, 1).rotation, (Quat{1, 0, 0, 0}));
    expect_vec_near(pose_of(world, 1).translation, {0, 7, 0});
}

TEST_F(Jobs, SpinOrbitAndFollowWithoutOverrideGetOneAndMove) {
    add_runtime(world, 1, RuntimeSpinMotion{{0, 1, 0}, kHalfPi});
    add_runtime(world, 2, RuntimeOrbitMotion{{0, 0, 0}, {0, 1, 0}, 1.0f, 0.0f, 0.0f});
    world.tick(1.0f);
    ASSERT_NE(runtime_of<RuntimeTransformOverride>(world, 1), nullptr);
    // A quaternion holds the half angle: a quarter turn about +Y has y = sin(45 degrees), about
    // 0.7071.
    EXPECT_NEAR(pose_of(world, 1).rotation[2], std::sin(kHalfPi / 2), 1e-5f);
    expect_vec_near(pose_of(world, 2).translation, {0, 0, -1});
    world.tick(1.0f);  // accumulates: half a turn after two seconds
    // Half a turn gives y = sin(90 degrees) = 1. The absolute value is taken because a quaternion
    // and its negative are the same rotation.
    EXPECT_NEAR(std::abs(pose_of(world, 1).rotation[2]), 1.0f, 1e-5f);
}

TEST_F(Jobs, OrbitUsesItsReferenceAxes) {
    add_runtime(world, 3, RuntimeTransformOverride{});
    add_runtime(world, 3, RuntimeOrbitMotion{{1, 1, 1}, {0, 1, 0}, 2.0f, kHalfPi, 0.0f});
    // A tick of zero length places the entity without advancing its angle. It starts on the -Z
    // side of the centre: {1, 1, 1} + 2 * {0, 0, -1} = {1, 1, -1}.
    world.tick(0.0f);
    expect_vec_near(pose_of(world, 3).translation, {1, 1, -1});
    // One second at kHalfPi is a quarter turn about +Y, which takes -Z to -X: {1, 1, 1} + 2 * {-1,
    // 0, 0} = {-1, 1, 1}.
    world.tick(1.0f);
    expect_vec_near(pose_of(world, 3).translation, {-1, 1, 1});
    // The rotation is not touched while the entity circles.
    EXPECT_EQ(pose_of(world, 3).rotation, (Quat{1, 0, 0, 0}));
}

TEST_F(Jobs, ZeroAxesNeverProduceNaN) {
    add_runtime(world, 3, RuntimeOrbitMotion{{1, 2, 3}, {0, 0, 0}, 2.0f, 1.0f, 0.0f});
    add_runtime(world, 4, RuntimePingPongMotion{{0, 0, 0}, 1.0f, 1.0f, 0.0f});
    // The sine of 0.3 is about 0.296, so entity 4 stays at the origin because of its zero axis and
    // not because the wave happens to cross zero.
    world.tick(0.3f);
    expect_vec_near(pose_of(world, 3).translation, {1, 2, 3});  // sits at its centre
    expect_vec_near(pose_of(world, 4).translation, {0, 0, 0});
}

TEST_F(Jobs, PingPongAndPulseActOnTheResetPose) {
    // After one second the sine is 1 and y is 1, not 2, because the axis gives only a direction.
    // After two seconds it is back at zero.
    add_runtime(world, 4, RuntimePingPongMotion{{0, 2, 0}, 1.0f, kHalfPi, 0.0f});
    // At 1 s the angle is three quarter turns, so 1 + 2 * -1 = -1 would mirror the entity; the
    // scale is held at 0.001 instead.
    add_runtime(world, 6, RuntimePulseMotion{2.0f, 3.0f * kHalfPi, 0.0f});
    world.tick(1.0f);
    expect_vec_near(pose_of(world, 4).translation, {0, 1, 0});  // the axis is normalised
    expect_vec_near(pose_of(world, 6).scale, {0.001f, 0.001f, 0.001f});  // sin = -1: never negative
    world.tick(1.0f);
    // The tolerance is given because the sine of a float pi is not exactly zero.
    expect_vec_near(pose_of(world, 4).translation, {0, 0, 0}, 1e-5f);  // no drift from the last tick
}

TEST_F(Jobs, ExpiredLifetimeDestroysTheEntityWithItsChildren) {
    SceneBuilder scene;
    // The third argument is the parent, so 3 is a grandchild of 1 and the removal has to go deeper
    // than one level. Entity 4 is an unrelated root that must survive.
    scene.at(1, {0, 0, 0}).at(2, {0, 0, 0}, 1).at(3, {0, 0, 0}, 2).at(4, {0, 0, 0});
    world.load_snapshot(scene.snapshot);
    (void)world.consume_runtime_structure_changed();
    add_runtime(world, 1, RuntimeLifetime{0.1f});
    world.tick(0.05f);
    EXPECT_TRUE(world.entity_registry.contains(StableEntityId{1}));
    // Half of the lifetime is left here. Counting down alone must not report a structure change.
    EXPECT_FALSE(world.consume_runtime_structure_changed());
    world.tick(0.05f);
    for (std::uint64_t gone : {1, 2, 3}) {
        EXPECT_FALSE(world.entity_registry.contains(StableEntityId{gone})) << gone;
    }
    EXPECT_TRUE(world.entity_registry.contains(StableEntityId{4}));
    EXPECT_TRUE(world.consume_runtime_structure_changed());
}

TEST_F(Jobs, DisabledLifetimeDoesNotRunDown) {
    add_runtime(world, 1, RuntimeLifetime{0.1f});
    add_runtime(world, 1, RuntimeDisabledInHierarchy{});
    // Ten times the lifetime: had the clock run at all, the entity would be gone.
    world.tick(1.0f);
    EXPECT_TRUE(world.entity_registry.contains(StableEntityId{1}));
    EXPECT_FLOAT_EQ(runtime_of<RuntimeLifetime>(world, 1)->remainingSeconds, 0.1f);
}

TEST_F(Jobs, SnappingFollowerLandsOnTargetPlusOffset) {
    RuntimeFollowTarget follow;
    follow.target = StableEntityId{5};
    follow.offset = {0, 1, 0};
    add_runtime(world, 1, follow);
    world.tick(0.1f);
    expect_vec_near(pose_of(world, 1).translation, {4, 1, 0});
    EXPECT_TRUE(runtime_of<RuntimeTransformOverride>(world, 1)->has_translation);
    // A second tick must give the same place: the offset is added to the target's position, not to
    // where the follower already stands.
    world.tick(0.1f);
    expect_vec_near(pose_of(world, 1).translation, {4, 1, 0});
}

// Entity 2 follows 7, which follows 5: 7 must move first although its id is larger.
TEST_F(Jobs, ChainedFollowersMoveTargetsFirst) {
    RuntimeFollowTarget follow;
    follow.target = StableEntityId{7};
    follow.offset = {0, 1, 0};
    add_runtime(world, 2, follow);
    follow.target = StableEntityId{5};
    follow.offset = {0, 0, 2};
    add_runtime(world, 7, follow);
    // One tick has to settle the whole chain. In id order, 2 would read 7 at its base pose and end
    // at {0, 1, 0}, a tick behind; in target order it gets {4, 0, 2} + {0, 1, 0} = {4, 1, 2}.
    world.tick(0.1f);
    expect_vec_near(pose_of(world, 7).translation, {4, 0, 2});
    expect_vec_near(pose_of(world, 2).translation, {4, 1, 2});
}

TEST_F(Jobs, FollowerChildrenAreCarriedAlong) {
    SceneBuilder scene;
    scene.at(1, {0, 0, 0}).at(2, {0, 3, 0}, 1).at(5, {4, 0, 0});
    world.load_snapshot(scene.snapshot);
    RuntimeFollowTarget follow;
    follow.target = StableEntityId{5};
    add_runtime(world, 1, follow);
    world.tick(0.1f);
    // The child keeps its local offset {0, 3, 0} from a parent that now stands at {4, 0, 0}.
    expect_vec_near(pose_of(world, 2).translation, {4, 3, 0});
}

TEST_F(Jobs, PartialResponseClosesPartOfTheGap) {
    RuntimeFollowTarget follow;
    follow.target = StableEntityId{5};
    follow.response = 2.0f;
    add_runtime(world, 1, follow);
    world.tick(0.5f);
    // The share of the gap closed is 1 - exp(-response * dt). With 2 * 0.5 = 1 that is about
    // 0.632, so x is about 2.53 of the 4 units.
    EXPECT_NEAR(pose_of(world, 1).translation[0], 4.0f * (1.0f - std::exp(-1.0f)), 1e-5f);
}

TEST(DynamicFollowers, IgnoreLookAtAndDriveTheBody) {
    SceneBuilder scene;
    scene.body(1, {0, 5, 0}, dynamic_box({1, 1, 1}));
    scene.at(5, {4, 5, 0});
    RuntimeWorld world;
    world.load_snapshot(scene.snapshot);
    RuntimeFollowTarget follow;
    follow.target = StableEntityId{5};
    follow.look_at = true;
    add_runtime(world, 1, follow);
    // Physics is left out on purpose here: a whole tick could step the body and change its pose,
    // while this call leaves the command as the follower wrote it.
    world.tick_runtime_orchestration(0.1f);
    const RuntimePhysicsControl* control = runtime_of<RuntimePhysicsControl>(world, 1);
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(control->has_target_position);
    expect_vec_near(control->target_position, {4, 5, 0});
    EXPECT_FALSE(control->has_target_rotation);
    EXPECT_EQ(pose_of(world, 1).rotation, (Quat{1, 0, 0, 0}));
}

TEST(DynamicFollowers, ScaleTweenRebuildsTheBodyWhenItEnds) {
    SceneBuilder scene;
    scene.floor(9);
    scene.body(1, {0, 0.5f, 0}, dynamic_box({1, 1, 1}));
    RuntimeWorld world;
    world.load_snapshot(scene.snapshot);
    world.tick(1.0f / 60.0f);
    RuntimeTransformTween tween;
    tween.from = pose_of(world, 1);
    // Both ends are the same pose apart from the y scale, so nothing but the height changes.
    tween.to = tween.from;
    tween.to.scale = {1, 3, 1};
    // Shorter than one frame of about 0.0167 s, so the tween starts and ends within the next tick.
    tween.duration = 0.01f;
    tween.animate_scale = true;
    add_runtime(world, 1, RuntimeTransformOverride{});
    add_runtime(world, 1, tween);
    world.tick(1.0f / 60.0f);
    // The rebuilt body is three units tall: a ray from above meets its top.
    LuaRaycastHit hit;
    ASSERT_TRUE(runtime_world_raycast_query(&world.physics_system, world.entity_registry, {0, 10, 0}, {0, -1, 0}, 20,
                                            StableEntityId{}, hit));
    EXPECT_EQ(hit.entity, StableEntityId{1});
    // A box one unit tall around y = 0.5 has its top at 1, so a hit above 2 cannot come from the
    // old shape.
    EXPECT_GT(hit.position[1], 2.0f);
}

}  // namespace
}  // namespace tovel

namespace tovel {
namespace {

using namespace test;

// One rule for the follower's rotation. The label becomes part of the test name, so it must be
// unique and made of letters, digits and underscores.
struct FollowTurnCase {
    const char* label;
    bool look_at;
    bool copy_rotation;
    bool local_offset;
    Vec3 position;
    Quat rotation;
};

class FollowTurns : public ::testing::TestWithParam<FollowTurnCase> {};

// The target at (4, 0, 0) is turned a quarter about +Y; the follower snaps
// (response 0) to it with offset (0, 0, 2).
TEST_P(FollowTurns, TakeTheirRotationRule) {
    SceneBuilder scene;
    scene.at(1, {0, 0, 0}).at(5, {4, 0, 0});
    RuntimeWorld world;
    world.load_snapshot(scene.snapshot);
    const Quat quarter_y{0.70710677f, 0, 0.70710677f, 0};
    // The turn goes in as an override because the tick resets poses to base before applying
    // overrides, which would undo a direct edit. Only the rotation is flagged, so the target keeps
    // its x of 4.
    RuntimeTransformOverride turned;
    turned.transform.rotation = quarter_y;
    turned.has_rotation = true;
    add_runtime(world, 5, turned);
    RuntimeFollowTarget follow;
    follow.target = StableEntityId{5};
    follow.offset = {0, 0, 2};
    follow.look_at = GetParam().look_at;
    follow.copy_rotation = GetParam().copy_rotation;
    follow.local_offset = GetParam().local_offset;
    add_runtime(world, 1, follow);
    world.tick(0.1f);
    expect_vec_near(pose_of(world, 1).translation, GetParam().position, 1e-5f);
    for (int i = 0; i < 4; ++i) {
        // Parts are compared one by one, so the negated quaternion fails as well, although it
        // describes the same turn.
        EXPECT_NEAR(pose_of(world, 1).rotation[i], GetParam().rotation[i], 1e-5f) << i;
    }
}

// Without local_offset the offset stays in world axes, even though the target is turned: {4, 0, 0}
// + {0, 0, 2} = {4, 0, 2}. With it, the offset becomes {2, 0, 0} and x is 6.
INSTANTIATE_TEST_SUITE_P(
    Jobs, FollowTurns,
    ::testing::Values(FollowTurnCase{"keeps_rotation", false, false, false, {4, 0, 2}, {1, 0, 0, 0}},
                      FollowTurnCase{"copies_rotation", false, true, false, {4, 0, 2}, {0.70710677f, 0, 0.70710677f, 0}},
                      // Standing at +Z of the target, -Z already faces it.
                      FollowTurnCase{"looks_at_target", true, false, false, {4, 0, 2}, {1, 0, 0, 0}},
                      // The offset turns with the target: +Z becomes +X.
                      FollowTurnCase{"local_offset", false, false, true, {6, 0, 0}, {1, 0, 0, 0}},
                      // From +X of the target, facing it means facing -X: a quarter turn about +Y.
                      FollowTurnCase{"local_offset_looking", true, false, true, {6, 0, 0},
                                     {0.70710677f, 0, 0.70710677f, 0}}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace tovel

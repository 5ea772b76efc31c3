/*
 * Exercises the physics system through small scenes: entities are put in a registry, the system is
 * synchronised or stepped at 60 Hz, and poses, velocities and ray hits are compared with values
 * worked out by hand. Setting components makes no body; prepare or fixed_step does that, so tests
 * call one of them before they cast rays or read velocities. Commands travel the other way,
 * through the RuntimePhysicsControl component, which the next step reads. Results come back as
 * poses written to the registry or as captured body states.
 */
#include "engine/world/physics_system.hpp"

#include "engine/world/tests/physics_test_support.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tovel {
namespace {

using test::kStep;
using test::PhysicsScene;

// A ray straight down onto (x, z) from high above; the height it hits at.
std::optional<float> height_at(PhysicsScene& scene, float x, float z) {
    // The ray starts at y = 50 and is 100 long, so it finds surfaces between y = 50 and y = -50. A
    // miss gives an empty optional; callers that dereference the result at once rely on a hit.
    PhysicsRaycastHit hit;
    if (!scene.physics.raycast(scene.registry, {x, 50, z}, {0, -1, 0}, 100, std::nullopt, hit)) return std::nullopt;
    return hit.point[1];
}

TEST(PhysicsSystem, BoxDroppedOnAFloorComesToRestOnIt) {
    PhysicsScene scene;
    scene.add_floor(1);
    const auto box = scene.add(2, {0, 2, 0}, test::dynamic_box({1, 1, 1}));
    // 240 steps are four seconds. The fall from 2 to 0.5, half the box above the floor top at 0,
    // takes about 0.55 s, which leaves the rest for settling.
    scene.steps(240);
    EXPECT_NEAR(scene.pose(box).translation[1], 0.5f, 0.02f);
    EXPECT_NEAR(scene.pose(box).translation[0], 0.0f, 0.01f);
    const auto velocity = scene.physics.linear_velocity(scene.registry, box);
    ASSERT_TRUE(velocity);
    EXPECT_NEAR((*velocity)[1], 0.0f, 0.05f);
    EXPECT_TRUE(scene.physics.is_on_ground(scene.registry, box, 0.0f));
    // Scale is never written back.
    EXPECT_EQ(scene.pose(box).scale, (Vec3{1, 1, 1}));
}

TEST(PhysicsSystem, VelocityAfterFixedStepsFollowsGravityFactor) {
    for (const float factor : {1.0f, 0.5f, 0.0f}) {
        PhysicsScene scene;
        auto body = test::dynamic_box({1, 1, 1});
        // With a factor of 0 the expected speed and fall are both 0 and the tolerances shrink to
        // 1e-4, so that case demands a body that stays put.
        body.gravity_factor = factor;
        const auto box = scene.add(1, {0, 100, 0}, body);
        constexpr int kSteps = 30;
        // 30 steps are half a second: at factor 1 the expected speed is -9.81 * 30 / 60 = -4.905
        // m/s, with 3% or about 0.15 m/s of slack for damping.
        scene.steps(kSteps);
        // Linear damping of 0.05 per second takes off a little over half a second.
        const float expected = -9.81f * factor * kSteps * kStep;
        const float vy = (*scene.physics.linear_velocity(scene.registry, box))[1];
        EXPECT_NEAR(vy, expected, std::fabs(expected) * 0.03f + 1e-4f) << "gravity factor " << factor;
        const float fallen = 100.0f - scene.pose(box).translation[1];
        // 0.25 is the half second squared, so at factor 1 the exact fall is 1.226 m. Adding up the
        // speed after each of 30 steps gives about 1.267 m before damping, which is why the slack
        // is as wide as 0.05.
        EXPECT_NEAR(fallen, 0.5f * 9.81f * factor * 0.25f, 0.05f * factor + 1e-4f);
    }
}

// Only a body that has all but stopped may fall asleep: a slow drift or a
// slow spin goes on.
TEST(PhysicsSystem, SlowlyMovingBodiesStayAwake) {
    struct Case {
        const char* what;
        Vec3 linear;
        Vec3 angular;
    };
    const Case cases[] = {
        {"drifting at 0.3 m/s", {0.3f, 0, 0}, {0, 0, 0}},
        {"spinning at 0.5 rad/s", {0, 0, 0}, {0, 0.5f, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PhysicsScene scene;
        auto floating = test::dynamic_box({1, 1, 1});
        // Without gravity or a floor, nothing but damping changes the velocity once the command is
        // gone.
        floating.gravity_factor = 0;
        const auto box = scene.add(1, {0, 0, 0}, floating);
        auto& control = scene.control(box);
        control.linear_velocity = c.linear;
        control.controlled_axes = {true, true, true};
        control.angular_velocity = c.angular;
        control.controlled_angular_axes = {true, true, true};
        scene.steps(1);
        // The control would set the velocity again at each step and hide a body that had gone to
        // sleep. Taking the component away after one step leaves the body to coast by itself. The
        // reference `control` must not be used after this.
        scene.registry.registry.remove<RuntimePhysicsControl>(*scene.registry.entt_entity(box));
        scene.steps(299);  // five seconds in all
        const auto states = scene.physics.capture_body_states(scene.registry);
        // The states are indexed below, so a wrong count has to end the test here.
        ASSERT_EQ(states.size(), 1u);
        EXPECT_TRUE(states[0].active);
        // Damping of 0.05 per second leaves about 0.78 after five seconds.
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(states[0].linear_velocity[axis], c.linear[axis] * 0.775f, 0.01f);
            EXPECT_NEAR(states[0].angular_velocity[axis], c.angular[axis] * 0.775f, 0.01f);
        }
        // Under this damping the mean speed over five seconds is about 0.88 of the first, so the
        // drifting box covers 0.3 * 5 * 0.88 = 1.32 m. For the spinning box the expected distance
        // is 0.
        EXPECT_NEAR(scene.pose(box).translation[0], c.linear[0] * 5 * 0.88f, 0.03f);
    }
}

TEST(PhysicsSystem, BodiesMatchTheRegistryAtEverySynchronisation) {
    PhysicsScene scene;
    const auto a = scene.add(1, {0, 0, 0}, test::static_box({1, 1, 1}));
    EXPECT_FALSE(scene.physics.has_body(a));
    scene.physics.prepare(scene.registry);
    EXPECT_TRUE(scene.physics.has_body(a));

    // Only its translation changed: the static body moves in place.
    scene.pose(a).translation = {5, 0, 0};
    scene.physics.prepare(scene.registry);
    // The box now spans x from 4.5 to 5.5, so a hit at x = 0 would mean that the old body was left
    // behind.
    EXPECT_FALSE(height_at(scene, 0, 0));
    EXPECT_NEAR(*height_at(scene, 5, 0), 0.5f, 1e-3f);

    // A new collider kind makes a new body: a sphere is lower off its centre.
    scene.body(a).collider = RigidBody::Collider::sphere;
    scene.physics.prepare(scene.registry);
    // The ray is 0.3 off the centre of a sphere of radius 0.5, so it hits at sqrt(0.25 - 0.09) =
    // 0.4. A box left in place would still give 0.5.
    EXPECT_NEAR(*height_at(scene, 5.3f, 0), std::sqrt(0.25f - 0.09f), 1e-3f);

    // Disabled in the hierarchy, then removed altogether.
    auto entity = *scene.registry.entt_entity(a);
    scene.registry.registry.emplace<RuntimeDisabledInHierarchy>(entity);
    scene.physics.prepare(scene.registry);
    EXPECT_FALSE(scene.physics.has_body(a));
    scene.registry.registry.remove<RuntimeDisabledInHierarchy>(entity);
    scene.physics.prepare(scene.registry);
    EXPECT_TRUE(scene.physics.has_body(a));
    // `entity` is the registry's own handle and is no longer valid after this; the stable id `a`
    // can still be asked about.
    scene.registry.destroy_entity(a);
    scene.physics.prepare(scene.registry);
    EXPECT_FALSE(scene.physics.has_body(a));
    EXPECT_FALSE(height_at(scene, 5, 0));
}

TEST(PhysicsSystem, FixedStepThatIsNotPositiveDoesNothing) {
    PhysicsScene scene;
    const auto box = scene.add(1, {0, 5, 0}, test::dynamic_box({1, 1, 1}));
    // NaN compares false with everything, so a plain `dt <= 0` test would let it through; it needs
    // its own case.
    for (const float dt : {0.0f, -kStep, std::nanf("")}) scene.physics.fixed_step(scene.registry, dt);
    // A normal step makes missing bodies first. That there is none shows the call returned before
    // synchronising, not just before moving anything.
    EXPECT_FALSE(scene.physics.has_body(box));
    EXPECT_EQ(scene.pose(box).translation[1], 5.0f);
}

TEST(PhysicsSystem, SuspendedEntitiesHaveNoBodyUntilReleased) {
    PhysicsScene scene;
    const auto a = scene.add(1, {0, 0, 0}, test::static_box({1, 1, 1}));
    // This character has full gravity and nothing under it, so it would fall in the two steps
    // below if it were still simulated. That gives the exact check on its y its meaning.
    const auto b = scene.add(2, {3, 0, 0}, test::character_body({0.5f, 1.8f, 0.5f}));
    scene.physics.prepare(scene.registry);
    ASSERT_TRUE(scene.physics.has_body(a) && scene.physics.has_body(b));
    // Bodies go within this call; no prepare is needed. The steps that follow synchronise again
    // and must not bring them back.
    scene.physics.set_suspended_entities(scene.registry, {a, b});
    EXPECT_FALSE(scene.physics.has_body(a));
    EXPECT_FALSE(scene.physics.has_body(b));
    scene.steps(2);
    EXPECT_FALSE(scene.physics.has_body(a));
    // Suspended bodies are not written back either.
    EXPECT_EQ(scene.pose(b).translation[1], 0.0f);
    // The set given replaces the earlier one, so an empty set releases both entities, and their
    // bodies are back before the call returns.
    scene.physics.set_suspended_entities(scene.registry, {});
    EXPECT_TRUE(scene.physics.has_body(a));
    EXPECT_TRUE(scene.physics.has_body(b));
}

TEST(PhysicsSystem, DynamicCapsuleIsACharacterThatRaysDoNotSee) {
    PhysicsScene scene;
    // Body type and collider kind together make a character. The two capsules below differ in body
    // type, 0 and 2, and remain ordinary bodies that rays hit at 1 + 2 / 2 = 2.
    const auto character = scene.add(1, {0, 1, 0}, test::character_body({0.5f, 0.5f, 0.5f}, 1, 0));
    const auto static_capsule = scene.add(2, {5, 1, 0}, test::rigid_body(0, RigidBody::Collider::capsule, {1, 2, 1}));
    const auto kinematic_capsule =
        scene.add(3, {10, 1, 0}, test::rigid_body(2, RigidBody::Collider::capsule, {1, 2, 1}));
    scene.physics.prepare(scene.registry);
    EXPECT_TRUE(scene.physics.has_body(character));
    // The character has a body, as checked just above, yet the ray passes through it. Its position
    // is therefore read from the captured states instead.
    EXPECT_FALSE(height_at(scene, 0, 0));
    EXPECT_NEAR(*height_at(scene, 5, 0), 2.0f, 1e-3f);
    EXPECT_NEAR(*height_at(scene, 10, 0), 2.0f, 1e-3f);
    EXPECT_TRUE(scene.physics.has_body(static_capsule) && scene.physics.has_body(kinematic_capsule));

    // Collider size 0.5 gives radius 0.25 and height 0.52: the character
    // stands 0.26 below the entity origin, and the origin is written back there.
    const auto states = scene.physics.capture_body_states(scene.registry);
    ASSERT_EQ(states.size(), 3u);
    EXPECT_NEAR(states[0].transform.translation[1], 1.0f, 1e-6f);
    // This edit is made behind the system's back. The sync copies from physics to registry, so the
    // simulated height of 1 overwrites the 7.
    scene.pose(character).translation = {0, 7, 0};
    scene.physics.sync_dynamic_transforms(scene.registry);
    EXPECT_NEAR(scene.pose(character).translation[1], 1.0f, 1e-6f);
}

TEST(PhysicsSystem, RebuildPicksUpChangesSynchronisationIgnores) {
    PhysicsScene scene;
    const auto a = scene.add(1, {0, 0, 0}, test::static_box({1, 1, 1}));
    scene.physics.prepare(scene.registry);
    // Unlike a new translation or collider kind, new dimensions are not noticed by prepare: the
    // top stays at 0.5. Only the explicit rebuild reads them and raises it to 3 / 2 = 1.5.
    scene.body(a).collider_dimensions = {1, 3, 1};
    scene.physics.prepare(scene.registry);
    EXPECT_NEAR(*height_at(scene, 0, 0), 0.5f, 1e-3f);
    scene.physics.rebuild_bodies_for(scene.registry, {a});
    EXPECT_NEAR(*height_at(scene, 0, 0), 1.5f, 1e-3f);
}

TEST(PhysicsSystem, BodyCountStopsAtTheCap) {
    PhysicsScene scene;
    // One entity more than the cap of 4096. The grid spacing of 2 keeps the unit boxes apart.
    for (std::uint64_t i = 1; i <= 4097; ++i) {
        scene.add(i, {float(i % 64) * 2, 0, float(i / 64) * 2}, test::static_box({1, 1, 1}));
    }
    scene.physics.prepare(scene.registry);
    int with_body = 0;
    for (std::uint64_t i = 1; i <= 4097; ++i) with_body += scene.physics.has_body(StableEntityId{i}) ? 1 : 0;
    EXPECT_EQ(with_body, 4096);
    // A freed slot is taken at the next synchronisation.
    scene.registry.destroy_entity(StableEntityId{1});
    scene.physics.prepare(scene.registry);
    with_body = 0;
    // Counting from 2 leaves exactly 4096 entities, so this total means that each one left has a
    // body, whichever was passed over the first time.
    for (std::uint64_t i = 2; i <= 4097; ++i) with_body += scene.physics.has_body(StableEntityId{i}) ? 1 : 0;
    EXPECT_EQ(with_body, 4096);
}

TEST(PhysicsSystem, ControlledAxesReplaceOnlyThoseAxesOfDynamicBodies) {
    PhysicsScene scene;
    auto no_gravity = test::dynamic_box({1, 1, 1});
    // With no gravity, a change in y can come only from the command and a change in x only from
    // the impulse.
    no_gravity.gravity_factor = 0;
    const auto dynamic = scene.add(1, {0, 10, 0}, no_gravity);
    const auto kinematic = scene.add(2, {5, 10, 0}, test::kinematic_box({1, 1, 1}));
    const auto fixed = scene.add(3, {10, 10, 0}, test::static_box({1, 1, 1}));
    for (const auto entity : {dynamic, kinematic, fixed}) {
        auto& control = scene.control(entity);
        control.linear_velocity = {5, 2, 5};
        // Only y is taken over. The 5s given for x and z are bait: they must not reach the body.
        control.controlled_axes = {false, true, false};
        control.linear_impulse = {1, 0, 0};
        control.has_linear_impulse = true;
    }
    scene.steps(1);
    const Vec3 v = *scene.physics.linear_velocity(scene.registry, dynamic);
    EXPECT_NEAR(v[0], 1.0f * std::pow(0.95f, kStep), 1e-4f);  // the impulse on a 1 kg body, damped
    // Damping also acts on the commanded speed within the step, leaving about 1.998, hence the
    // looser tolerance.
    EXPECT_NEAR(v[1], 2.0f, 0.01f);
    EXPECT_NEAR(v[2], 0.0f, 1e-6f);
    EXPECT_FALSE(scene.control(dynamic).has_linear_impulse);
    // Kinematic and static bodies ignore commands and leave them pending.
    for (const auto entity : {kinematic, fixed}) {
        EXPECT_TRUE(scene.control(entity).has_linear_impulse);
        EXPECT_EQ(*scene.physics.linear_velocity(scene.registry, entity), (Vec3{0, 0, 0}));
    }
}

TEST(PhysicsSystem, TeleportWithOnlyARotationKeepsThePosition) {
    PhysicsScene scene;
    auto floating = test::dynamic_box({1, 1, 1});
    floating.gravity_factor = 0;
    const auto box = scene.add(1, {1, 2, 3}, floating);
    auto& control = scene.control(box);
    // Gives the box a spin first, so that there is something for the teleport to clear.
    control.angular_velocity = {0, 3, 0};
    control.controlled_angular_axes = {false, true, false};
    scene.steps(1);
    // Releases the axis. Otherwise the next step would command 3 rad/s again and the check for
    // zero spin would fail.
    control.controlled_angular_axes = {false, false, false};
    control.target_rotation = test::axis_rotation({0, 1, 0}, 1.0f);
    control.has_target_rotation = true;
    control.linear_velocity = {0, 0, 0};
    scene.steps(1);
    EXPECT_NEAR(scene.pose(box).translation[0], 1.0f, 1e-5f);
    EXPECT_NEAR(scene.pose(box).translation[2], 3.0f, 1e-5f);
    const Quat expected = test::axis_rotation({0, 1, 0}, 1.0f);
    // The target is absolute: the 3 / 60 = 0.05 rad turned in the first step is not added to it.
    // Components are compared directly, so the sign must match too, although q and -q are the same
    // rotation.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(scene.pose(box).rotation[i], expected[i], 1e-5f);
    EXPECT_NEAR((*scene.physics.angular_velocity(scene.registry, box))[1], 0.0f, 1e-6f);
    EXPECT_FALSE(control.has_target_rotation);
}

// A box pressed into a wall by a walking velocity slides down it; the same
// push without the walking tag holds it up by friction.
TEST(PhysicsSystem, WalkingContactsSlideDownWalls) {
    // Index 0 is the run without the tag, index 1 the run with it.
    float drop[2] = {0, 0};
    for (int walking = 0; walking < 2; ++walking) {
        PhysicsScene scene;
        // The wall's near face is at 0.6 - 0.1 = 0.5, exactly where the box's face is, so they
        // touch from the start.
        scene.add(1, {0.6f, 5, 0}, test::static_box({0.2f, 10, 10}, 1.0f));
        const auto box = scene.add(2, {0, 5, 0}, test::dynamic_box({1, 1, 1}, 1.0f, 1.0f));
        auto& control = scene.control(box);
        control.linear_velocity = {1, 0, 0};
        // Only x is driven, into the wall; y is left to gravity and friction, whose balance is
        // what the test measures.
        control.controlled_axes = {true, false, false};
        if (walking) scene.registry.registry.emplace<RuntimeStableContactMotion>(*scene.registry.entt_entity(box));
        // In one second a free fall would cover about 4.9 m. A drop above 2 m therefore means that
        // friction hardly held the box, and one below 0.3 m that it did.
        scene.steps(60);
        drop[walking] = 5.0f - scene.pose(box).translation[1];
    }
    EXPECT_LT(drop[0], 0.3f);
    EXPECT_GT(drop[1], 2.0f);
}

TEST(PhysicsSystem, StableContactTagWithoutControlChangesNothing) {
    float heights[2] = {0, 0};
    // The two runs differ in the tag alone, and neither has a control component, so their heights
    // should agree to within float rounding.
    for (int tagged = 0; tagged < 2; ++tagged) {
        PhysicsScene scene;
        scene.add_floor(1);
        auto bouncy = test::dynamic_box({1, 1, 1});
        bouncy.restitution = 0.8f;
        const auto box = scene.add(2, {0, 3, 0}, bouncy);
        if (tagged) scene.registry.registry.emplace<RuntimeStableContactMotion>(*scene.registry.entt_entity(box));
        // The box lands after about 0.71 s, so at 1.25 s it is in the air again if it bounced. At
        // rest its centre would be at 0.5, below the 0.8 asked for.
        scene.steps(75);
        heights[tagged] = scene.pose(box).translation[1];
    }
    EXPECT_FLOAT_EQ(heights[0], heights[1]);
    EXPECT_GT(heights[0], 0.8f);  // it bounced: restitution combines as the larger one
}

TEST(PhysicsSystem, KinematicBodyPushesADynamicOne) {
    PhysicsScene scene;
    scene.add_floor(1);
    const auto pusher = scene.add(2, {-2, 0.5f, 0}, test::kinematic_box({1, 1, 1}));
    const auto box = scene.add(3, {0, 0.5f, 0}, test::dynamic_box({1, 1, 1}));
    scene.steps(30);  // settle
    for (int i = 0; i < 120; ++i) {
        // The pusher is moved by its pose, with no velocity command. The 2 m/s read back below
        // comes from this change of 2 / 60 m per step.
        scene.pose(pusher).translation[0] += 2.0f * kStep;
        scene.steps(1);
    }
    // The pusher ends at x = 2; the box is ahead of it.
    EXPECT_GT(scene.pose(box).translation[0], 2.9f);
    EXPECT_NEAR((*scene.physics.linear_velocity(scene.registry, pusher))[0], 2.0f, 1e-3f);
    // Kinematic bodies are never written back.
    EXPECT_NEAR(scene.pose(pusher).translation[0], 2.0f, 1e-4f);
}

TEST(PhysicsSystem, AdoptedTransformsMoveBodiesAndCharacters) {
    PhysicsScene scene;
    auto floating = test::dynamic_box({1, 1, 1});
    floating.gravity_factor = 0;
    const auto box = scene.add(1, {0, 5, 0}, floating);
    const auto character = scene.add(2, {10, 5, 0}, test::character_body({0.6f, 1.8f, 0.6f}, 70, 0));
    scene.physics.prepare(scene.registry);
    scene.pose(box).translation = {3, 5, 0};
    scene.pose(character).translation = {10, 8, 0};
    // Copies registry poses into existing bodies, the opposite way to sync_dynamic_transforms. The
    // prepare above is needed so that the bodies already exist at their old places.
    scene.physics.adopt_dynamic_runtime_transforms(scene.registry);
    EXPECT_NEAR(*height_at(scene, 3, 0), 5.5f, 1e-3f);
    const auto states = scene.physics.capture_body_states(scene.registry);
    EXPECT_NEAR(states[1].transform.translation[1], 8.0f, 1e-5f);
}

TEST(PhysicsSystem, ResetDropsBodiesAndTheSystemMoves) {
    PhysicsScene scene;
    const auto a = scene.add(1, {0, 0, 0}, test::static_box({1, 1, 1}));
    scene.physics.prepare(scene.registry);
    // Drops the bodies but leaves the registry alone, so the entity is still there for the next
    // prepare to build from.
    scene.physics.reset();
    EXPECT_FALSE(scene.physics.has_body(a));
    PhysicsSystem moved = std::move(scene.physics);
    moved.prepare(scene.registry);
    EXPECT_TRUE(moved.has_body(a));
    PhysicsSystem other;
    // No prepare follows, so the body itself must have come across with the move.
    other = std::move(moved);
    EXPECT_TRUE(other.has_body(a));
}


TEST(PhysicsSystem, VelocitiesAreClampedAfterEachStep) {
    test::PhysicsScene scene;
    auto floating = test::dynamic_box({1, 1, 1});
    floating.gravity_factor = 0;
    const auto box = scene.add(1, {0, 0, 0}, floating);
    auto& control = scene.control(box);
    // On a body of 1 kg this asks for 2000 m/s, four times the limit of 500.
    control.linear_impulse = {2000, 0, 0};
    control.has_linear_impulse = true;
    control.angular_velocity = {0, 100, 0};
    control.controlled_angular_axes = {false, true, false};
    scene.steps(1);
    EXPECT_NEAR((*scene.physics.linear_velocity(scene.registry, box))[0], 500.0f, 0.01f);
    // The limit is a quarter of pi, or 45 degrees, per step of 1/60 s: about 47.1 rad/s, under
    // half of the 100 commanded.
    EXPECT_NEAR((*scene.physics.angular_velocity(scene.registry, box))[1], 0.25f * float(M_PI) * 60.0f, 0.01f);
}

}  // namespace
}  // namespace tovel

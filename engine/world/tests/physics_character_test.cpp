// Virtual characters as the physics system drives them: gravity, ground,
// stairs, steep slopes, platforms, impulses and pushing.

#include "engine/world/physics_system.hpp"
#include "engine/world/tests/physics_test_support.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tovel {
namespace {

using test::kStep;
using test::PhysicsScene;

// Radius 0.3, height 1.8: the origin stands 0.9 above the feet.
const Vec3 kHuman{0.6f, 1.8f, 0.6f};
constexpr float kHalfHeight = 0.9f;
// For radius 0.3 the first term is 0.024, so 0.02 wins. A character rests with this gap under its
// feet, so its origin settles at the surface height plus 0.9 plus 0.02.
constexpr float kPadding = 0.02f;  // min(0.08 r, 0.02)

// Steers x and z only and leaves y to gravity and the ground. The control stays in force over the
// following steps, so one call is enough for a whole walk.
void walk(PhysicsScene& scene, StableEntityId character, Vec3 velocity) {
    auto& control = scene.control(character);
    control.linear_velocity = velocity;
    control.controlled_axes = {true, false, true};
}

// The config initialisers in these tests give step height first, ground snap second and the slope
// limit in degrees last. This sets other fields of the control than walk does, so the two can be
// combined on one character.
void set_movement(PhysicsScene& scene, StableEntityId character, CharacterMovementConfig config) {
    auto& control = scene.control(character);
    control.character_movement = config;
    control.has_character_movement = true;
}

TEST(PhysicsCharacter, LandsOnTheFloorWithItsOriginHalfItsHeightAbove) {
    PhysicsScene scene;
    scene.add_floor(1);
    const auto character = scene.add(2, {0, 3, 0}, test::character_body(kHuman));
    scene.steps(1);
    EXPECT_FALSE(scene.physics.is_on_ground(scene.registry, character, 0));
    // The feet start 2.1 above the floor, a fall of about 0.65 s or 40 steps, so 120 steps leave
    // ample time to come to rest.
    scene.steps(120);
    EXPECT_NEAR(scene.pose(character).translation[1], kHalfHeight + kPadding, 0.01f);
    EXPECT_TRUE(scene.physics.is_on_ground(scene.registry, character, 0));
    // Standing does not gather speed from gravity.
    EXPECT_NEAR((*scene.physics.linear_velocity(scene.registry, character))[1], 0.0f, 1e-4f);
    // Another second at rest catches slow sinking or creeping that a single reading would miss.
    scene.steps(60);
    EXPECT_NEAR(scene.pose(character).translation[1], kHalfHeight + kPadding, 0.01f);
}

TEST(PhysicsCharacter, GravityFactorScalesItsFall) {
    for (const float factor : {0.0f, 0.5f, 1.0f}) {
        PhysicsScene scene;
        const auto character = scene.add(1, {0, 50, 0}, test::character_body(kHuman, 70, factor));
        scene.steps(30);
        const float vy = (*scene.physics.linear_velocity(scene.registry, character))[1];
        // 30 steps are half a second, so full gravity gives -4.905 and factor 0.5 gives -2.4525.
        // Starting at a height of 50 with no floor keeps contacts out of the result.
        EXPECT_NEAR(vy, -9.81f * factor * 0.5f, 1e-3f) << factor;
    }
}

TEST(PhysicsCharacter, WalksUpAStepOnlyWithAStepHeight) {
    struct Case {
        float step_height;
        bool climbs;
    };
    for (const Case c : {Case{0.0f, false}, Case{0.35f, true}}) {
        SCOPED_TRACE(c.step_height);
        PhysicsScene scene;
        scene.add_floor(1);
        // A 0.25 high step from x = 1 on.
        scene.add(2, {6, 0.125f, 0}, test::static_box({10, 0.25f, 10}));
        const auto character = scene.add(3, {0, kHalfHeight + kPadding, 0}, test::character_body(kHuman));
        set_movement(scene, character, {c.step_height, 0, 0, 50});
        // Lets the character settle on the floor before it walks, because a step can be climbed
        // only from the ground.
        scene.steps(10);
        walk(scene, character, {2, 0, 0});
        scene.steps(90);
        const RuntimeTransform& pose = scene.pose(character);
        if (c.climbs) {
            // At 2 m/s for 1.5 s a free walk covers 3 m, well past the edge at x = 1. A blocked
            // character stops near 1 - 0.3 - 0.02 = 0.68, so the two outcomes cannot be confused.
            EXPECT_GT(pose.translation[0], 1.5f);
            EXPECT_NEAR(pose.translation[1], 0.25f + kHalfHeight + kPadding, 0.02f);
        } else {
            EXPECT_LT(pose.translation[0], 1.0f);
            EXPECT_NEAR(pose.translation[1], kHalfHeight + kPadding, 0.02f);
        }
        EXPECT_TRUE(scene.physics.is_on_ground(scene.registry, character, 0));
    }
}

TEST(PhysicsCharacter, StepsOnlyFromTheGround) {
    // A block 0.4 high in front of a character floating with its feet level
    // with the block's bottom: a step it could take from the ground.
    PhysicsScene scene;
    scene.add(1, {1.5f, 5.2f, 0}, test::static_box({1, 0.4f, 10}));
    // The feet are at y = 5, and gravity factor 0 keeps them there with nothing underneath.
    const auto character = scene.add(2, {0.5f, 5 + kHalfHeight, 0}, test::character_body(kHuman, 70, 0));
    // A step height of 0.5 is more than the block's 0.4, so height alone would allow the climb and
    // only the missing ground can prevent it.
    set_movement(scene, character, {0.5f, 0, 0, 50});
    walk(scene, character, {2, 0, 0});
    scene.steps(30);
    // Stopped against the block's face at x = 1, less the radius and the padding: 0.68.
    EXPECT_NEAR(scene.pose(character).translation[0], 1 - 0.3f - kPadding, 0.01f);
    EXPECT_NEAR(scene.pose(character).translation[1], 5 + kHalfHeight, 1e-4f);
    EXPECT_FALSE(scene.physics.is_on_ground(scene.registry, character, 0));
}

// A positive turn about +z carries +x towards +y, which is why the ramp rises towards +x and
// downhill is -x.
Quat ramp_rotation(float degrees) { return test::axis_rotation({0, 0, 1}, degrees * float(M_PI) / 180.0f); }

// A wide ramp through the origin rising towards +x, and the character on it.
StableEntityId character_on_ramp(PhysicsScene& scene, float degrees) {
    scene.add(1, {0, -0.5f, 0}, test::static_box({20, 1, 20}), ramp_rotation(degrees));
    const auto character = scene.add(2, {0, 3, 0}, test::character_body(kHuman));
    // One second to drop from y = 3 onto the ramp. On a steep ramp the character may already be
    // sliding when this returns, so callers measure from the pose they read afterwards, not from
    // where it was added.
    scene.steps(60);
    return character;
}

// The first two blocks set no movement config, so they also pin the default slope limit between 30
// and 60 degrees.
TEST(PhysicsCharacter, StandsOnWalkableSlopesAndSlidesDownSteepOnes) {
    {
        PhysicsScene scene;
        const auto character = character_on_ramp(scene, 30);
        const Vec3 before = scene.pose(character).translation;
        EXPECT_TRUE(scene.physics.is_on_ground(scene.registry, character, 0));
        scene.steps(60);
        const Vec3 after = scene.pose(character).translation;
        EXPECT_NEAR(after[0], before[0], 0.01f);
        EXPECT_NEAR(after[1], before[1], 0.01f);
    }
    {
        PhysicsScene scene;
        const auto character = character_on_ramp(scene, 60);
        const Vec3 before = scene.pose(character).translation;
        scene.steps(30);
        const Vec3 after = scene.pose(character).translation;
        // Downhill is -x on this ramp.
        EXPECT_LT(after[0] - before[0], -0.2f);
        // Along a 60 degree slope, 0.2 sideways goes with about 0.35 down (tan 60 is 1.73), so
        // both bounds describe the same slide along the surface.
        EXPECT_LT(after[1] - before[1], -0.3f);
    }
    {
        // The same 60 degrees become walkable with a larger slope limit.
        PhysicsScene scene;
        scene.add(1, {0, -0.5f, 0}, test::static_box({20, 1, 20}), ramp_rotation(60));
        const auto character = scene.add(2, {0, 3, 0}, test::character_body(kHuman));
        set_movement(scene, character, {0, 0, 0, 70});
        scene.steps(90);
        const Vec3 before = scene.pose(character).translation;
        scene.steps(30);
        EXPECT_NEAR(scene.pose(character).translation[0], before[0], 0.02f);
    }
}

// The slope limit decides what a 30 degree ramp is; a limit of 0 means no
// limit at all, not that every slope is too steep.
TEST(PhysicsCharacter, SlopeLimitOfZeroTurnsTheLimitOff) {
    struct Case {
        float max_slope_degrees;
        bool stands;
    };
    // 20 and 40 lie on either side of the ramp's 30 degrees, so the limit alone changes the
    // outcome. A plain "steeper than the limit" test would make the 0 row slide.
    for (const Case c : {Case{0.0f, true}, Case{20.0f, false}, Case{40.0f, true}}) {
        SCOPED_TRACE(c.max_slope_degrees);
        PhysicsScene scene;
        scene.add(1, {0, -0.5f, 0}, test::static_box({20, 1, 20}), ramp_rotation(30));
        const auto character = scene.add(2, {0, 3, 0}, test::character_body(kHuman));
        set_movement(scene, character, {0, 0, 0, c.max_slope_degrees});
        scene.steps(90);
        const Vec3 before = scene.pose(character).translation;
        scene.steps(30);
        const Vec3 after = scene.pose(character).translation;
        if (c.stands) {
            EXPECT_NEAR(after[0], before[0], 0.01f);
            EXPECT_NEAR(after[1], before[1], 0.01f);
        } else {
            // The bound for sliding is five times the drift allowed when standing, so slight
            // settling cannot pass for a slide.
            EXPECT_LT(after[0] - before[0], -0.05f);
        }
    }
}

TEST(PhysicsCharacter, SteepGroundCannotBeWalkedUp) {
    PhysicsScene scene;
    const auto character = character_on_ramp(scene, 60);
    // Following the surface at 3 m/s along x would gain about 5.2 m of height in the second
    // simulated. The character must end lower than it began instead, so steering does not overcome
    // the slide.
    walk(scene, character, {3, 0, 0});  // uphill
    const float start_y = scene.pose(character).translation[1];
    scene.steps(60);
    EXPECT_LT(scene.pose(character).translation[1], start_y);
}

TEST(PhysicsCharacter, RidesAMovingPlatform) {
    for (const float speed : {1.0f, -1.0f}) {
        SCOPED_TRACE(speed);
        PhysicsScene scene;
        const auto platform = scene.add(1, {0, 4.75f, 0}, test::kinematic_box({4, 0.5f, 4}));  // top at 5
        const auto character = scene.add(2, {0, 5 + kHalfHeight + kPadding, 0}, test::character_body(kHuman));
        scene.steps(30);
        for (int i = 0; i < 60; ++i) {
            // The platform is moved by editing its pose before each step, by 1/60 m at speed 1.
            // Its velocity is never set directly, yet the character has to take it up.
            scene.pose(platform).translation[1] += speed * kStep;
            scene.steps(1);
        }
        const float top = scene.pose(platform).translation[1] + 0.25f;
        // Going up, the top ends near 6 and the origin near 6.92; going down, near 4 and 4.92. The
        // tolerance of 0.03 is a little under two steps of platform travel, so a growing lag would
        // fail.
        EXPECT_NEAR(scene.pose(character).translation[1], top + kHalfHeight + kPadding, 0.03f);
        // A riding character reports the platform's vertical speed as its own instead of zero.
        EXPECT_NEAR((*scene.physics.linear_velocity(scene.registry, character))[1], speed, 0.05f);
        EXPECT_TRUE(scene.physics.is_on_ground(scene.registry, character, 0));
    }
}

TEST(PhysicsCharacter, JumpingOffARisingPlatformFeelsGravity) {
    PhysicsScene scene;
    const auto platform = scene.add(1, {0, 4.75f, 0}, test::kinematic_box({4, 0.5f, 4}));
    const auto character = scene.add(2, {0, 5 + kHalfHeight + kPadding, 0}, test::character_body(kHuman));
    scene.steps(10);
    auto& control = scene.control(character);
    control.linear_velocity = {0, 5, 0};
    // Only y is controlled here, the reverse of walk, so the upward 5 m/s replaces the vertical
    // velocity the character had on the platform.
    control.controlled_axes = {false, true, false};
    scene.pose(platform).translation[1] += kStep;
    scene.steps(1);
    // Without this the control would set y to 5 again in the second step and hide the gravity of
    // the first. The reference taken above is invalid from here on. Two steps of gravity take off
    // 0.327, leaving about 4.673.
    scene.registry.registry.remove<RuntimePhysicsControl>(*scene.registry.entt_entity(character));
    scene.steps(1);
    // Gravity from the jump's own step on: 5 is more than 0.01 above the platform's 1.
    EXPECT_NEAR((*scene.physics.linear_velocity(scene.registry, character))[1], 5.0f - 2 * 9.81f * kStep, 1e-3f);
}

TEST(PhysicsCharacter, ImpulseChangesVelocityByImpulseOverMass) {
    struct Case {
        float mass;
        float expected;
    };
    // An impulse of 10 gives 5 m/s at mass 2 and about 0.143 at mass 70. Mass 0 must not divide by
    // zero: the expected 10000 is what a mass of 0.001 would give.
    for (const Case c : {Case{2.0f, 5.0f}, Case{70.0f, 10.0f / 70.0f}, Case{0.0f, 10000.0f}}) {
        PhysicsScene scene;
        const auto character = scene.add(1, {0, 50, 0}, test::character_body(kHuman, c.mass, 0));
        auto& control = scene.control(character);
        control.linear_impulse = {10, 0, 0};
        control.has_linear_impulse = true;
        control.angular_impulse = {5, 5, 5};
        control.has_angular_impulse = true;
        scene.steps(1);
        const Vec3 v = *scene.physics.linear_velocity(scene.registry, character);
        // The tolerance scales with the expected speed, since a fixed one would be too strict at
        // 10000 or too loose at 0.143.
        EXPECT_NEAR(v[0], c.expected, c.expected * 1e-5f) << "mass " << c.mass;
        // A linear impulse is used up by the step that applies it; a flag left set would add the
        // impulse again on the next step.
        EXPECT_FALSE(control.has_linear_impulse);
        EXPECT_TRUE(control.has_angular_impulse);  // means nothing to a character
        EXPECT_EQ(*scene.physics.angular_velocity(scene.registry, character), (Vec3{0, 0, 0}));
    }
}

TEST(PhysicsCharacter, TeleportsToTargetsAtItsOrigin) {
    PhysicsScene scene;
    const auto character = scene.add(1, {0, 50, 0}, test::character_body(kHuman, 70, 0));
    auto& control = scene.control(character);
    control.target_position = {3, 4, 5};
    control.has_target_position = true;
    control.target_rotation = {2, 0, 0, 0};  // normalised on the way in
    control.has_target_rotation = true;
    scene.steps(1);
    EXPECT_NEAR(scene.pose(character).translation[0], 3.0f, 1e-5f);
    // The target is where the origin goes, not the feet, so y is 4 without the half height added.
    // Gravity factor 0 keeps the step from pulling it below that.
    EXPECT_NEAR(scene.pose(character).translation[1], 4.0f, 1e-5f);
    EXPECT_NEAR(scene.pose(character).rotation[0], 1.0f, 1e-6f);
    // Both requests are cleared once carried out, so the character is free to move away from the
    // target in later steps.
    EXPECT_FALSE(control.has_target_position || control.has_target_rotation);
}

TEST(PhysicsCharacter, SnapsToTheFloorOnlyWithGroundSnap) {
    // Walking off a 0.2 ledge: with snap the character follows the floor down
    // at once, without it it is in the air for a moment.
    for (const float snap : {0.0f, 0.3f}) {
        SCOPED_TRACE(snap);
        PhysicsScene scene;
        scene.add(1, {-5, 0.1f, 0}, test::static_box({10, 0.2f, 10}));   // upper floor up to x = 0
        scene.add(2, {5, -0.5f, 0}, test::static_box({10, 1, 10}));     // lower floor, top at 0
        const auto character = scene.add(3, {-1, 0.2f + kHalfHeight + kPadding, 0}, test::character_body(kHuman));
        // A snap of 0.3 reaches farther than the ledge's drop of 0.2, so it can bring the
        // character down without a fall.
        set_movement(scene, character, {0, snap, 0, 50});
        scene.steps(10);
        walk(scene, character, {1.5f, 0, 0});
        bool ever_airborne = false;
        // At 1.5 m/s the character goes from x = -1 to about 0.5, beyond the edge by more than its
        // radius. Ground contact is sampled after each step because both cases end on the lower
        // floor, and only the moments in between tell them apart.
        for (int i = 0; i < 60; ++i) {
            scene.steps(1);
            ever_airborne = ever_airborne || !scene.physics.is_on_ground(scene.registry, character, 0);
        }
        EXPECT_EQ(ever_airborne, snap == 0.0f);
        EXPECT_NEAR(scene.pose(character).translation[1], kHalfHeight + kPadding, 0.02f);
    }
}

TEST(PhysicsCharacter, PushesLightBodiesButNotBeyondItsStrength) {
    struct Case {
        float box_mass;
        bool moves;
    };
    // The box's near face is at x = 1. The light box must be pushed at least 0.5 along, while the
    // heavy one stays put and stops the character near 0.68, just under the 0.71 bound.
    for (const Case c : {Case{5.0f, true}, Case{100000.0f, false}}) {
        SCOPED_TRACE(c.box_mass);
        PhysicsScene scene;
        scene.add_floor(1, 0, 0.2f);
        const auto box = scene.add(2, {1.5f, 0.5f, 0}, test::dynamic_box({1, 1, 1}, c.box_mass, 0.2f));
        const auto character = scene.add(3, {0, kHalfHeight + kPadding, 0}, test::character_body(kHuman));
        scene.steps(10);
        walk(scene, character, {2, 0, 0});
        scene.steps(90);
        if (c.moves) {
            EXPECT_GT(scene.pose(box).translation[0], 2.0f);
        } else {
            EXPECT_NEAR(scene.pose(box).translation[0], 1.5f, 0.01f);
            EXPECT_LT(scene.pose(character).translation[0], 0.71f);
        }
    }
}

TEST(PhysicsCharacter, CharactersPassThroughEachOther) {
    PhysicsScene scene;
    const auto a = scene.add(1, {0, 10, 0}, test::character_body(kHuman, 70, 0));
    const auto b = scene.add(2, {2, 10, 0}, test::character_body(kHuman, 70, 0));
    walk(scene, a, {3, 0, 0});
    // At 3 m/s for one second, a travels from 0 to about 3 and goes through b at x = 2. It must
    // arrive with no delay and leave b where it was.
    scene.steps(60);
    EXPECT_GT(scene.pose(a).translation[0], 2.9f);
    EXPECT_NEAR(scene.pose(b).translation[0], 2.0f, 1e-6f);
}


// A flat 8 x 8 grid of 1 m quads at y = 0: many inner triangle edges to cross.
std::vector<std::byte> grid_floor_artifact(StableAssetId asset, std::uint64_t hash) {
    std::vector<std::array<float, 3>> vertices;
    std::vector<std::uint32_t> indices;
    constexpr int kCells = 8;
    // The vertex loops include the end value, since 8 cells need 9 vertices a side: 81 in all,
    // from -4 to 4 on both axes.
    for (int z = 0; z <= kCells; ++z) {
        for (int x = 0; x <= kCells; ++x) vertices.push_back({float(x - kCells / 2), 0, float(z - kCells / 2)});
    }
    for (int z = 0; z < kCells; ++z) {
        for (int x = 0; x < kCells; ++x) {
            // a and b are neighbours along x, c and d the same pair one row further along z; the
            // first cell gives 0, 1, 9 and 10. The orders a, c, b and b, c, d both wind so that
            // the triangle normals point up, towards the character.
            const std::uint32_t a = z * (kCells + 1) + x, b = a + 1, c = a + kCells + 1, d = c + 1;
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
    }
    return test::mesh_artifact(asset, hash, vertices, indices);
}

TEST(PhysicsCharacter, WalksSmoothlyOverInnerEdgesOfAMesh) {
    PhysicsScene scene;
    const StableAssetId asset{9};
    // The box has no extent, so the mesh collider added next is what the character stands on.
    const auto floor = scene.add(1, {0, 0, 0}, test::static_box({0, 0, 0}));
    scene.add_mesh_collider(floor, asset);
    ASSERT_TRUE(scene.physics.set_mesh_collider_artifact(scene.registry, asset, 5, grid_floor_artifact(asset, 5),
                                                         nullptr));
    const auto character = scene.add(2, {-3, kHalfHeight + kPadding, -2.5f}, test::character_body(kHuman));
    scene.steps(10);
    // Moving along x and z together takes the path over cell borders in both directions and over
    // the diagonals inside the cells.
    walk(scene, character, {2, 0, 1});
    for (int i = 0; i < 120; ++i) {
        scene.steps(1);
        // Checked after each step because a hop at an inner edge would be over by the end of the
        // walk. The asserts stop at the first bad step and name it.
        ASSERT_TRUE(scene.physics.is_on_ground(scene.registry, character, 0)) << "step " << i;
        ASSERT_NEAR(scene.pose(character).translation[1], kHalfHeight + kPadding, 0.01f) << "step " << i;
    }
    // Two seconds at (2, 1) lead from (-3, -2.5) to (1, -0.5). Falling short would mean an inner
    // edge had slowed or turned the character although its height stayed right.
    EXPECT_NEAR(scene.pose(character).translation[0], 1.0f, 0.05f);
    EXPECT_NEAR(scene.pose(character).translation[2], -0.5f, 0.05f);
}

}  // namespace
}  // namespace tovel

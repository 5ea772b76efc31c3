// Ray casts, box sweeps, ground tests, body-state capture and restore, and
// static mesh colliders of the physics system.

#include "engine/core/mesh/physics_mesh_artifact.hpp"
#include "engine/core/tests/test_support.hpp"
#include "engine/world/physics_system.hpp"
#include "engine/world/tests/physics_test_support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace tovel {
namespace {

using test::PhysicsScene;

// The tolerance is a parameter because solver and query results are less exact than plain
// arithmetic.
void expect_vec(const Vec3& actual, const Vec3& expected, float tolerance) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "axis " << i;
}

TEST(PhysicsQueries, RayHitsTheNearestBodyAndSkipsTheIgnoredOne) {
    PhysicsScene scene;
    const auto near_box = scene.add(1, {0, 0, 0}, test::static_box({2, 2, 2}));
    const auto far_box = scene.add(2, {10, 0, 0}, test::dynamic_box({2, 2, 2}));
    for (const auto entity : {near_box, far_box}) scene.body(entity).gravity_factor = 0;

    PhysicsRaycastHit hit;
    // A direction that is not unit length is normalised.
    ASSERT_TRUE(scene.physics.raycast(scene.registry, {-5, 0.5f, 0}, {4, 0, 0}, 100, std::nullopt, hit));
    EXPECT_EQ(hit.entity_id, near_box);
    expect_vec(hit.point, {-1, 0.5f, 0}, 1e-3f);
    expect_vec(hit.normal, {-1, 0, 0}, 1e-4f);
    EXPECT_NEAR(hit.distance, 4.0f, 1e-3f);

    // The ray passes through the ignored box and meets the far one at x = 10 - 1 = 9, which is 14
    // from the start.
    ASSERT_TRUE(scene.physics.raycast(scene.registry, {-5, 0.5f, 0}, {1, 0, 0}, 100, near_box, hit));
    EXPECT_EQ(hit.entity_id, far_box);
    EXPECT_NEAR(hit.distance, 14.0f, 1e-3f);

    // Too short to reach anything.
    EXPECT_FALSE(scene.physics.raycast(scene.registry, {-5, 0.5f, 0}, {1, 0, 0}, 3.9f, std::nullopt, hit));
}

// Solid shapes: a ray that starts inside one hits it where it starts, with
// the normal of the surface nearest to that point.
TEST(PhysicsQueries, RayStartingInsideABodyHitsItAtOnce) {
    PhysicsScene scene;
    const auto box = scene.add(1, {0, 0, 0}, test::static_box({2, 2, 2}));
    const auto ball = scene.add(2, {10, 0, 0}, test::rigid_body(0, RigidBody::Collider::sphere, {2, 2, 2}));
    const auto beyond = scene.add(3, {0, 0, 5}, test::static_box({1, 1, 1}));
    struct Case {
        const char* what;
        Vec3 origin;
        Vec3 direction;
        std::optional<StableEntityId> ignore;
        StableEntityId expected;
        Vec3 normal;
        float distance;
    };
    // The normal follows the nearest surface and not the ray. In the first case the top is 0.5
    // away and the +x side 0.8, so the normal is +y although the ray runs along x. Ignoring the
    // box, the ray goes on to the face at z = 4.5, and 4.5 - 0.2 = 4.3.
    const Case cases[] = {
        {"near the top of the box", {0.2f, 0.5f, 0}, {1, 0, 0}, std::nullopt, box, {0, 1, 0}, 0},
        {"near its -z side", {0.1f, 0, -0.7f}, {0, 0, 1}, std::nullopt, box, {0, 0, -1}, 0},
        {"inside the ball", {10.4f, 0, 0}, {0, 1, 0}, std::nullopt, ball, {1, 0, 0}, 0},
        {"ignoring the box", {0, 0, 0.2f}, {0, 0, 1}, box, beyond, {0, 0, -1}, 4.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PhysicsRaycastHit hit;
        ASSERT_TRUE(scene.physics.raycast(scene.registry, c.origin, c.direction, 10, c.ignore, hit));
        EXPECT_EQ(hit.entity_id, c.expected);
        expect_vec(hit.normal, c.normal, 1e-3f);
        EXPECT_NEAR(hit.distance, c.distance, 1e-3f);
        // A hit at distance zero reports the origin itself, not the closest point on the surface.
        if (c.distance == 0) expect_vec(hit.point, c.origin, 1e-6f);
    }
}

TEST(PhysicsQueries, RefusedRaysAndSweepsLeaveTheHitAlone) {
    PhysicsScene scene;
    // With a floor below, a false result cannot simply mean that the scene was empty.
    scene.add_floor(1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    PhysicsRaycastHit hit;
    // A marker value: callers may keep an earlier hit in the same variable, so a refused query
    // must not write to it.
    hit.distance = 123.0f;
    // The refusals in turn: no length, no direction, a NaN origin, a NaN length, and below them
    // sweeps with a zero and an infinite displacement.
    EXPECT_FALSE(scene.physics.raycast(scene.registry, {0, 1, 0}, {0, -1, 0}, 0, std::nullopt, hit));
    EXPECT_FALSE(scene.physics.raycast(scene.registry, {0, 1, 0}, {0, 0, 0}, 10, std::nullopt, hit));
    EXPECT_FALSE(scene.physics.raycast(scene.registry, {nan, 1, 0}, {0, -1, 0}, 10, std::nullopt, hit));
    EXPECT_FALSE(scene.physics.raycast(scene.registry, {0, 1, 0}, {0, -1, 0}, nan, std::nullopt, hit));
    EXPECT_FALSE(
        scene.physics.sweep_box(scene.registry, {0, 1, 0}, {0.5f, 0.5f, 0.5f}, {1, 0, 0, 0}, {0, 0, 0}, {}, hit));
    EXPECT_FALSE(scene.physics.sweep_box(scene.registry, {0, 1, 0}, {0.5f, 0.5f, 0.5f}, {1, 0, 0, 0},
                                         {0, -std::numeric_limits<float>::infinity(), 0}, {}, hit));
    EXPECT_EQ(hit.distance, 123.0f);
    EXPECT_FALSE(hit.entity_id.is_set());
}

TEST(PhysicsQueries, BoxSweepReportsTheFirstHit) {
    PhysicsScene scene;
    const auto floor = scene.add_floor(1);
    const auto low = scene.add(2, {0, 1, 0}, test::static_box({1, 2, 1}));   // top at 2
    const auto high = scene.add(3, {3, 2, 0}, test::static_box({1, 4, 1}));  // top at 4, out of the way
    (void)high;
    // The sweep's displacement gives both direction and length, and the reported distance is how
    // far the box's centre travels. The lower side starts at 6 - 0.25 = 5.75, so it meets the top
    // at y = 2 after 3.75.
    PhysicsRaycastHit hit;
    // A half-metre box dropped from y = 6 onto the low box.
    ASSERT_TRUE(scene.physics.sweep_box(scene.registry, {0, 6, 0}, {0.25f, 0.25f, 0.25f}, {1, 0, 0, 0},
                                        {0, -10, 0}, std::nullopt, hit));
    EXPECT_EQ(hit.entity_id, low);
    expect_vec(hit.normal, {0, 1, 0}, 1e-3f);
    EXPECT_NEAR(hit.distance, 3.75f, 0.01f);
    // The hit point lies on the surface that was struck, not at the centre of the moving box.
    EXPECT_NEAR(hit.point[1], 2.0f, 0.01f);

    // Ignoring the low box, the floor is next.
    ASSERT_TRUE(scene.physics.sweep_box(scene.registry, {0, 6, 0}, {0.25f, 0.25f, 0.25f}, {1, 0, 0, 0},
                                        {0, -10, 0}, low, hit));
    EXPECT_EQ(hit.entity_id, floor);
    // The floor's surface is at y = 0, so the whole 5.75 below the box is free.
    EXPECT_NEAR(hit.distance, 5.75f, 0.01f);

    // Negative half extents are taken by size; a rotated box reaches lower,
    // by its corner rounded with the 0.05 convex radius.
    ASSERT_TRUE(scene.physics.sweep_box(scene.registry, {0, 6, 0}, {-0.25f, 0.25f, 0.25f},
                                        test::axis_rotation({0, 0, 1}, float(M_PI / 4)), {0, -10, 0}, std::nullopt,
                                        hit));
    // Inside the rounding lies a core of half size 0.25 - 0.05 = 0.2. Its corner reaches 0.2 *
    // sqrt(2) = 0.283 down, plus 0.05 makes 0.333, for a distance of about 3.667. A sharp corner
    // would give 3.646, which the tolerance of 0.01 tells apart.
    EXPECT_NEAR(hit.distance, 4.0f - (0.2f * std::sqrt(2.0f) + 0.05f), 0.01f);
}

TEST(PhysicsQueries, GroundTestLooksOnlyForStaticGroundJustBelow) {
    PhysicsScene scene;
    scene.add_floor(1);
    const auto bottom = scene.add(2, {0, 0.5f, 0}, test::dynamic_box({1, 1, 1}));
    const auto top = scene.add(3, {0, 1.5f, 0}, test::dynamic_box({1, 1, 1}));
    const auto hovering = scene.add(4, {5, 0.8f, 0}, test::dynamic_box({1, 1, 1}));  // 0.3 above the floor
    const auto kinematic = scene.add(5, {-5, 0.5f, 0}, test::kinematic_box({1, 1, 1}));
    // Without gravity the bodies keep the exact heights that the probe lengths below are worked
    // out from.
    for (const auto entity : {bottom, top, hovering}) scene.body(entity).gravity_factor = 0;
    // A probe of zero still works, because the ray starts 0.03 above the bottom and is 0.07 long,
    // so it reaches 0.04 below it.
    EXPECT_TRUE(scene.physics.is_on_ground(scene.registry, bottom, 0.0f));
    EXPECT_FALSE(scene.physics.is_on_ground(scene.registry, top, 0.0f));  // on a dynamic body
    // A kinematic body is not reported as grounded, however long the probe; an unknown id gets the
    // same answer instead of an error.
    EXPECT_FALSE(scene.physics.is_on_ground(scene.registry, kinematic, 5.0f));
    EXPECT_FALSE(scene.physics.is_on_ground(scene.registry, StableEntityId{99}, 5.0f));
    // Probe length: 0.07 below 0.01, else min(probe, 0.5) + 0.06, from 0.03 above the bottom.
    struct Case {
        float probe;
        bool grounded;
    };
    // The hovering box's bottom is at 0.3, so its rays start at 0.33 and need at least that
    // length. A probe of 0.2 gives 0.26 and misses, 0.3 gives 0.36 and hits, and 2.0 is cut to 0.5
    // + 0.06 = 0.56, still enough.
    const Case cases[] = {{0.0f, false}, {0.2f, false}, {0.3f, true}, {2.0f, true}, {std::nanf(""), false}};
    for (const Case& c : cases) {
        EXPECT_EQ(scene.physics.is_on_ground(scene.registry, hovering, c.probe), c.grounded) << "probe " << c.probe;
    }
    // Sunk into the floor so deep that the rays start inside it: still on ground.
    const auto sunk = scene.add(6, {10, 0.3f, 0}, test::dynamic_box({1, 1, 1}));
    scene.body(sunk).gravity_factor = 0;
    // The bottom is at -0.2 and the rays start at -0.17, below the floor's surface. This relies on
    // a ray that starts inside a solid shape hitting it at once.
    EXPECT_TRUE(scene.physics.is_on_ground(scene.registry, sunk, 0.0f));
}

TEST(PhysicsQueries, VelocityReadsOfBodiesAndCharacters) {
    PhysicsScene scene;
    const auto fixed = scene.add(1, {0, 0, 0}, test::static_box({1, 1, 1}));
    const auto character = scene.add(2, {5, 5, 0}, test::character_body({0.5f, 1.8f, 0.5f}, 70, 0));
    auto& control = scene.control(character);
    control.linear_velocity = {1, 0, 0};
    // Only x is driven by the control. The other axes stay with the simulation, which leaves them
    // at zero here.
    control.controlled_axes = {true, false, false};
    scene.steps(1);
    // A static body reports zero velocity, not an empty value. Empty is kept for ids without a
    // body, as the last two checks show.
    EXPECT_EQ(*scene.physics.linear_velocity(scene.registry, fixed), (Vec3{0, 0, 0}));
    EXPECT_EQ(*scene.physics.angular_velocity(scene.registry, character), (Vec3{0, 0, 0}));
    expect_vec(*scene.physics.linear_velocity(scene.registry, character), {1, 0, 0}, 1e-6f);
    EXPECT_FALSE(scene.physics.linear_velocity(scene.registry, StableEntityId{77}));
    EXPECT_FALSE(scene.physics.angular_velocity(scene.registry, StableEntityId{77}));
}

TEST(PhysicsQueries, CapturedStatesRestoreTheSamePosesAndSleep) {
    PhysicsScene scene;
    // Made in descending id order: the capture is still ascending.
    scene.add_floor(50);
    const auto resting = scene.add(40, {0, 0.5f, 0}, test::dynamic_box({1, 1, 1}));
    const auto falling = scene.add(30, {4, 3, 0}, test::dynamic_box({1, 1, 1}));
    const auto spinning = scene.add(20, {-4, 8, 0}, test::dynamic_box({1, 2, 0.5f}));
    scene.steps(300);  // long enough for everything to fall asleep
    // Static bodies are captured too, hence four states. Ascending ids put them in the order
    // spinning (20), falling (30), resting (40), floor (50), which the indices below depend on.
    auto captured = scene.physics.capture_body_states(scene.registry);
    ASSERT_EQ(captured.size(), 4u);
    for (std::size_t i = 1; i < captured.size(); ++i) {
        // A strict comparison, so it also rules out the same entity appearing twice.
        EXPECT_LT(captured[i - 1].entity_id.value, captured[i].entity_id.value);
    }
    EXPECT_EQ(captured.back().entity_id, StableEntityId{50});
    EXPECT_FALSE(captured.back().active);  // the static floor
    for (std::size_t i = 0; i + 1 < captured.size(); ++i) EXPECT_FALSE(captured[i].active) << i;

    // Disturb everything, then restore.
    for (const auto entity : {resting, falling, spinning}) {
        // Each body gets a new position and a push, so position, velocity and sleep state all
        // differ from the capture before the restore.
        auto& control = scene.control(entity);
        control.target_position = {0, 20, 0};
        control.has_target_position = true;
        control.linear_impulse = {3, 3, 3};
        control.has_linear_impulse = true;
    }
    scene.steps(10);
    // The controls must go before the restore. Left in place, their targets could move the bodies
    // again in the steps that follow.
    for (const auto entity : {resting, falling, spinning}) {
        scene.registry.registry.remove<RuntimePhysicsControl>(*scene.registry.entt_entity(entity));
    }
    // Restoring has to put sleeping bodies back to sleep, although moving a body would normally
    // call for waking it.
    scene.physics.restore_body_states(scene.registry, captured);
    const auto restored = scene.physics.capture_body_states(scene.registry);
    ASSERT_EQ(restored.size(), captured.size());
    for (std::size_t i = 0; i < captured.size(); ++i) {
        SCOPED_TRACE(i);
        expect_vec(restored[i].transform.translation, captured[i].transform.translation, 1e-5f);
        // Components are compared directly, so a quaternion with all signs flipped would fail even
        // though it is the same rotation.
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(restored[i].transform.rotation[k], captured[i].transform.rotation[k], 1e-5f);
        }
        EXPECT_EQ(restored[i].active, captured[i].active);
    }
    // The dynamic poses went back into the registry, and sleeping bodies stay put.
    expect_vec(scene.pose(falling).translation, captured[1].transform.translation, 1e-5f);
    // A body restored awake, or with leftover velocity from the impulse, would drift or report
    // itself active during these steps.
    scene.steps(30);
    const auto later = scene.physics.capture_body_states(scene.registry);
    for (std::size_t i = 0; i < captured.size(); ++i) {
        expect_vec(later[i].transform.translation, captured[i].transform.translation, 1e-5f);
        EXPECT_FALSE(later[i].active);
    }
}

TEST(PhysicsQueries, RestoringAnInactiveStateKeepsItsVelocitiesAsleep) {
    PhysicsScene scene;
    const auto box = scene.add(1, {0, 5, 0}, test::dynamic_box({1, 1, 1}));
    // Creates the body without advancing time, so the restore has something to write to and the
    // values read back are exactly those stored.
    scene.physics.prepare(scene.registry);
    PhysicsBodyState state;
    state.entity_id = box;
    state.transform.translation = {1, 2, 3};
    state.linear_velocity = {0, 4, 0};
    state.angular_velocity = {0, 0, 1};
    // Asleep but with velocities: setting them must not wake the body, and putting it to sleep
    // must not clear them.
    state.active = false;
    PhysicsBodyState unknown = state;
    unknown.entity_id = StableEntityId{99};
    // The unknown entity comes first, so the test fails if it ends the restore before the real
    // state is reached. The single captured state below shows that no body is made for it.
    scene.physics.restore_body_states(scene.registry, {unknown, state});
    const auto captured = scene.physics.capture_body_states(scene.registry);
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_FALSE(captured[0].active);
    expect_vec(captured[0].linear_velocity, {0, 4, 0}, 1e-6f);
    expect_vec(captured[0].angular_velocity, {0, 0, 1}, 1e-6f);
    // The pose reaches the registry even though the body is inactive.
    expect_vec(scene.pose(box).translation, {1, 2, 3}, 1e-6f);
}

// ---- mesh colliders ---------------------------------------------------------

constexpr std::uint64_t kHash = 0x1234;
const StableAssetId kMeshAsset{555};

// Indices come in threes, one triangle each, and their order decides which side is the front.
std::vector<std::byte> artifact_of(const std::vector<std::array<float, 3>>& vertices,
                                   const std::vector<std::uint32_t>& indices, std::uint64_t hash = kHash) {
    return test::mesh_artifact(kMeshAsset, hash, vertices, indices);
}

// A 10 x 10 square at y = 0 facing up.
std::vector<std::byte> square_artifact(float y = 0.0f, std::uint64_t hash = kHash) {
    // The order 0, 2, 1 matters: (v2 - v0) x (v1 - v0) = (10, 0, 10) x (10, 0, 0) = (0, 100, 0),
    // which points up. Swapping two indices would turn the front down, and sweeps from above would
    // pass through.
    return artifact_of({{-5, y, -5}, {5, y, -5}, {5, y, 5}, {-5, y, 5}}, {0, 2, 1, 0, 3, 2}, hash);
}

StableEntityId add_mesh_floor(PhysicsScene& scene, std::uint64_t entity, Vec3 scale = {1, 1, 1},
                              std::uint32_t body_type = 0) {
    // The box kind and zero size are not what the body collides with: its shape comes from the
    // mesh artifact. Until one is set the entity has no body, so callers set the artifact after
    // this.
    const auto id = scene.add(entity, {0, 0, 0}, test::rigid_body(body_type, RigidBody::Collider::box, {0, 0, 0}),
                              {1, 0, 0, 0}, scale);
    scene.add_mesh_collider(id, kMeshAsset);
    return id;
}

TEST(PhysicsMeshColliders, BodiesAppearWhenTheirArtifactArrives) {
    PhysicsScene scene;
    const auto floor = add_mesh_floor(scene, 1, {2, 1, 2});
    // Body type 1 makes this one dynamic while it shares the asset, so the artifact's arrival has
    // to tell the two users apart.
    const auto dynamic_user = add_mesh_floor(scene, 2, {1, 1, 1}, 1);
    // At x = 8 the box is beyond the unscaled square, which ends at 5, and lands on the mesh only
    // if the scale is applied.
    const auto box = scene.add(3, {8, 2, 0}, test::dynamic_box({1, 1, 1}));
    scene.physics.prepare(scene.registry);
    EXPECT_FALSE(scene.physics.has_body(floor));

    std::string error;
    // Setting the artifact builds the waiting bodies itself; no prepare or step is needed before
    // has_body changes.
    ASSERT_TRUE(scene.physics.set_mesh_collider_artifact(scene.registry, kMeshAsset, kHash, square_artifact(), &error))
        << error;
    EXPECT_TRUE(scene.physics.has_body(floor));
    EXPECT_FALSE(scene.physics.has_body(dynamic_user));  // dynamic mesh colliders never get a body
    EXPECT_TRUE(scene.physics.has_mesh_collider_artifact(kMeshAsset, kHash));
    // Hash zero in the question means any stored version of the asset.
    EXPECT_TRUE(scene.physics.has_mesh_collider_artifact(kMeshAsset, 0));
    EXPECT_FALSE(scene.physics.has_mesh_collider_artifact(kMeshAsset, kHash + 1));

    // Scaled by 2: x = -8 is on the mesh.
    PhysicsRaycastHit hit;
    ASSERT_TRUE(scene.physics.raycast(scene.registry, {-8, 5, 0}, {0, -1, 0}, 10, std::nullopt, hit));
    EXPECT_EQ(hit.entity_id, floor);
    expect_vec(hit.normal, {0, 1, 0}, 1e-5f);
    scene.steps(120);
    // A box one unit high rests with its centre at 0.5. By then it is at x = 8, out of the way of
    // the sweep at x = 0 below.
    EXPECT_NEAR(scene.pose(box).translation[1], 0.5f, 0.03f);
    EXPECT_TRUE(scene.physics.is_on_ground(scene.registry, box, 0.0f));

    // A sweep from below meets only the back of the triangles and passes.
    EXPECT_FALSE(scene.physics.sweep_box(scene.registry, {0, -2, 0}, {0.2f, 0.2f, 0.2f}, {1, 0, 0, 0}, {0, 4, 0},
                                         std::nullopt, hit));
}

// A mirroring scale turns the triangles inside out; their upper side still
// faces up, so sweeps still meet it from above and pass it from below.
TEST(PhysicsMeshColliders, SweepsMeetTheFrontOfMirroredMeshes) {
    // One negative factor reverses the winding and two cancel out, so {-1, 1, -1} must behave like
    // the unmirrored mesh. The last scale also turns the surface over.
    const Vec3 scales[] = {{1, 1, 1}, {-1, 1, 1}, {1, 1, -1}, {-1, 1, -1}, {2, -1, 1}};
    for (const Vec3& scale : scales) {
        SCOPED_TRACE(testing::Message() << scale[0] << " " << scale[1] << " " << scale[2]);
        PhysicsScene scene;
        const auto floor = add_mesh_floor(scene, 1, scale);
        ASSERT_TRUE(
            scene.physics.set_mesh_collider_artifact(scene.registry, kMeshAsset, kHash, square_artifact(), nullptr));
        // Flipped upside down by a negative y scale, the front faces down.
        const float front = scale[1] > 0 ? 1.0f : -1.0f;
        PhysicsRaycastHit hit;
        // The sweep starts 2 away on the front side, and the box's half size of 0.2 leaves 1.8 to
        // travel. The length of 4 would carry it well past the surface if the front were missed.
        ASSERT_TRUE(scene.physics.sweep_box(scene.registry, {0, 2 * front, 0}, {0.2f, 0.2f, 0.2f}, {1, 0, 0, 0},
                                            {0, -4 * front, 0}, std::nullopt, hit));
        EXPECT_EQ(hit.entity_id, floor);
        expect_vec(hit.normal, {0, front, 0}, 1e-3f);
        EXPECT_NEAR(hit.distance, 1.8f, 0.01f);
        // The same path from behind, long enough to cross the surface, so a false result means
        // that the back was ignored and not that the sweep fell short.
        EXPECT_FALSE(scene.physics.sweep_box(scene.registry, {0, -2 * front, 0}, {0.2f, 0.2f, 0.2f}, {1, 0, 0, 0},
                                             {0, 4 * front, 0}, std::nullopt, hit));
    }
}

// A ray meets a mesh triangle from either side and reports the face's own
// normal, bent by the collider's scale as the face is.
TEST(PhysicsMeshColliders, RaysReportTheFaceNormalOfTheScaledMesh) {
    // Rising towards +x at 45 degrees: a face normal of (-1, 1, 0) / sqrt 2.
    const auto ramp = artifact_of({{0, 0, -5}, {0, 0, 5}, {1, 1, 5}, {1, 1, -5}}, {0, 1, 2, 0, 2, 3});
    // Normals scale by the inverse: stretching x by 2 turns (-1, 1, 0) into (-0.5, 1, 0), which is
    // (-1, 2, 0) / sqrt(5) at unit length. Scaling the normal like a point would tilt it the wrong
    // way.
    const float r5 = 1 / std::sqrt(5.0f);
    struct Case {
        const char* what;
        std::vector<std::byte> artifact;
        Vec3 scale;
        Vec3 origin;
        Vec3 direction;
        Vec3 normal;
        float distance;
    };
    // From below, the normal still points up, along the ray, since it is not turned to face the
    // origin. For the ramp, world x = 1 is x = 0.5 in the mesh, where the height is 0.5, so the
    // distance is 5 - 0.5 = 4.5.
    const Case cases[] = {
        {"square from above", square_artifact(), {1, 1, 1}, {1, 3, 1}, {0, -1, 0}, {0, 1, 0}, 3},
        {"square from below", square_artifact(), {1, 1, 1}, {1, -3, 1}, {0, 1, 0}, {0, 1, 0}, 3},
        {"square turned over", square_artifact(), {1, -1, 1}, {1, 3, 1}, {0, -1, 0}, {0, -1, 0}, 3},
        {"ramp stretched along x", ramp, {2, 1, 1}, {1, 5, 0}, {0, -1, 0}, {-r5, 2 * r5, 0}, 4.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PhysicsScene scene;
        const auto mesh = add_mesh_floor(scene, 1, c.scale);
        ASSERT_TRUE(scene.physics.set_mesh_collider_artifact(scene.registry, kMeshAsset, kHash, c.artifact, nullptr));
        PhysicsRaycastHit hit;
        ASSERT_TRUE(scene.physics.raycast(scene.registry, c.origin, c.direction, 10, std::nullopt, hit));
        EXPECT_EQ(hit.entity_id, mesh);
        expect_vec(hit.normal, c.normal, 1e-4f);
        EXPECT_NEAR(hit.distance, c.distance, 1e-3f);
    }
}

TEST(PhysicsMeshColliders, SameHashIsDecodedOnceAndHashZeroEveryTime) {
    PhysicsScene scene;
    const auto floor = add_mesh_floor(scene, 1);
    ASSERT_TRUE(scene.physics.set_mesh_collider_artifact(scene.registry, kMeshAsset, kHash, square_artifact(), nullptr));
    // Not decoded again: these bytes would be refused. The body is rebuilt all the same.
    scene.registry.try_get<RuntimeTransform>(floor)->scale = {0.1f, 1, 0.1f};
    const std::vector<std::byte> junk{std::byte{1}, std::byte{2}};
    // Success on bytes that cannot be decoded proves that the stored shape for this hash was used.
    ASSERT_TRUE(scene.physics.set_mesh_collider_artifact(scene.registry, kMeshAsset, kHash, junk, nullptr));
    PhysicsRaycastHit hit;
    // At scale 0.1 the square ends at 0.5, so a ray at x = 3 misses only if the body was rebuilt
    // with the new scale.
    EXPECT_FALSE(scene.physics.raycast(scene.registry, {3, 5, 0}, {0, -1, 0}, 10, std::nullopt, hit));
    std::string error;
    // Zero is not a key that can match a stored shape here, so the junk is decoded and refused.
    EXPECT_FALSE(scene.physics.set_mesh_collider_artifact(scene.registry, kMeshAsset, 0, junk, &error));
    EXPECT_EQ(error, "cooked binary read exceeded buffer");
    // With hash 0 good bytes are decoded and recorded under 0.
    ASSERT_TRUE(scene.physics.set_mesh_collider_artifact(scene.registry, kMeshAsset, 0, square_artifact(2.0f), nullptr));
    EXPECT_TRUE(scene.physics.has_mesh_collider_artifact(kMeshAsset, 0));
    // An asset keeps one version: the new shape replaced the one stored under kHash. The artifact
    // itself carries kHash, so it is the hash passed in that gets recorded.
    EXPECT_FALSE(scene.physics.has_mesh_collider_artifact(kMeshAsset, kHash));
}

TEST(PhysicsMeshColliders, BadArtifactsAreRefusedAndChangeNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The encoder refuses another encoding, so the field is patched in
    // place: it follows magic, version, id and hash.
    auto wrong_encoding = square_artifact();
    test::put_u32(wrong_encoding, 24, 1);
    struct Case {
        const char* what;
        std::vector<std::byte> bytes;
        std::uint64_t hash;
        std::string error_prefix;
    };
    // The cases run from the header inwards: metadata, length, and a hash that differs from the
    // one passed in, then triangles the shape builder refuses. In the last one, the first triangle
    // has its corners on one line and the second repeats an index.
    const Case cases[] = {
        {"wrong encoding", wrong_encoding, kHash, "physics mesh artifact metadata is invalid"},
        {"truncated", test::prefix_of(square_artifact(), 40), kHash, "cooked binary read exceeded buffer"},
        {"other source", square_artifact(0.0f, kHash + 1), kHash, "physics mesh artifact source content hash does not match"},
        {"not finite", artifact_of({{0, 0, 0}, {1, nan, 0}, {0, 0, 1}}, {0, 1, 2}), kHash,
         "Bullet failed to build static mesh: "},
        {"infinite", artifact_of({{0, 0, 0}, {1, 0, 0}, {0, 0, std::numeric_limits<float>::infinity()}}, {0, 1, 2}),
         kHash, "Bullet failed to build static mesh: "},
        {"all degenerate", artifact_of({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {0, 1, 2, 0, 0, 1}), kHash,
         "Bullet failed to build static mesh: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PhysicsScene scene;
        const auto floor = add_mesh_floor(scene, 1);
        // A good shape goes in first under 77. The bad ones use another hash, so they are really
        // decoded and not answered from the stored shape.
        ASSERT_TRUE(
            scene.physics.set_mesh_collider_artifact(scene.registry, kMeshAsset, 77, square_artifact(0, 77), nullptr));
        std::string error;
        EXPECT_FALSE(scene.physics.set_mesh_collider_artifact(scene.registry, kMeshAsset, c.hash, c.bytes, &error));
        // rfind with position 0 tests for a prefix, because the text after the builder's message
        // is not fixed here.
        EXPECT_EQ(error.rfind(c.error_prefix, 0), 0u) << error;
        // Again without an error string: the refusal must cope with a null pointer, and the first
        // failure must not have been stored as a success.
        EXPECT_FALSE(scene.physics.set_mesh_collider_artifact(scene.registry, kMeshAsset, c.hash, c.bytes, nullptr));
        EXPECT_TRUE(scene.physics.has_mesh_collider_artifact(kMeshAsset, 77));
        // The body built from the earlier shape is still there, so a refusal happens before
        // anything is taken down.
        EXPECT_TRUE(scene.physics.has_body(floor));
    }
}

TEST(PhysicsMeshColliders, DamagedArtifactsNeverCrash) {
    PhysicsScene scene;
    add_mesh_floor(scene, 1);
    // Gives the damaged mesh something to collide with when a step is run.
    scene.add(2, {0, 1, 0}, test::dynamic_box({1, 1, 1}));
    test::sweep_truncations_and_flips(
        square_artifact(),
        [&](std::span<const std::byte> bytes) {
            std::string error;
            // Hash zero forces a decode for each input. With a fixed hash, one accepted input
            // would be stored and later ones would pass without being read.
            if (!scene.physics.set_mesh_collider_artifact(scene.registry, kMeshAsset, 0, bytes, &error)) {
                // Turns a refusal into an exception, so the callback ends without stepping the
                // world.
                throw std::runtime_error(error);
            }
            // Some damaged bytes may still decode, for instance to moved vertices. Stepping makes
            // the collision code use that shape, so a crash there shows up as well.
            scene.steps(1);
        },
        {});
}

TEST(PhysicsMeshColliders, DroppedShapesLeaveExistingBodiesColliding) {
    PhysicsScene scene;
    const auto floor = add_mesh_floor(scene, 1);
    ASSERT_TRUE(scene.physics.set_mesh_collider_artifact(scene.registry, kMeshAsset, kHash, square_artifact(), nullptr));
    // The predicate says what to keep: shapes for which it returns true stay.
    scene.physics.retain_mesh_collider_artifacts_if([](StableAssetId, std::uint64_t hash) { return hash == kHash; });
    EXPECT_TRUE(scene.physics.has_mesh_collider_artifact(kMeshAsset, kHash));
    scene.physics.retain_mesh_collider_artifacts_if([](StableAssetId, std::uint64_t) { return false; });
    // Asked with hash zero, so this checks that no version of the asset is left.
    EXPECT_FALSE(scene.physics.has_mesh_collider_artifact(kMeshAsset, 0));
    // Dropping the stored shape must not free it while a body still uses it. The box landing on
    // the floor below shows that the body's shape is still usable.
    EXPECT_TRUE(scene.physics.has_body(floor));
    const auto box = scene.add(2, {0, 2, 0}, test::dynamic_box({1, 1, 1}));
    scene.steps(90);
    EXPECT_NEAR(scene.pose(box).translation[1], 0.5f, 0.03f);
    // Rebuilt now, it has no shape to take and waits for one.
    scene.physics.rebuild_bodies_for(scene.registry, {floor});
    // Existing bodies outlive the drop, but a rebuild looks the shape up again and finds none, so
    // the entity is back in the state before its artifact arrived.
    EXPECT_FALSE(scene.physics.has_body(floor));
    // Clearing must also work when nothing is stored any more.
    scene.physics.clear_mesh_collider_artifacts();
}

}  // namespace
}  // namespace tovel

/*
 * Tests the functions that choose a collider's size and primitive from plain data, without a
 * physics world. The size comes from the first usable source: the body's authored dimensions, the
 * bounds table entry of its mesh, the mesh's proxy dimensions, the render shape, and last a
 * default. That size then becomes half extents, a radius or a half height, depending on the
 * primitive. The bounds entry also holds a centre that shifts the shape. Two small guards, for the
 * convex radius and the mesh scale, are tested on their own.
 */
#include "engine/world/physics_collider.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tovel {
namespace {

// All-zero dimensions mean that nothing was authored, so the default argument sends the lookup on
// to the other sources.
RigidBody body_with(RigidBody::Collider collider, Vec3 dimensions = {0, 0, 0}) {
    RigidBody body;
    body.collider = collider;
    body.collider_dimensions = dimensions;
    return body;
}

void expect_vec(const Vec3& actual, const Vec3& expected) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-6f) << "axis " << i;
}

TEST(PhysicsCollider, DimensionsComeFromTheFirstSourceThatHasThem) {
    const StableAssetId mesh_id{42};
    RenderShape shape;
    shape.dimensions = {2, 3, 4};
    MeshAsset mesh;
    mesh.asset_id = mesh_id;
    mesh.proxy_dimensions = {5, 6, 7};
    // An entry holds a centre and a full size, not two corners, so {8, 9, 10} is itself the
    // expected size.
    PhysicsMeshBoundsTable bounds{{mesh_id, {{0, 0, 0}, {8, 9, 10}}}};
    // One axis of 0.0005 is too thin and disqualifies the whole entry: the result is the proxy's
    // {5, 6, 7}, not a mix of both.
    PhysicsMeshBoundsTable flat_bounds{{mesh_id, {{0, 0, 0}, {8, 0.0005f, 10}}}};
    const PhysicsMeshBoundsTable none;
    RuntimeTransform unit;
    RuntimeTransform scaled;
    // Covers growth, mirroring and collapse in one go: {2, 3, 4} becomes 2 * 2 = 4, 3 * |-1| = 3
    // and 4 * 0 = 0, which is replaced by the default 0.42.
    scaled.scale = {2, -1, 0};

    struct Case {
        const char* what;
        RigidBody body;
        const RenderShape* shape;
        const MeshAsset* mesh;
        const PhysicsMeshBoundsTable* table;
        const RuntimeTransform* transform;
        Vec3 expected;
    };
    // One positive axis is enough to count as authored; the two zero axes then take the default
    // instead of the mesh's sizes. Without a mesh there is no id to look up, so the "render shape"
    // case ignores the filled table.
    const Case cases[] = {
        {"authored", body_with(RigidBody::Collider::box, {1, 0, 0}), &shape, &mesh, &bounds, &unit, {1, 0.42f, 0.42f}},
        {"mesh bounds", body_with(RigidBody::Collider::box), &shape, &mesh, &bounds, &unit, {8, 9, 10}},
        {"flat bounds fall back to proxy", body_with(RigidBody::Collider::box), &shape, &mesh, &flat_bounds, &unit,
         {5, 6, 7}},
        {"proxy", body_with(RigidBody::Collider::box), &shape, &mesh, &none, &unit, {5, 6, 7}},
        {"render shape", body_with(RigidBody::Collider::box), &shape, nullptr, &bounds, &unit, {2, 3, 4}},
        {"nothing", body_with(RigidBody::Collider::box), nullptr, nullptr, &none, &unit, {0.42f, 0.42f, 0.42f}},
        {"scaled, mirrored, flattened", body_with(RigidBody::Collider::box), &shape, nullptr, &none, &scaled,
         {4, 3, 0.42f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expect_vec(collider_dimensions(*c.transform, c.shape, c.mesh, c.body, *c.table), c.expected);
    }
}

// NaN compares false with everything, so a plain minimum check could let it through into the size.
TEST(PhysicsCollider, NonFiniteScaleFallsBackToTheDefaultSize) {
    RuntimeTransform transform;
    transform.scale = {std::numeric_limits<float>::quiet_NaN(), 1, 1};
    const Vec3 size = collider_dimensions(transform, nullptr, nullptr, body_with(RigidBody::Collider::box), {});
    EXPECT_FLOAT_EQ(size[0], 0.42f);
}

TEST(PhysicsCollider, AutomaticKindFollowsTheRenderShape) {
    RenderShape shape;
    shape.dimensions = {1, 2, 1};
    MeshAsset mesh;
    struct Case {
        RenderShape::Kind kind;
        bool with_mesh;
        PrimitiveKind expected;
    };
    // A cone has no primitive of its own and becomes a cylinder. A mesh outranks the render
    // shape's kind, hence the box for a sphere with a mesh.
    const Case cases[] = {
        {RenderShape::Kind::cube, false, PrimitiveKind::box},
        {RenderShape::Kind::sphere, false, PrimitiveKind::sphere},
        {RenderShape::Kind::cylinder, false, PrimitiveKind::cylinder},
        {RenderShape::Kind::cone, false, PrimitiveKind::cylinder},
        {RenderShape::Kind::sphere, true, PrimitiveKind::box},
    };
    for (const Case& c : cases) {
        shape.kind = c.kind;
        const auto spec = primitive_shape_spec({}, &shape, c.with_mesh ? &mesh : nullptr,
                                               body_with(RigidBody::Collider::automatic), {});
        EXPECT_EQ(spec.kind, c.expected) << static_cast<int>(c.kind) << (c.with_mesh ? " with mesh" : "");
    }
    // A collider value outside the known kinds must still give a usable shape.
    const auto unknown =
        primitive_shape_spec({}, &shape, nullptr, body_with(static_cast<RigidBody::Collider>(9), {1, 1, 1}), {});
    EXPECT_EQ(unknown.kind, PrimitiveKind::box);
}

TEST(PhysicsCollider, PrimitiveSizesFollowTheColliderSize) {
    const Vec3 size{1.0f, 3.0f, 2.0f};
    const auto box = primitive_shape_spec({}, nullptr, nullptr, body_with(RigidBody::Collider::box, size), {});
    expect_vec(box.half_extents, {0.5f, 1.5f, 1.0f});
    // The sphere takes half the longest axis, 3 / 2 = 1.5.
    const auto sphere = primitive_shape_spec({}, nullptr, nullptr, body_with(RigidBody::Collider::sphere, size), {});
    EXPECT_FLOAT_EQ(sphere.radius, 1.5f);
    const auto cylinder =
        primitive_shape_spec({}, nullptr, nullptr, body_with(RigidBody::Collider::cylinder, size), {});
    // The radius is half the larger of x and z, 2 / 2 = 1; y gives the half height.
    EXPECT_FLOAT_EQ(cylinder.radius, 1.0f);
    EXPECT_FLOAT_EQ(cylinder.half_height, 1.5f);
    const auto capsule = primitive_shape_spec({}, nullptr, nullptr, body_with(RigidBody::Collider::capsule, size), {});
    // The round caps count towards the total height, so the straight part is 1.5 - 1.0 = 0.5 on
    // either side of the middle.
    EXPECT_FLOAT_EQ(capsule.radius, 1.0f);
    EXPECT_FLOAT_EQ(capsule.half_height, 0.5f);
    // A capsule wider than tall keeps a sliver of cylinder.
    const auto squat =
        primitive_shape_spec({}, nullptr, nullptr, body_with(RigidBody::Collider::capsule, {4, 1, 4}), {});
    EXPECT_FLOAT_EQ(squat.half_height, 0.01f);
}

TEST(PhysicsCollider, MeshBoundsCentreOffsetsTheShape) {
    const StableAssetId mesh_id{7};
    MeshAsset mesh;
    mesh.asset_id = mesh_id;
    RuntimeTransform transform;
    transform.scale = {2, 2, 2};
    // The infinite y tests that a centre that is not finite is dropped for that axis alone.
    PhysicsMeshBoundsTable bounds{{mesh_id, {{0.5f, std::numeric_limits<float>::infinity(), -1}, {1, 1, 1}}}};
    const auto offset =
        primitive_shape_spec(transform, nullptr, &mesh, body_with(RigidBody::Collider::box), bounds);
    // The centre is scaled with the body: 0.5 * 2 = 1 and -1 * 2 = -2.
    expect_vec(offset.offset, {1, 0, -2});
    // Authored collider dimensions turn the offset off.
    const auto authored =
        primitive_shape_spec(transform, nullptr, &mesh, body_with(RigidBody::Collider::box, {1, 1, 1}), bounds);
    expect_vec(authored.offset, {0, 0, 0});
}

TEST(PhysicsCollider, ConvexRadiusNeverExceedsTheShape) {
    EXPECT_FLOAT_EQ(convex_radius_for(1.0f), 0.05f);
    // A shape thinner than the usual 0.05 rounding gets a radius cut down to its own size.
    EXPECT_FLOAT_EQ(convex_radius_for(0.01f), 0.01f);
}

// A zero scale would flatten the mesh, so tiny values are pushed out to 1e-6. The sign has to
// survive, since it decides whether the mesh is mirrored; plain zero counts as positive.
TEST(PhysicsCollider, MeshScaleKeepsItsSignAwayFromZero) {
    const Vec3 scale = mesh_collider_scale({0.0f, -1e-9f, 3.0f});
    EXPECT_FLOAT_EQ(scale[0], 1e-6f);
    EXPECT_FLOAT_EQ(scale[1], -1e-6f);
    EXPECT_FLOAT_EQ(scale[2], 3.0f);
}

}  // namespace
}  // namespace tovel

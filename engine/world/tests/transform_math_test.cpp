/*
 * Checks the quaternion and pose arithmetic against results worked out by hand. Quaternions are
 * stored w, x, y, z, and a zero quaternion counts as no rotation. Composing takes the parent first
 * and applies its scale, then its rotation, then its translation to the child;
 * local_runtime_transform_from_world goes the opposite way, so some tests send a pose through both
 * and expect it back.
 */
#include "engine/world/transform_math.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tovel {
namespace {

constexpr float kPi = 3.14159265358979f;

// The axis must have length 1, or the result is not a unit quaternion; callers with a slanted axis
// normalise it first. A quarter turn about Z gives about (0.7071, 0, 0, 0.7071).
Quat about_axis(Vec3 axis, float radians) {
    const float s = std::sin(radians * 0.5f);
    return {std::cos(radians * 0.5f), axis[0] * s, axis[1] * s, axis[2] * s};
}

void expect_vec_near(const Vec3& actual, const Vec3& expected, float tolerance = 1e-5f) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
    }
}

// q and -q are the same rotation.
void expect_same_rotation(const Quat& actual, const Quat& expected, float tolerance = 1e-5f) {
    // For unit quaternions the dot product is 1 or -1 when the rotations match, and the absolute
    // value accepts both. It also catches a missing normalisation: the right direction with length
    // 2 gives 2.
    const float dot = actual[0] * expected[0] + actual[1] * expected[1] + actual[2] * expected[2] +
                      actual[3] * expected[3];
    EXPECT_NEAR(std::fabs(dot), 1.0f, tolerance) << actual[0] << "," << actual[1] << "," << actual[2] << ","
                                                 << actual[3];
}

RuntimeTransform pose(Vec3 t, Quat r, Vec3 s) { return RuntimeTransform{t, r, s}; }

TEST(TransformMath, ZeroRotationIsTheIdentityEverywhere) {
    const Quat zero{0, 0, 0, 0};
    const Quat tiny{1e-7f, 0, 0, 0};
    EXPECT_EQ(normalize_quat(zero), (Quat{1, 0, 0, 0}));
    EXPECT_EQ(normalize_quat(tiny), (Quat{1, 0, 0, 0}));
    expect_vec_near(rotate_quat({1, 2, 3}, zero), {1, 2, 3});
    EXPECT_EQ(quat_to_array(zero), (Quat{1, 0, 0, 0}));
    // At t = 0 the result is the start, here the zero quaternion read as the identity.
    expect_same_rotation(quat_slerp(zero, about_axis({0, 1, 0}, kPi / 2), 0.0f), {1, 0, 0, 0});

    const RuntimeTransform parent = pose({1, 0, 0}, zero, {2, 2, 2});
    const RuntimeTransform child = pose({1, 1, 1}, zero, {1, 1, 1});
    const RuntimeTransform composed = compose_runtime_transform(parent, child);
    // 1 + 2 * 1 = 3 on X, and 2 * 1 = 2 on Y and Z. Going back, (3 - 1) / 2 and 2 / 2 give 1
    // again.
    expect_vec_near(composed.translation, {3, 2, 2});
    EXPECT_EQ(composed.rotation, (Quat{1, 0, 0, 0}));
    const RuntimeTransform local = local_runtime_transform_from_world(parent, composed);
    expect_vec_near(local.translation, {1, 1, 1});
    EXPECT_EQ(local.rotation, (Quat{1, 0, 0, 0}));
}

TEST(TransformMath, IdentityParentNormalisesTheChildRotation) {
    // The rotation has length 2, so an identity parent may not simply hand back the child
    // unchanged.
    const RuntimeTransform child = pose({4, 5, 6}, {2, 0, 0, 0}, {1, 2, 3});
    const RuntimeTransform out = compose_runtime_transform(RuntimeTransform{}, child);
    EXPECT_EQ(out.translation, child.translation);
    EXPECT_EQ(out.rotation, (Quat{1, 0, 0, 0}));
    EXPECT_EQ(out.scale, child.scale);
}

// Scaled and rotated parents: the parent's scale acts along its own axes
// before its rotation.
TEST(TransformMath, ComposedPositionsUnderScaledAndRotatedParents) {
    struct Case {
        const char* name;
        RuntimeTransform parent;
        Vec3 child;
        Vec3 expected;
    };
    // In the first row (1, 0, 0) is stretched to (2, 0, 0) and then turned to (0, 2, 0); turning
    // first would put it on Y, where the scale is 1, and give (0, 1, 0). The last row sends (0, 1,
    // 0) to (0, 5, 0) and then to (0, 0, 5).
    const Case cases[] = {
        {"scale_x_then_quarter_turn_z", pose({0, 0, 0}, about_axis({0, 0, 1}, kPi / 2), {2, 1, 1}), {1, 0, 0},
         {0, 2, 0}},
        {"translated", pose({1, 2, 3}, {1, 0, 0, 0}, {1, 1, 1}), {1, 1, 1}, {2, 3, 4}},
        {"half_turn_y_with_scale", pose({0, 1, 0}, about_axis({0, 1, 0}, kPi), {3, 3, 3}), {1, 0, 1}, {-3, 1, -3}},
        {"unscaled_child_axis_unchanged_by_other_axes", pose({0, 0, 0}, about_axis({1, 0, 0}, kPi / 2), {1, 5, 1}),
         {0, 1, 0}, {0, 0, 5}},
    };
    for (const Case& c : cases) {
        const RuntimeTransform out = compose_runtime_transform(c.parent, pose(c.child, {1, 0, 0, 0}, {1, 1, 1}));
        SCOPED_TRACE(c.name);
        expect_vec_near(out.translation, c.expected);
    }
}

TEST(TransformMath, RotatedChildUnderNonUniformParentKeepsAxisAlignedScale) {
    const RuntimeTransform parent = pose({0, 0, 0}, {1, 0, 0, 0}, {2, 1, 1});
    const RuntimeTransform child = pose({0, 0, 0}, about_axis({0, 0, 1}, kPi / 4), {1, 1, 1});
    const RuntimeTransform out = compose_runtime_transform(parent, child);
    // The scales are multiplied axis by axis without regard to the child's turn. The exact result
    // would be a shear, which a pose of translation, rotation and scale cannot hold.
    EXPECT_EQ(out.scale, (Vec3{2, 1, 1}));
    expect_same_rotation(out.rotation, about_axis({0, 0, 1}, kPi / 4));
}

TEST(TransformMath, LocalFromWorldInvertsComposition) {
    // Covers uneven scale, a mirrored axis and a zero rotation. Under the mirrored X, the world
    // scale 4 becomes a local -4, and -4 * -1 leads back to 4.
    const RuntimeTransform parents[] = {
        pose({1, -2, 3}, about_axis({0, 1, 0}, 0.7f), {2, 0.5f, 3}),
        pose({0, 0, 0}, about_axis(normalize_vec3({1, 1, 0}), 2.0f), {-1, 1, 1}),
        pose({5, 5, 5}, {0, 0, 0, 0}, {1, 1, 1}),
    };
    const RuntimeTransform world = pose({3, 4, -1}, about_axis({0, 0, 1}, 1.1f), {4, 2, 6});
    for (const RuntimeTransform& parent : parents) {
        const RuntimeTransform local = local_runtime_transform_from_world(parent, world);
        const RuntimeTransform back = compose_runtime_transform(parent, local);
        expect_vec_near(back.translation, world.translation, 1e-4f);
        expect_vec_near(back.scale, world.scale, 1e-4f);
        expect_same_rotation(back.rotation, world.rotation);
    }
}

TEST(TransformMath, LocalFromWorldUnderAFlatAxis) {
    const RuntimeTransform parent = pose({1, 0, 0}, {1, 0, 0, 0}, {0, 1, 1});
    const RuntimeTransform world = pose({5, 3, 2}, {1, 0, 0, 0}, {7, 2, 2});
    const RuntimeTransform local = local_runtime_transform_from_world(parent, world);
    // The parent's X scale is 0, so there is nothing to divide by: the local position on that axis
    // becomes 0 and the world scale 7 is passed through. Composing again would give x = 1, not 5,
    // so this case has no round trip.
    EXPECT_EQ(local.translation[0], 0.0f);
    EXPECT_EQ(local.scale[0], 7.0f);
    expect_vec_near(local.translation, {0, 3, 2});
}

TEST(TransformMath, Slerp) {
    const Quat q = about_axis(normalize_vec3({1, 2, 3}), 1.0f);
    // The same rotation with opposite signs. Blending has to flip one end to take the short way,
    // so the result stays at q, even at t = 1.
    const Quat minus_q{-q[0], -q[1], -q[2], -q[3]};
    for (float t : {0.0f, 0.3f, 1.0f}) {
        const Quat out = quat_slerp(q, minus_q, t);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(out[i], q[i], 1e-5f);
        }
    }
    expect_same_rotation(quat_slerp({1, 0, 0, 0}, about_axis({0, 1, 0}, kPi / 2), 0.5f), about_axis({0, 1, 0}, kPi / 4));
    // Nearly equal rotations take the linear path and stay normalised.
    const Quat near = quat_slerp(q, about_axis(normalize_vec3({1, 2, 3}), 1.001f), 0.5f);
    EXPECT_NEAR(near[0] * near[0] + near[1] * near[1] + near[2] * near[2] + near[3] * near[3], 1.0f, 1e-6f);
}

TEST(TransformMath, LookRotation) {
    const RuntimeTransform from = pose({1, 1, 1}, {0, 0, 0, 2}, {1, 1, 1});
    // The target is straight ahead along -Z, the forward direction, so no turn is needed. A
    // target's zero rotation and scale do not matter, as its position alone is used.
    expect_same_rotation(look_rotation(from, pose({1, 1, -5}, {}, {})), {1, 0, 0, 0});
    expect_same_rotation(look_rotation(from, pose({4, 1, 1}, {}, {})), about_axis({0, 1, 0}, -kPi / 2));
    // Equal positions give no direction to look in, so the viewer's own rotation is kept,
    // normalised from (0, 0, 0, 2) to (0, 0, 0, 1).
    EXPECT_EQ(look_rotation(from, from), (Quat{0, 0, 0, 1}));
    // Looking up: -Z turned toward +Y.
    const Quat up = look_rotation(from, pose({1, 3, 1}, {}, {}));
    // Tests where forward ends up and leaves the roll about that direction open.
    expect_vec_near(rotate_quat({0, 0, -1}, up), {0, 1, 0});
}

TEST(TransformMath, EulerAnglesRotateAboutFixedAxesXThenYThenZ) {
    // The order shows in the first check: turning about Z first would send +Y to -X, and the X
    // turn would leave it there.
    const Quat q = quat_from_euler({kPi / 2, 0, kPi / 2});
    // +Y: X turns it to +Z; Z leaves +Z.
    expect_vec_near(rotate_quat({0, 1, 0}, q), {0, 0, 1});
    // +Z: X turns it to -Y; Z turns -Y to +X.
    expect_vec_near(rotate_quat({0, 0, 1}, q), {1, 0, 0});
}

}  // namespace
}  // namespace tovel

/*
 * Checks the pure functions behind gizmo drags with plain numbers: axis motion from pixels,
 * rotations, the choice of scale axis, snapping and uniform scale. They need no fixture, lock or
 * scene, so each result depends on its arguments alone. Much of the checking is on degenerate
 * input, such as NaN pointers, opposite vectors and tiny steps, where a finite result is expected.
 */
#include "engine/interaction/gizmo_math.hpp"

#include "engine/render/state/render_geometry.hpp"
#include "engine/world/transform_math.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tovel::runtime {
namespace {

// The origin projects to the centre of the frame, which is (480, 270) at 960 x 540, and Z points
// at the viewer.
CameraView looking_down_minus_z() {
    CameraView camera;
    camera.position = {0.0f, 0.0f, 10.0f};
    camera.target = {0.0f, 0.0f, 0.0f};
    return camera;
}

TEST(DragAxisDelta, FollowsTheAxisOnScreenAndIsZeroForAnAxisAtTheCamera) {
    const CameraView camera = looking_down_minus_z();
    const Pixel start{480.0f, 270.0f};
    const auto unit = project_world_with_camera({1.0f, 0.0f, 0.0f}, camera, 960, 540);
    ASSERT_TRUE(unit);
    const float pixels_per_unit = (*unit)[0] - 480.0f;
    EXPECT_NEAR(drag_axis_delta({0, 0, 0}, {1, 0, 0}, {480.0f + 2.0f * pixels_per_unit, 270.0f}, start, camera, 960, 540),
                2.0f, 1e-4f);
    EXPECT_NEAR(drag_axis_delta({0, 0, 0}, {5, 0, 0}, {480.0f, 200.0f}, start, camera, 960, 540), 0.0f, 1e-6f)
        << "a motion across the axis moves nothing; the axis length does not matter";
    // The Z axis through the centre projects to a single point, so it has no screen direction to
    // measure along and the answer is exactly 0.
    EXPECT_EQ(drag_axis_delta({0, 0, 0}, {0, 0, 1}, {600.0f, 100.0f}, start, camera, 960, 540), 0.0f);
    EXPECT_EQ(drag_axis_delta({0, 0, 20}, {1, 0, 0}, {600.0f, 100.0f}, start, camera, 960, 540), 0.0f)
        << "behind the camera";
    // A NaN coordinate counts as 0. Since NaN never equals NaN, this also proves that the result
    // is a number.
    EXPECT_EQ(drag_axis_delta({0, 0, 0}, {1, 0, 0}, {std::nanf(""), 270.0f}, start, camera, 960, 540),
              drag_axis_delta({0, 0, 0}, {1, 0, 0}, {0.0f, 270.0f}, start, camera, 960, 540));
}

TEST(QuatShortestArc, TurnsFromOntoToAndHalfTurnsOpposites) {
    // Opposite vectors have a zero cross product and so give no turning axis. Two such pairs on
    // different axes catch a substitute axis that is parallel to one of them. The last pair
    // differs in length alone and needs no turn.
    const std::pair<Vec3, Vec3> cases[] = {
        {{0, 1, 0}, {1, 0, 0}}, {{0, 1, 0}, {0, 0, 1}}, {{1, 2, 3}, {-3, 1, 0.5f}}, {{0, 1, 0}, {0, -1, 0}},
        {{1, 0, 0}, {-1, 0, 0}}, {{0, 1, 0}, {0, 2, 0}}};
    for (const auto& [from, to] : cases) {
        const Vec3 turned = rotate_quat(normalize_vec3(from), quat_shortest_arc(from, to));
        const Vec3 expected = normalize_vec3(to);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(turned[i], expected[i], 1e-5f) << i;
    }
    // A zero vector has no direction, so the result is the identity, written with w first.
    EXPECT_EQ(quat_shortest_arc({0, 0, 0}, {1, 0, 0}), (Quat{1.0f, 0.0f, 0.0f, 0.0f}));
}

TEST(QuatToEulerXyz, InvertsQuatFromEulerAndPutsTheGimbalTurnOnZ) {
    const Vec3 cases[] = {{0.3f, -0.2f, 1.1f}, {-1.0f, 0.5f, 2.5f}, {0.0f, 0.0f, 0.0f}};
    for (const Vec3& angles : cases) {
        const Vec3 back = quat_to_euler_xyz(quat_from_euler_xyz(angles[0], angles[1], angles[2]));
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], angles[i], 1e-4f);
    }
    // At 90 degrees about Y the X and Z turns share one axis, so the split between them is
    // arbitrary; X is fixed at exactly 0.
    const Vec3 pole = quat_to_euler_xyz(quat_from_euler_xyz(0.4f, 1.5707964f, 0.0f));
    EXPECT_EQ(pole[0], 0.0f);
    EXPECT_NEAR(pole[1], 1.5707964f, 1e-3f);
}

TEST(ScaleAxis, AWorldXHandleOnAnEntityTurnedAboutYDrivesItsLocalZ) {
    const Quat turned = quat_from_euler_xyz(0.0f, 1.5707964f, 0.0f);
    EXPECT_EQ(local_scale_component_for_gizmo_axis(turned, 0, false), 2);
    EXPECT_EQ(local_scale_component_for_gizmo_axis(turned, 1, false), 1);
    EXPECT_EQ(local_scale_component_for_gizmo_axis(turned, 0, true), 0) << "local space keeps the axis";
    // Index 3 is the uniform handle, not an axis, and passes through unchanged.
    EXPECT_EQ(local_scale_component_for_gizmo_axis(turned, 3, false), 3);
}

TEST(Snapping, ControlInvertsTheSettingAndIncrementsFallBack) {
    EXPECT_TRUE(snapping_in_effect(true, 0));
    EXPECT_FALSE(snapping_in_effect(true, 2));
    // Shift-like extra bits do not matter: 2 | 1 still contains bit 2, while 8 does not and leaves
    // the setting as it is.
    EXPECT_TRUE(snapping_in_effect(false, 2 | 1));
    EXPECT_FALSE(snapping_in_effect(false, 8));
    EXPECT_EQ(snap_to_increment(0.37f, 0.0f, 0.25f), 0.25f);
    // -0.375 / 0.25 = -1.5, which rounds to -2 steps. Likewise 22.5 / 15 = 1.5 below becomes 2
    // steps, 30.
    EXPECT_EQ(snap_to_increment(-0.375f, 0.25f, 0.25f), -0.5f) << "half away from zero";
    EXPECT_EQ(snap_to_increment(22.5f, 15.0f, 15.0f), 30.0f);
    // A host step that is not a number or infinite snaps by the fallback; a
    // step too fine to divide by keeps the value: a drag never yields NaN.
    EXPECT_EQ(snap_to_increment(0.37f, INFINITY, 0.25f), 0.25f);
    EXPECT_EQ(snap_to_increment(0.37f, std::nanf(""), 0.25f), 0.25f);
    // 3e30 / 1e-30 is 3e60, beyond the range of float, so the division would give infinity.
    EXPECT_EQ(snap_to_increment(3e30f, 1e-30f, 0.25f), 3e30f);
}

TEST(UniformScale, A100PixelDragRightGivesEToThe0Point8WithinItsClamps) {
    EXPECT_NEAR(uniform_scale_factor({600.0f, 300.0f}, {500.0f, 300.0f}), std::exp(0.8f), 1e-5f);
    EXPECT_NEAR(uniform_scale_factor({500.0f, 200.0f}, {500.0f, 300.0f}), std::exp(0.8f), 1e-5f) << "up grows too";
    EXPECT_EQ(uniform_scale_factor({100000.0f, 0.0f}, {0.0f, 0.0f}), 50.0f);
    EXPECT_EQ(uniform_scale_factor({-100000.0f, 0.0f}, {0.0f, 0.0f}), 0.02f);
    // A NaN pointer leaves the scale unchanged with a factor of 1.
    EXPECT_EQ(uniform_scale_factor({std::nanf(""), 0.0f}, {0.0f, 0.0f}), 1.0f);
}

}  // namespace
}  // namespace tovel::runtime

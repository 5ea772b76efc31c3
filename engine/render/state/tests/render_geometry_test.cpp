/*
 * Pins down the transform, projection and bounds helpers with hand-computed values. The projection
 * and rectangle tests share a camera on the z axis looking at the origin with a 90 degree field of
 * view, whose half-angle tangent of 1 makes the visible half-height equal to the depth.
 */
#include "engine/render/state/render_geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tovel::runtime {
namespace {

CameraView camera_at_z(float z) {
    CameraView camera;
    camera.position = {0, 0, z};
    camera.target = {0, 0, 0};
    camera.up = {0, 1, 0};
    camera.fov_degrees = 90.0f;
    return camera;
}

TEST(RenderGeometry, QuaternionAndEulerHelpers) {
    // A quaternion too short to normalise becomes the identity; the all-zero rotation passed to
    // transform_point below is treated likewise, leaving 1 + 5 = 6.
    EXPECT_EQ(quat_from_array({1e-7f, 0, 0, 0}), (Quat{1, 0, 0, 0}));
    EXPECT_EQ(quat_from_euler_xyz(0, 0, 0), (Quat{1, 0, 0, 0}));
    const Vec3 turned = rotate_quat_normalized({1, 0, 0}, quat_from_euler_xyz(0, 0, 3.14159265f / 2));
    EXPECT_NEAR(turned[0], 0.0f, 1e-6f);
    EXPECT_NEAR(turned[1], 1.0f, 1e-6f);
    const Vec3 p = transform_point({1, 0, 0}, {5, 0, 0}, {0, 0, 0, 0});
    EXPECT_EQ(p, (Vec3{6, 0, 0}));

    Transform parent;
    parent.translation = {1, 2, 3};
    parent.scale = {2, 2, 2};
    Transform child;
    child.translation = {1, 0, 0};
    child.scale = {3, 1, 1};
    child.rotation = {0.3f, 0.0f, 0.0f};
    const TransformValues composed = compose_transform_values(parent, child);
    // The child's offset is scaled by the parent before it is added, 1 + 2 * 1 = 3, and the scales
    // multiply per axis.
    EXPECT_EQ(composed.translation, (Vec3{3, 2, 3}));
    EXPECT_EQ(composed.scale, (Vec3{6, 2, 2}));
    EXPECT_NEAR(composed.rotation[0], 0.3f, 1e-5f);
}

TEST(RenderGeometry, ProjectionNeedsAFrameAndAPointAheadOfTheEye) {
    const CameraView camera = camera_at_z(10);
    struct Case {
        Vec3 point;
        int w, h;
        std::optional<Vec2> expected;
    };
    const Case cases[] = {
        {{0, 0, 0}, 200, 100, Vec2{100, 50}},
        {{0, 0, 9.995f}, 200, 100, std::nullopt},
        {{0, 0, 0}, 1, 1, std::nullopt},
        {{5, 5, 5}, 100, 100, Vec2{100, 0}}, // depth 5, tan 45 = 1: x = 1, y = 1
    };
    for (const Case& c : cases) {
        const auto p = project_world_with_camera(c.point, camera, c.w, c.h);
        ASSERT_EQ(p.has_value(), c.expected.has_value());
        if (p) {
            EXPECT_NEAR((*p)[0], (*c.expected)[0], 1e-3f);
            EXPECT_NEAR((*p)[1], (*c.expected)[1], 1e-3f);
        }
    }
}

TEST(RenderGeometry, CornersUseProxyDimensionsForMeshItemsWithoutGeometry) {
    RenderItem shape;
    shape.shape_dimensions = {2, 4, 6};
    EXPECT_EQ(item_bounds_corner_to_world(shape, {1, 1, 1}), (Vec3{1, 2, 3}));
    RenderItem mesh = shape;
    mesh.is_mesh = true;
    mesh.proxy_dimensions = {1, 1, 1};
    EXPECT_EQ(item_bounds_corner_to_world(mesh, {1, -1, 1}), (Vec3{0.5f, -0.5f, 0.5f}));
    mesh.bounds_center = {1, 0, 0};
    mesh.bounds_size = {2, 2, 2};
    mesh.shape_dimensions = {1, 1, 1};
    // Once set, the bounds replace the proxy size: centre 1 plus half of 2 gives x = 2, where the
    // proxy alone would give 0.5.
    EXPECT_EQ(item_bounds_corner_to_world(mesh, {1, 1, 1}), (Vec3{2, 1, 1}));
}

TEST(RenderGeometry, ScreenRectIsAtLeastTwelvePixelsAndCoversTheFrameAroundTheEye) {
    const CameraView camera = camera_at_z(10);
    RenderItem tiny;
    tiny.shape_dimensions = {0.001f, 0.001f, 0.001f};
    const auto small = item_screen_rect(tiny, camera, 200, 200);
    ASSERT_TRUE(small.has_value());
    // At depth 10 a unit covers 10 pixels, so the item is about 0.01 pixels wide and is widened
    // about its centre to 12.
    EXPECT_FLOAT_EQ(small->max_x - small->min_x, 12.0f);
    EXPECT_FLOAT_EQ((small->max_x + small->min_x) / 2, 100.0f);

    RenderItem surrounding;
    surrounding.position = {0, 0, 10};
    surrounding.shape_dimensions = {4, 4, 4};
    EXPECT_EQ(item_screen_rect(surrounding, camera, 200, 100), (ScreenRect{0, 0, 200, 100}));

    RenderItem behind;
    behind.position = {0, 0, 20};
    // An item centred 10 units behind the eye gives no rectangle, unlike one around the eye, which
    // takes the full frame.
    EXPECT_FALSE(item_screen_rect(behind, camera, 200, 100).has_value());
}

} // namespace
} // namespace tovel::runtime

/*
 * Checks the transform gizmo's sizes, draw order, colours and ring visibility. The size tests
 * place a camera with camera_at, ask for a world-space shape and compare it in pixels through
 * world_size_of_pixels or pixels_of. Since they lean on world_size_of_pixels, the first test
 * checks that function against a separate projection formula. The tests share the handle numbers:
 * 0 to 2 are the axes, 3 the centre, 10 to 12 the planes and -1 none.
 */
#include "engine/render/state/gizmo_geometry.hpp"

#include "engine/render/state/render_geometry.hpp"
#include "engine/render/state/vector_math.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tovel::runtime {
namespace {

CameraView camera_at(Vec3 eye, Vec3 target = {0.0f, 0.0f, 0.0f}) {
    CameraView camera;
    camera.position = eye;
    camera.target = target;
    camera.fov_degrees = 60.0f;
    return camera;
}

// The on-screen length in pixels of a world segment of `length` at `point`.
float pixels_of(float length, Vec3 point, const CameraView& camera, int height) {
    // Divides by the world size of one pixel, which works because sizes grow linearly with the
    // pixel count. That needs one pixel to stay above the 0.0001 floor; at distance 8 and 720
    // pixels it is about 0.0128.
    return length / world_size_of_pixels(1.0f, point, camera, height);
}

TEST(GizmoGeometry, PixelSizesStayConstantOnScreenAndClampUpClose) {
    const int height = 600;
    for (const float distance : {2.0f, 20.0f, 200.0f}) {
        const CameraView camera = camera_at({0.0f, 0.0f, distance});
        // Perspective size is pixels * 2 * distance * tan(30 degrees) / height: at distance 2 the
        // 122 pixels come to about 0.47 world units, at 200 to about 47.
        const float w = world_size_of_pixels(122.0f, {0.0f, 0.0f, 0.0f}, camera, height);
        // The projected size of w at that distance.
        const float projected = w / (2.0f * distance * std::tan(30.0f * 3.14159265f / 180.0f)) * height;
        EXPECT_NEAR(projected, 122.0f, 0.01f) << distance;
    }
    // A pivot behind or at the eye uses the 0.01 distance floor, never zero or negative.
    const CameraView camera = camera_at({0.0f, 0.0f, 5.0f});
    const float behind = world_size_of_pixels(100.0f, {0.0f, 0.0f, 10.0f}, camera, height);
    // 4.995 lies 0.005 in front of the eye at z 5, below the floor, so both points are clamped to
    // the same distance and give the same size.
    EXPECT_FLOAT_EQ(behind, world_size_of_pixels(100.0f, {0.0f, 0.0f, 4.995f}, camera, height));
    EXPECT_GT(behind, 0.0f);
    // Orthographic: the half-height, whatever the distance; a zero height frame counts as 1 pixel.
    CameraView ortho = camera_at({0.0f, 0.0f, 50.0f});
    ortho.orthographic = true;
    ortho.orthographic_half_height = 3.0f;
    // 60 of 600 pixels are a tenth of the full height 2 * 3, hence 0.6; with the height taken as
    // 1, one pixel spans all 6 units. Zero pixels still give the minimum of 0.0001.
    EXPECT_FLOAT_EQ(world_size_of_pixels(60.0f, {0.0f, 0.0f, 0.0f}, ortho, 600), 0.6f);
    EXPECT_FLOAT_EQ(world_size_of_pixels(1.0f, {0.0f, 0.0f, 0.0f}, ortho, 0), 6.0f);
    EXPECT_FLOAT_EQ(world_size_of_pixels(0.0f, {0.0f, 0.0f, 0.0f}, ortho, 600), 0.0001f);
}

TEST(GizmoGeometry, PerpendicularBasisIsOrthonormalForEveryReference) {
    struct Case {
        Vec3 axis;
        Vec3 reference;
    };
    // Each axis has to yield two unit vectors even when the reference cannot fix a direction:
    // parallel, almost parallel or zero. The axis need not be unit length, as {0, 0, 3} shows.
    const Case cases[] = {
        {{1, 0, 0}, {0, 0, 1}},   {{0, 1, 0}, {0, 1, 0}},      // reference along the axis
        {{0, 0, 3}, {0, 0.1f, 1}}, {{1, 1, 0}, {1, 1.01f, 0}}, // nearly parallel reference
        {{0, 1, 0}, {0, 0, 0}},   {{0.3f, -0.9f, 0.2f}, {0.5f, 0.5f, 0.5f}},
    };
    for (const Case& c : cases) {
        const PerpendicularBasis basis = perpendicular_basis(c.axis, c.reference);
        const Vec3 n = normalized_or_zero(c.axis);
        EXPECT_NEAR(vlength(basis.b1), 1.0f, 1e-5f);
        EXPECT_NEAR(vlength(basis.b2), 1.0f, 1e-5f);
        EXPECT_NEAR(vdot(basis.b1, n), 0.0f, 1e-5f);
        EXPECT_NEAR(vdot(basis.b2, n), 0.0f, 1e-5f);
        EXPECT_NEAR(vdot(basis.b1, basis.b2), 0.0f, 1e-5f);
    }
    // A usable reference gives b1 across it as well (the tube faces the camera).
    const PerpendicularBasis facing = perpendicular_basis({1, 0, 0}, {0, 0, 1});
    EXPECT_NEAR(vdot(facing.b1, {0, 0, 1}), 0.0f, 1e-6f);
    const PerpendicularBasis none = perpendicular_basis({0, 0, 0}, {0, 0, 1});
    // A zero axis has no perpendicular plane, so b1 comes back as exact zero instead of an
    // arbitrary unit vector or NaN.
    EXPECT_EQ(vlength(none.b1), 0.0f);
}

TEST(GizmoGeometry, AxisDirectionsFollowTheSpace) {
    Transform turned;
    turned.rotation = {0.0f, 0.0f, 3.14159265f / 2.0f}; // a quarter turn about Z: X becomes Y
    const Vec3 x_local = gizmo_axis_world_direction(turned, 0, true);
    EXPECT_NEAR(x_local[1], 1.0f, 1e-5f);
    const Vec3 x_world = gizmo_axis_world_direction(turned, 0, false);
    EXPECT_EQ(x_world, (Vec3{1.0f, 0.0f, 0.0f}));
    // An axis index outside 0 to 2, here 7, is answered with Z.
    EXPECT_EQ(gizmo_axis_world_direction(turned, 7, false), (Vec3{0.0f, 0.0f, 1.0f}));
    Transform broken;
    broken.rotation = {NAN, 0.0f, 0.0f};
    // A NaN rotation must not spread into the direction: the local request falls back to the plain
    // world Y axis.
    EXPECT_EQ(gizmo_axis_world_direction(broken, 1, true), (Vec3{0.0f, 1.0f, 0.0f}));
}

TEST(GizmoGeometry, PlaneQuadsSpanTheirAxesFrom26To56Pixels) {
    const CameraView camera = camera_at({0.0f, 0.0f, 10.0f});
    GizmoTarget target;
    target.pivot = {1.0f, 2.0f, 3.0f};
    const int height = 500;
    const float inner = world_size_of_pixels(26.0f, target.pivot, camera, height);
    // The pivot is 7 units ahead of the eye, so a pixel is about 0.0162 units here; inner is about
    // 0.42 and outer about 0.905.
    const float outer = inner + world_size_of_pixels(30.0f, target.pivot, camera, height);
    struct Case {
        int plane;
        Vec3 u;
        Vec3 v;
    };
    for (const Case& c : {Case{kGizmoPlaneXY, {1, 0, 0}, {0, 1, 0}}, Case{kGizmoPlaneXZ, {1, 0, 0}, {0, 0, 1}},
                          Case{kGizmoPlaneYZ, {0, 1, 0}, {0, 0, 1}}}) {
        const auto quad = translate_plane_quad_world(target, c.plane, false, camera, height);
        ASSERT_TRUE(quad) << c.plane;
        // Corners run round the quad: nearest the pivot, out along u, the far corner, then out
        // along v.
        const float along[4][2] = {{inner, inner}, {outer, inner}, {outer, outer}, {inner, outer}};
        for (int k = 0; k < 4; ++k) {
            const Vec3 offset = vsub((*quad)[static_cast<std::size_t>(k)], target.pivot);
            EXPECT_NEAR(vdot(offset, c.u), along[k][0], 1e-5f) << c.plane << " corner " << k;
            EXPECT_NEAR(vdot(offset, c.v), along[k][1], 1e-5f) << c.plane << " corner " << k;
        }
    }
    // Only the three plane handles have a quad; an axis, the centre, no handle and the neighbours
    // 9 and 13 give an empty result.
    for (const int other : {-1, 0, 3, 9, 13}) EXPECT_FALSE(translate_plane_quad_world(target, other, false, camera, height));
    // Looking straight along the plane's normal or within it still yields a quad (drawn thin).
    const CameraView edge = camera_at({10.0f, 2.0f, 3.0f}, target.pivot);
    // The eye differs from the pivot in x only, so the view runs along the YZ normal and lies
    // inside the XY plane.
    EXPECT_TRUE(translate_plane_quad_world(target, kGizmoPlaneYZ, false, edge, height));
    EXPECT_TRUE(translate_plane_quad_world(target, kGizmoPlaneXY, false, edge, height));
    // Local space turns the quad with the entity.
    target.world_transform.rotation = {0.0f, 0.0f, 3.14159265f / 2.0f};
    const auto turned = translate_plane_quad_world(target, kGizmoPlaneXZ, true, camera, height);
    ASSERT_TRUE(turned);
    // After the quarter turn local X points along world Y, so corner 1, at outer along X, is found
    // at that offset in y.
    EXPECT_NEAR((*turned)[1][1] - target.pivot[1], outer, 1e-5f);
}

TEST(GizmoGeometry, HighlightedHandleIsDrawnLast) {
    struct Case {
        int highlighted;
        // Says whether the plane handles take part; without them a highlighted 12 is not in the
        // list and moves nothing.
        bool planes;
        std::vector<int> order;
    };
    const Case cases[] = {
        {-1, true, {10, 11, 12, 0, 1, 2}},
        {1, true, {10, 11, 12, 0, 2, 1}},
        {11, true, {10, 12, 0, 1, 2, 11}},
        {3, true, {10, 11, 12, 0, 1, 2}}, // the centre is drawn with the pivot marker
        {2, false, {0, 1, 2}},
        {0, false, {1, 2, 0}},
        {12, false, {0, 1, 2}},
    };
    for (const Case& c : cases) EXPECT_EQ(gizmo_handle_draw_order(c.highlighted, c.planes), c.order) << c.highlighted;
}

TEST(GizmoGeometry, ColoursByHandleAndHighlight) {
    EXPECT_EQ(gizmo_axis_color(0, false), (GizmoColor{1.0f, 0.12f, 0.08f, 1.0f}));
    EXPECT_EQ(gizmo_axis_color(1, false), (GizmoColor{0.18f, 0.88f, 0.24f, 1.0f}));
    EXPECT_EQ(gizmo_axis_color(2, false), (GizmoColor{0.16f, 0.48f, 1.0f, 1.0f}));
    EXPECT_EQ(gizmo_axis_color(2, true), (GizmoColor{1.0f, 0.96f, 0.18f, 1.0f}));
    struct Case {
        int plane;
        bool highlighted;
        PlaneHandleColors colors;
    };
    const Case cases[] = {
        {10, false, {{0, 0, 0, 0.16f}, {1.0f, 0.86f, 0.12f, 0.3f}, {1.0f, 0.86f, 0.12f, 0.88f}}},
        {11, false, {{0, 0, 0, 0.16f}, {1.0f, 0.18f, 0.92f, 0.26f}, {1.0f, 0.18f, 0.92f, 0.88f}}},
        {12, false, {{0, 0, 0, 0.16f}, {0.12f, 0.84f, 1.0f, 0.28f}, {0.12f, 0.84f, 1.0f, 0.88f}}},
        {11, true, {{0, 0, 0, 0.26f}, {1.0f, 0.96f, 0.18f, 0.52f}, {1.0f, 0.96f, 0.18f, 1.0f}}},
    };
    for (const Case& c : cases) {
        const PlaneHandleColors got = plane_handle_colors(c.plane, c.highlighted);
        EXPECT_EQ(got.backing, c.colors.backing) << c.plane;
        EXPECT_EQ(got.fill, c.colors.fill) << c.plane;
        EXPECT_EQ(got.edge, c.colors.edge) << c.plane;
    }
}

TEST(GizmoGeometry, AxisShapesInPixels) {
    const CameraView camera = camera_at({0.0f, 0.0f, 8.0f});
    const int height = 720;
    const Vec3 pivot{0.0f, 0.0f, 0.0f};
    const Vec3 x{1.0f, 0.0f, 0.0f};
    struct Case {
        bool scale;
        bool highlighted;
        // Thickens the translate shaft from 4 to 4.6 pixels even on an axis that is not
        // highlighted; highlighting multiplies that by 1.2 to 5.52 and the head by 1.18 to 13.57.
        bool any;
        float start, end, radius, tip, head;
    };
    const Case cases[] = {
        {false, false, false, 15, 122, 4, 148, 11.5f},
        {false, false, true, 15, 122, 4.6f, 148, 11.5f},
        {false, true, true, 15, 122, 4.6f * 1.2f, 148, 11.5f * 1.18f},
        {true, false, false, 26, 138, 4, 138, 8},
        {true, true, true, 26, 138, 5, 138, 8 * 1.24f},
    };
    for (const Case& c : cases) {
        const GizmoAxisShape s = c.scale ? scale_axis_shape(pivot, x, c.highlighted, camera, height)
                                         : translate_axis_shape(pivot, x, c.highlighted, c.any, camera, height);
        // With the pivot at the origin and the axis along X, the x component alone is the distance
        // along the handle.
        EXPECT_NEAR(pixels_of(s.shaft_start[0], pivot, camera, height), c.start, 1e-3f);
        EXPECT_NEAR(pixels_of(s.shaft_end[0], pivot, camera, height), c.end, 1e-3f);
        EXPECT_NEAR(pixels_of(s.shaft_radius, pivot, camera, height), c.radius, 1e-3f);
        EXPECT_NEAR(pixels_of(s.tip[0], pivot, camera, height), c.tip, 1e-3f);
        EXPECT_NEAR(pixels_of(s.head_size, pivot, camera, height), c.head, 1e-3f);
    }
    EXPECT_NEAR(pixels_of(rotation_gizmo_world_radius(pivot, camera, height), pivot, camera, height), 140.0f, 1e-3f);
}

TEST(GizmoGeometry, RingShowsItsFrontHalfUnlessEdgeOnOrDragged) {
    const Vec3 to_camera{0.0f, 0.0f, 1.0f};
    // The vectors built from these are unit length and lean 15 and 17 degrees from the view line;
    // the limit lies between them, somewhere from cosine 0.956 to 0.966.
    const float tilt = std::cos(15.0f * 3.14159265f / 180.0f);
    const float wide = std::cos(17.0f * 3.14159265f / 180.0f);
    EXPECT_TRUE(gizmo_ring_edge_on({0.0f, std::sqrt(1 - tilt * tilt), tilt}, to_camera));
    EXPECT_FALSE(gizmo_ring_edge_on({0.0f, std::sqrt(1 - wide * wide), wide}, to_camera));
    // Pointing straight away from the camera counts the same as pointing at it, so the sign of the
    // dot product does not matter.
    EXPECT_TRUE(gizmo_ring_edge_on({0.0f, 0.0f, -1.0f}, to_camera));
    const Vec3 back{0.0f, 0.0f, -1.0f};
    const Vec3 side{0.0f, -0.01f, 0.99995f};
    EXPECT_FALSE(gizmo_ring_part_visible(back, to_camera, false, false));
    // Either flag alone is enough to show the part facing away.
    EXPECT_TRUE(gizmo_ring_part_visible(back, to_camera, true, false));
    EXPECT_TRUE(gizmo_ring_part_visible(back, to_camera, false, true));
    EXPECT_TRUE(gizmo_ring_part_visible({1.0f, 0.0f, -0.01f}, to_camera, false, false)); // just behind the rim
    EXPECT_TRUE(gizmo_ring_part_visible(side, to_camera, false, false));
}

TEST(GizmoGeometry, RingPlanDrawsTheDraggedRingAlone) {
    struct Case {
        int highlighted;
        bool drag;
        bool snapping;
        std::vector<std::array<int, 4>> plan; // axis, highlighted, whole, ticks
    };
    // A drag leaves only its own ring, drawn whole. Without a drag the highlighted ring comes
    // last, over the others, and ticks appear on it only while snapping. Handle 3 is no ring, so
    // even a drag there gives the three plain rings.
    const Case cases[] = {
        {1, true, false, {{1, 1, 1, 0}}},
        {1, true, true, {{1, 1, 1, 1}}},
        {0, false, true, {{1, 0, 0, 0}, {2, 0, 0, 0}, {0, 1, 0, 1}}},
        {-1, false, true, {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}}},
        {3, true, true, {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        std::vector<std::array<int, 4>> got;
        for (const GizmoRingDraw& d : rotation_gizmo_ring_plan(c.highlighted, c.drag, c.snapping)) {
            got.push_back({d.axis, d.highlighted, d.whole, d.ticks});
        }
        EXPECT_EQ(got, c.plan) << c.highlighted << " drag " << c.drag;
    }
}

} // namespace
} // namespace tovel::runtime

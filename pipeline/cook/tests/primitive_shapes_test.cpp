/*
 * Checks the vertices and indices made for the basic shapes, and the bounds computed from a mesh.
 * Shapes are appended to a MeshGeometry with a size, a colour and a 4x4 transform, and bounds are
 * computed by a separate call. Several tests fix the exact vertex order, so reordering the output
 * breaks them even if the shape looks the same.
 */
#include "pipeline/cook/primitive_shapes.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tovel {
namespace {

// The translation is in elements 12 to 14, as the cylinder test below shows by setting element 12.
constexpr std::array<double, 16> kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr std::array<float, 4> kRed{1, 0, 0, 1};

float length(const std::array<float, 3>& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

TEST(PrimitiveShapes, VertexAndTriangleCounts) {
    struct Case {
        PrimitiveShapeKind kind;
        std::size_t vertices;
        std::size_t triangles;
    };
    // A cube has four vertices and two triangles for each of its six faces, so that each face can
    // have its own normal. The last case is a kind outside the known shapes and must add nothing.
    for (const Case c : {Case{PrimitiveShapeKind::cube, 24, 12}, Case{PrimitiveShapeKind::sphere, 325, 576},
                         Case{PrimitiveShapeKind::cylinder, 102, 96}, Case{PrimitiveShapeKind::cone, 98, 48},
                         Case{static_cast<PrimitiveShapeKind>(4), 0, 0}}) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        MeshGeometry g;
        append_primitive_shape_geometry(g, c.kind, {1, 2, 3}, kRed, kIdentity);
        EXPECT_EQ(g.vertices.size(), c.vertices);
        EXPECT_EQ(g.indices.size(), 3 * c.triangles);
        for (std::uint32_t i : g.indices) EXPECT_LT(i, g.vertices.size());
        for (const auto& v : g.vertices) EXPECT_EQ(v.color, kRed);
    }
}

// Recomputed bounds of points at x = +-3e38 have a finite centre and size.
TEST(PrimitiveShapes, RecomputedBoundsNearTheFloatLimitsStayFinite) {
    // Each pair overflows float in its own way: 3e38 - (-3e38) is too large as a size, and 2e38 +
    // 3e38 is too large as a sum for the centre.
    for (const auto& [lo, hi] : {std::pair{-3e38f, 3e38f}, std::pair{2e38f, 3e38f}}) {
        MeshGeometry g;
        g.vertices.resize(2);
        g.vertices[0].position = {lo, 0, 0};
        g.vertices[1].position = {hi, 1, 0};
        recompute_mesh_geometry_bounds(g);
        for (int a = 0; a < 3; ++a) {
            EXPECT_TRUE(std::isfinite(g.bounds_center[a])) << lo << " " << a;
            EXPECT_TRUE(std::isfinite(g.bounds_dimensions[a])) << lo << " " << a;
        }
        // The expected centre is worked out in double, where the sum fits: 0 for the first pair
        // and 2.5e38 for the second.
        EXPECT_FLOAT_EQ(g.bounds_center[0], static_cast<float>((double(lo) + hi) / 2));
    }
}

TEST(PrimitiveShapes, UnitCubeSpansHalfAndListsItsPlusXFaceInOrder) {
    MeshGeometry g;
    append_primitive_shape_geometry(g, PrimitiveShapeKind::cube, {1, 1, 1}, kRed, kIdentity);
    recompute_mesh_geometry_bounds(g);
    EXPECT_EQ(g.bounds_center, (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(g.bounds_dimensions, (std::array<float, 3>{1, 1, 1}));
    // The corners run counter-clockwise seen from +X, and the six indices split the face along the
    // diagonal from corner 0 to corner 2.
    const std::array<std::array<float, 3>, 4> plus_x{{{0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, -0.5f},
                                                      {0.5f, 0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(g.vertices[i].position, plus_x[i]);
        EXPECT_EQ(g.vertices[i].normal, (std::array<float, 3>{1, 0, 0}));
    }
    EXPECT_EQ(std::vector<std::uint32_t>(g.indices.begin(), g.indices.begin() + 6),
              (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
}

TEST(PrimitiveShapes, SphereNormalsAreUnitDirectionsNotEllipsoidNormals) {
    MeshGeometry g;
    // The sizes are full extents, so the radii are 1, 2 and 1 and the top vertex lies at y = 2.
    append_primitive_shape_geometry(g, PrimitiveShapeKind::sphere, {2, 4, 2}, kRed, kIdentity);
    EXPECT_EQ(g.vertices[0].position, (std::array<float, 3>{0, 2, 0}));
    EXPECT_EQ(g.vertices[0].normal, (std::array<float, 3>{0, 1, 0}));
    for (const auto& v : g.vertices) {
        // Dividing by the radii gives back the unit direction. For direction (0.6, 0.8, 0) the
        // position is (0.6, 1.6, 0) and the normal stays (0.6, 0.8, 0), whereas a true ellipsoid
        // normal would point along (0.6, 0.4, 0).
        const std::array<float, 3> unit{v.position[0], v.position[1] / 2.0f, v.position[2]};
        for (int a = 0; a < 3; ++a) EXPECT_NEAR(v.normal[a], unit[a], 1e-5);
    }
}

TEST(PrimitiveShapes, ZeroScaleLeavesZeroNormals) {
    MeshGeometry g;
    std::array<double, 16> zero{};
    zero[15] = 1;
    append_primitive_shape_geometry(g, PrimitiveShapeKind::cone, {1, 1, 1}, kRed, zero);
    // The transform shrinks the normals to length zero. Dividing by that length would give NaN,
    // which fails this comparison.
    for (const auto& v : g.vertices) EXPECT_EQ(length(v.normal), 0.0f);
}

TEST(PrimitiveShapes, AppendedShapesIndexAfterExistingVerticesAndFollowTheTransform) {
    MeshGeometry g;
    // Ten vertices are already there, so the new indices have to start at 10.
    g.vertices.resize(10);
    std::array<double, 16> moved = kIdentity;
    moved[12] = 5;
    moved[0] = 2;  // scale x by 2
    append_primitive_shape_geometry(g, PrimitiveShapeKind::cylinder, {1, 1, 1}, kRed, moved);
    EXPECT_EQ(g.indices.front(), 10u);
    for (std::uint32_t i : g.indices) EXPECT_GE(i, 10u);
    // Bottom vertex at angle 0: (0.5, -0.5, 0) scaled and moved.
    EXPECT_EQ(g.vertices[10].position, (std::array<float, 3>{6, -0.5f, 0}));
    // The normal ignores the translation and is brought back to length 1 after the scale by 2.
    EXPECT_EQ(g.vertices[10].normal, (std::array<float, 3>{1, 0, 0}));
}

TEST(PrimitiveShapes, ConeWindsCounterClockwiseOutsideAndEndsInItsBase) {
    MeshGeometry g;
    append_primitive_shape_geometry(g, PrimitiveShapeKind::cone, {2, 2, 2}, kRed, kIdentity);
    // First side triangle (base e, apex, base g): its geometric normal points away from the axis.
    const auto& a = g.vertices[g.indices[0]].position;
    const auto& b = g.vertices[g.indices[1]].position;
    const auto& c = g.vertices[g.indices[2]].position;
    const std::array<float, 3> e1{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const std::array<float, 3> e2{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    // The cross product of the two edges leaving the first base point; its sign depends on the
    // winding.
    const std::array<float, 3> n{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                 e1[0] * e2[1] - e1[1] * e2[0]};
    // The sum of the two base points points away from the axis, and y is left out so that the
    // slope does not count. A reversed winding would make the result negative.
    EXPECT_GT(n[0] * (a[0] + c[0]) + n[2] * (a[2] + c[2]), 0.0f);
    // The base is appended after the side, so the last vertex faces straight down.
    EXPECT_EQ(g.vertices.back().normal, (std::array<float, 3>{0, -1, 0}));
}

TEST(PrimitiveShapes, BoundsOfNothingAreZero) {
    MeshGeometry g;
    // Starts from non-zero bounds, so the test fails if an empty mesh returns early and leaves the
    // old values.
    g.bounds_center = {1, 2, 3};
    g.bounds_dimensions = {4, 5, 6};
    recompute_mesh_geometry_bounds(g);
    EXPECT_EQ(g.bounds_center, (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(g.bounds_dimensions, (std::array<float, 3>{0, 0, 0}));
}

}  // namespace
}  // namespace tovel

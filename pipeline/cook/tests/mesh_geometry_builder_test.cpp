/*
 * Tests the steps that build a cooked mesh in memory, without files. Triangles are appended to a
 * MeshGeometry while a separate CookBounds grows with them; material slots and submeshes then
 * group the indices. preserve_authored_mesh_geometry comes last and needs that same pair, from
 * which it derives tangents, final bounds and adjacency. The remaining tests cover how per-corner
 * values are looked up before a triangle is appended, and the size limits of a cook.
 */
#include "pipeline/cook/mesh_geometry_builder.hpp"

#include "pipeline/cook/mesh_cook_budget.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tovel {
namespace {

constexpr std::array<float, 4> kWhite{1, 1, 1, 1};

// Leaves normals and texture coordinates at their defaults, so append_triangle has to use its
// fallbacks unless a test fills them in.
TriangleCorners corners(CookVec3 p0, CookVec3 p1, CookVec3 p2) {
    TriangleCorners c;
    c.points = {p0, p1, p2};
    return c;
}

void expect_vec(const CookVec3& actual, const CookVec3& expected) {
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(actual[a], expected[a], 1e-6) << "axis " << a;
}

// Appends the same triangle twice. Equal corners are not merged, and the second call continues the
// indices at 3.
TEST(AppendTriangle, WritesFlatCornersWithFaceNormalsAndDefaults) {
    MeshGeometry g;
    CookBounds bounds;
    append_triangle(g, bounds, kIdentityCookMatrix, corners({0, 0, 0}, {0, 0, 1}, {1, 0, 0}), {0.5f, 0.25f, 1, 1});
    append_triangle(g, bounds, kIdentityCookMatrix, corners({0, 0, 0}, {0, 0, 1}, {1, 0, 0}), kWhite);
    ASSERT_EQ(g.vertices.size(), 6u);
    EXPECT_EQ(g.indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
    for (int i = 0; i < 3; ++i) {
        // The edges are (0,0,1) and (1,0,0), and their cross product is (0,1,0).
        expect_vec(g.vertices[i].normal, {0, 1, 0});  // counter-clockwise seen from +Y
        EXPECT_EQ(g.vertices[i].color, (std::array<float, 4>{0.5f, 0.25f, 1, 1}));
        EXPECT_EQ(g.vertices[i].uv, (CookVec2{0, 0}));
        EXPECT_EQ(g.vertices[i].tangent, (std::array<float, 4>{1, 0, 0, 1}));
        EXPECT_EQ(g.vertices[i].weights, (std::array<float, 4>{0, 0, 0, 0}));
    }
    EXPECT_TRUE(bounds.valid);
    EXPECT_EQ(bounds.min, (CookVec3{0, 0, 0}));
    // The box covers the triangle's points: x and z run from 0 to 1, and y has no extent.
    EXPECT_EQ(bounds.max, (CookVec3{1, 0, 1}));
}

TEST(AppendTriangle, NormalCases) {
    struct Case {
        const char* name;
        TriangleCorners corners;
        CookVec3 expected_normal0;
    };
    TriangleCorners zero_normal = corners({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
    zero_normal.normals[0] = CookVec3{0, 0, 0};
    TriangleCorners scaled_normal = corners({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
    // Has length 5 and points along +Z, while the face normal is +Y. The result (0,0,1) shows that
    // a given normal wins over the face normal and is scaled to length 1.
    scaled_normal.normals[0] = CookVec3{0, 0, 5};
    // For the collinear points the edges are (1,1,1) and (2,2,2). Their cross product is zero and
    // has no direction, hence the fixed fallback.
    const Case cases[] = {
        {"collinear points fall back to up", corners({0, 0, 0}, {1, 1, 1}, {2, 2, 2}), {0, 1, 0}},
        {"a zero corner normal becomes up, not the face normal", zero_normal, {0, 1, 0}},
        {"a corner normal is normalised", scaled_normal, {0, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MeshGeometry g;
        CookBounds bounds;
        append_triangle(g, bounds, kIdentityCookMatrix, c.corners, kWhite);
        expect_vec(g.vertices[0].normal, c.expected_normal0);
    }
}

// Points are multiplied as rows from the left, so translation sits in elements 12 to 14 and
// elements 3, 7, 11 and 15 produce w.
TEST(AppendTriangle, MatrixIsRowVectorAndZeroWLeavesThePointUndivided) {
    CookMatrix m = kIdentityCookMatrix;
    m[12] = 10;  // translation x
    m[3] = -1;   // w = 1 - x: zero for x = 1
    m[15] = 1;
    MeshGeometry g;
    CookBounds bounds;
    // Third point: x is 0.5 + 10 = 10.5 and w is 1 - 0.5 = 0.5, which gives 10.5 / 0.5 = 21 and z
    // = 1 / 0.5 = 2. The second point has w = 0, and dividing by it would give no finite position.
    append_triangle(g, bounds, m, corners({0, 0, 0}, {1, 0, 0}, {0.5f, 0, 1}), kWhite);
    expect_vec(g.vertices[0].position, {10, 0, 0});   // w = 1
    expect_vec(g.vertices[1].position, {11, 0, 0});   // w = 0: not divided
    expect_vec(g.vertices[2].position, {21, 0, 2});   // w = 0.5
}

// A suffix is tried against all names in use, generated ones included. The second "Wood" takes
// "Wood 2", so the given "Wood 2" becomes "Wood 2 2", and the next "Wood" finds 2 taken and moves
// on to 3.
TEST(AppendMaterialSlot, NamesAreMadeUniqueFromTheGivenName) {
    MeshGeometry g;
    std::vector<std::string> names;
    for (const char* name : {"Wood", "Wood", "Wood 2", "Wood", "", ""}) {
        const auto index = append_material_slot(g, name);
        // The returned index is the slot's position in material_slots, which is what submeshes
        // refer to.
        EXPECT_EQ(index, names.size());
        names.push_back(g.material_slots[index].name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Wood", "Wood 2", "Wood 2 2", "Wood 3", "Default Material",
                                               "Default Material 2"}));
    EXPECT_EQ(g.material_slots[0].material_id, StableAssetId{});
}

// Takes one index list per material slot and joins them into a single index buffer, with a submesh
// {first index, count, slot} for each list that is not empty.
TEST(FinalizeMaterialSubmeshes, Cases) {
    struct Case {
        const char* name;
        std::vector<std::vector<std::uint32_t>> lists;
        std::vector<MeshSubmesh> submeshes;
        std::vector<std::uint32_t> indices;
        std::size_t slots;
    };
    const std::vector<std::uint32_t> original{0, 1, 2, 3, 4, 5};
    // In the first case the lists hold 3, 0 and 3 indices. The second submesh starts at 3 and
    // keeps slot 2, since skipping the empty list must not renumber the slots. In the second case
    // the lists cover 5 of the mesh's 6 indices; a grouping that loses an index is given up, and
    // the mesh stays whole without submeshes or slots.
    const Case cases[] = {
        {"empty slot skipped", {{3, 4, 5}, {}, {0, 1, 2}}, {{0, 3, 0}, {3, 3, 2}}, {3, 4, 5, 0, 1, 2}, 3},
        {"five of six indices clear slots", {{0, 1, 2}, {3, 4}}, {}, original, 0},
        {"no lists change nothing", {}, {{0, 6, 0}}, original, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MeshGeometry g;
        g.indices = original;
        g.material_slots.resize(3);
        // One submesh over the whole mesh, so that clearing, replacing and leaving alone can be
        // told apart.
        g.submeshes = {{0, 6, 0}};
        finalize_material_submeshes(g, c.lists);
        EXPECT_EQ(g.submeshes, c.submeshes);
        EXPECT_EQ(g.indices, c.indices);
        EXPECT_EQ(g.material_slots.size(), c.slots);
    }
}

// The result is an optional: a mesh without triangles is reported as empty, not as a geometry with
// meaningless bounds.
TEST(PreserveAuthoredMeshGeometry, NothingAppendedGivesNothing) {
    EXPECT_FALSE(preserve_authored_mesh_geometry(MeshGeometry{}, CookBounds{}));
}

// Points at the float limits give a finite centre and size: in float the
// sum of two large bounds, or the difference of two far apart, overflows.
TEST(PreserveAuthoredMeshGeometry, BoundsNearTheFloatLimitsStayFinite) {
    const float largest = std::numeric_limits<float>::max();
    // A float ends near 3.4e38. From -3e38 to 3e38 the size would be 6e38, so it is held at the
    // largest float. For 2e38 and 3e38 the sum 5e38 already overflows before it is halved to
    // 2.5e38.
    struct Case {
        const char* what;
        float lo, hi;
        float center, size;
    } cases[] = {
        {"either side of zero", -3e38f, 3e38f, 0.0f, largest},
        {"both far out", 2e38f, 3e38f, 2.5e38f, 1e38f},
        {"both far below", -3e38f, -2e38f, -2.5e38f, 1e38f},
        {"at the limits", -largest, largest, 0.0f, largest},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MeshGeometry g;
        CookBounds bounds;
        // Only x is extreme. Y runs from 0 to 1, so its centre of 0.5 shows that the other axes
        // keep their ordinary values.
        append_triangle(g, bounds, kIdentityCookMatrix, corners({c.lo, 0, 0}, {c.hi, 0, 1}, {c.lo, 1, 0}), kWhite);
        const auto done = preserve_authored_mesh_geometry(g, bounds);
        ASSERT_TRUE(done);
        for (int a = 0; a < 3; ++a) {
            EXPECT_TRUE(std::isfinite(done->bounds_center[a])) << a;
            EXPECT_TRUE(std::isfinite(done->bounds_dimensions[a])) << a;
        }
        EXPECT_FLOAT_EQ(done->bounds_center[0], c.center);
        EXPECT_FLOAT_EQ(done->bounds_dimensions[0], c.size);
        EXPECT_FLOAT_EQ(done->bounds_center[1], 0.5f);
    }
}

TEST(PreserveAuthoredMeshGeometry, TangentsBoundsAndTopology) {
    MeshGeometry g;
    CookBounds bounds;
    TriangleCorners uv = corners({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
    // U grows towards the corner at +X and v towards the corner at +Z, so the tangent, which
    // follows u, must be +X.
    uv.texcoords = {CookVec2{0, 0}, CookVec2{0, 1}, CookVec2{1, 0}};
    append_triangle(g, bounds, kIdentityCookMatrix, uv, kWhite);
    // Equal texture coordinates: the tangent follows the first edge, here +Z.
    append_triangle(g, bounds, kIdentityCookMatrix, corners({0, 0, 2}, {0, 0, 3}, {1, 0, 2}), kWhite);
    const auto done = preserve_authored_mesh_geometry(g, bounds);
    ASSERT_TRUE(done);
    for (int i = 0; i < 3; ++i) {
        expect_vec({done->vertices[i].tangent[0], done->vertices[i].tangent[1], done->vertices[i].tangent[2]},
                   {1, 0, 0});
        // Accepts either handedness, but the sign must be exactly 1 or -1.
        EXPECT_EQ(std::fabs(done->vertices[i].tangent[3]), 1.0f);
    }
    for (int i = 3; i < 6; ++i) {
        expect_vec({done->vertices[i].tangent[0], done->vertices[i].tangent[1], done->vertices[i].tangent[2]},
                   {0, 0, 1});
    }
    // Flat in y: the dimension is held at 0.001.
    EXPECT_EQ(done->bounds_dimensions, (std::array<float, 3>{1, 0.001f, 3}));
    EXPECT_EQ(done->bounds_center, (std::array<float, 3>{0.5f, 0, 1.5f}));
    // One adjacency entry for each of the two triangles.
    EXPECT_EQ(done->surface_topology.adjacency.size(), 2u);
}

// The numbers are the point, corner and face index, in that order. They differ so that picking the
// wrong one shows up. A negative point index gives no element.
TEST(MeshCornerLookups, ElementIndexFollowsInterpolation) {
    EXPECT_EQ(mesh_corner_element_index("constant", 7, 5, 3), 0u);
    EXPECT_EQ(mesh_corner_element_index("uniform", 7, 5, 3), 3u);
    EXPECT_EQ(mesh_corner_element_index("faceVarying", 7, 5, 3), 5u);
    EXPECT_EQ(mesh_corner_element_index("vertex", 7, 5, 3), 7u);
    EXPECT_EQ(mesh_corner_element_index("varying", 7, 5, 3), 7u);
    EXPECT_FALSE(mesh_corner_element_index("vertex", -1, 5, 3));
}

// Colours are picked by face here. Face 2 lies past the two given colours and becomes white, and
// without an opacity source alpha is 1.
TEST(MeshCornerLookups, UniformColoursPerFaceWithWhiteBeyondTheValues) {
    const MeshPrimvarSource<CookVec3> colors{{{1, 0, 0}, {0, 1, 0}}, "uniform"};
    const MeshPrimvarSource<float> opacity{{0.5f}, "constant"};
    EXPECT_EQ(display_color_for_mesh_corner(colors, opacity, 0, 0, 0), (std::array<float, 4>{1, 0, 0, 0.5f}));
    EXPECT_EQ(display_color_for_mesh_corner(colors, opacity, 0, 4, 1), (std::array<float, 4>{0, 1, 0, 0.5f}));
    EXPECT_EQ(display_color_for_mesh_corner(colors, std::nullopt, 0, 8, 2), (std::array<float, 4>{1, 1, 1, 1}));
}

// A stored normal is normalised and a zero one becomes up. An index past the end, or no source at
// all, gives no normal, which differs from up: the caller can still use the face normal.
TEST(MeshCornerLookups, Normals) {
    const MeshNormalSource normals{{{0, 0, 2}, {0, 0, 0}}, "faceVarying"};
    expect_vec(*normal_for_mesh_corner(normals, 0, 0, 0), {0, 0, 1});
    expect_vec(*normal_for_mesh_corner(normals, 0, 1, 0), {0, 1, 0});
    EXPECT_FALSE(normal_for_mesh_corner(normals, 0, 2, 0));
    EXPECT_FALSE(normal_for_mesh_corner(std::nullopt, 0, 0, 0));
}

// Both limits are inclusive and are checked separately. The second argument counts indices, hence
// three per triangle.
TEST(MeshCookBudget, Boundaries) {
    EXPECT_TRUE(mesh_fits_cook_budget(kMeshCookMaxVertices, 3 * kMeshCookMaxTriangles));
    EXPECT_FALSE(mesh_fits_cook_budget(kMeshCookMaxVertices + 1, 0));
    EXPECT_FALSE(mesh_fits_cook_budget(0, 3 * kMeshCookMaxTriangles + 1));
    EXPECT_THROW(require_mesh_cook_budget(kMeshCookMaxVertices + 1, 0, kComposedMeshTooLarge), std::runtime_error);
}

}  // namespace
}  // namespace tovel

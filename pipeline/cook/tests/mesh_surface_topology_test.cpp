/*
 * Checks how surface topology is cooked into a mesh and how a surface point is carried over a
 * triangle edge. Tests build a small mesh, pass it through cooked() and read the result from
 * surface_topology: adjacency by triangle, and a two-level patch tree with the root at node 0 and
 * the leaves, which hold the triangles, after it. Edge k lies opposite corner k, so edge 2 joins
 * corners 0 and 1. The cross_surface_edge tests run on a quad that has been cooked first.
 */
#include "pipeline/cook/mesh_surface_topology.hpp"

#include "pipeline/cook/primitive_shapes.hpp"
#include "pipeline/cook/tests/cook_test_support.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tovel {
namespace {

using test::flat_geometry;

constexpr std::array<double, 16> kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// Stands for a missing neighbour and also for the missing parent of the root patch.
constexpr auto kNone = invalid_surface_index;

// Takes the mesh by value and returns the copy with its topology filled in, so a test can keep the
// result const. The patch splits expected below hold for the default options passed here.
MeshGeometry cooked(MeshGeometry geometry) {
    cook_mesh_surface_topology(geometry, kDefaultSurfaceTopologyOptions);
    return geometry;
}

// Two triangles over the unit square in the XZ plane, sharing the diagonal
// (0,0,0)-(1,0,1); with `fold` the second is bent up to stand vertically.
MeshGeometry quad(bool fold) {
    const std::array<float, 3> far = fold ? std::array<float, 3>{0, 1, 0} : std::array<float, 3>{0, 0, 1};
    // When flat, both triangles face +Y and walk the diagonal in opposite directions. Folding
    // turns the second normal to the direction (1, 0, -1), which is 90 degrees from the first.
    return flat_geometry({{{{0, 0, 0}, {1, 0, 1}, {1, 0, 0}}}, {{{0, 0, 0}, far, {1, 0, 1}}}});
}

TEST(MeshSurfaceTopology, SingleTriangle) {
    const auto g = cooked(flat_geometry({{{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}}}));
    const auto& t = g.surface_topology;
    EXPECT_EQ(t.version, 1u);
    ASSERT_EQ(t.adjacency.size(), 1u);
    EXPECT_EQ(t.adjacency[0].edge_flags, (std::array<std::uint8_t, 3>{1, 1, 1}));
    EXPECT_EQ(t.adjacency[0].neighbor, (std::array<std::uint32_t, 3>{kNone, kNone, kNone}));
    // An open edge has flag 1 and no neighbour. Its neighbour edge is 255, because 0 to 2 are real
    // edge numbers.
    EXPECT_EQ(t.adjacency[0].neighbor_edge, (std::array<std::uint8_t, 3>{255, 255, 255}));
    // Even one triangle gives two nodes, a root and a leaf. triangle_patches holds node numbers,
    // so triangle 0 maps to 1 and not to 0.
    ASSERT_EQ(t.patches.size(), 2u);
    EXPECT_EQ(t.patches[0].parent, kNone);
    EXPECT_EQ(t.patches[0].first_child, 1u);
    EXPECT_EQ(t.patches[0].child_count, 1u);
    EXPECT_EQ(t.patches[0].triangle_count, 1u);
    EXPECT_FLOAT_EQ(t.patches[0].area, 0.5f);
    EXPECT_EQ(t.patches[1].parent, 0u);
    EXPECT_EQ(t.patches[1].triangle_count, 1u);
    EXPECT_EQ(t.patch_triangles, std::vector<std::uint32_t>{0});
    EXPECT_EQ(t.triangle_patches, std::vector<std::uint32_t>{1});
}

TEST(MeshSurfaceTopology, FlatAndFoldedQuad) {
    struct Case {
        bool fold;
        std::uint8_t shared_flags;
        // Includes the root: 2 means that both triangles share a leaf, 3 that the crease put them
        // in separate leaves.
        std::size_t patch_nodes;
    };
    for (const Case c : {Case{false, 0, 2}, Case{true, surface_edge_crease, 3}}) {
        SCOPED_TRACE(c.fold ? "folded" : "flat");
        const auto g = cooked(quad(c.fold));
        const auto& a = g.surface_topology.adjacency;
        ASSERT_EQ(a.size(), 2u);
        // Triangle 0's edge 1 runs corner 2 -> corner 0; the diagonal is its edge 0 (corners 1-2)?
        // Corners of 0: (0,0,0) (1,0,1) (1,0,0): the diagonal joins corners 0 and 1, edge 2.
        // Corners of 1: (0,0,0) far (1,0,1): the diagonal joins corners 0 and 2, edge 1.
        EXPECT_EQ(a[0].neighbor, (std::array<std::uint32_t, 3>{kNone, kNone, 1}));
        // The link must agree from both sides: triangle 0 names edge 1 of triangle 1, and triangle
        // 1 names edge 2 of triangle 0.
        EXPECT_EQ(a[0].neighbor_edge[2], 1);
        EXPECT_EQ(a[1].neighbor, (std::array<std::uint32_t, 3>{kNone, 0, kNone}));
        EXPECT_EQ(a[1].neighbor_edge[1], 2);
        // The fold changes only the flag of the shared edge. The neighbour links checked above are
        // the same in both cases.
        EXPECT_EQ(a[0].edge_flags, (std::array<std::uint8_t, 3>{1, 1, c.shared_flags}));
        EXPECT_EQ(a[1].edge_flags, (std::array<std::uint8_t, 3>{1, c.shared_flags, 1}));
        EXPECT_EQ(g.surface_topology.patches.size(), c.patch_nodes);
    }
}

TEST(MeshSurfaceTopology, MaterialSeamSplitsPatches) {
    auto g = quad(false);
    // Two ranges of three indices with different last values give the triangles different
    // materials. The quad is flat, so the seam alone must cause the split into a root and two
    // leaves.
    g.submeshes = {{0, 3, 0}, {3, 3, 1}};
    g = cooked(g);
    EXPECT_EQ(g.surface_topology.adjacency[0].edge_flags[2], surface_edge_material_seam);
    EXPECT_EQ(g.surface_topology.patches.size(), 3u);
}

TEST(MeshSurfaceTopology, CubeCreasesEveryFaceBoundary) {
    MeshGeometry g;
    append_primitive_shape_geometry(g, PrimitiveShapeKind::cube, {1, 1, 1}, {1, 1, 1, 1}, kIdentity);
    g = cooked(g);
    int creases = 0;
    for (const auto& a : g.surface_topology.adjacency) {
        for (int k = 0; k < 3; ++k) {
            // A closed cube has no open edge. Its faces have four vertices of their own, so this
            // holds only if edges are matched by position and not by vertex index.
            EXPECT_NE(a.neighbor[k], kNone);
            // Twelve triangles have 36 edge slots. The 12 that are not creases are the six face
            // diagonals, seen from both sides, and they carry no flag.
            if (a.edge_flags[k] == surface_edge_crease) ++creases;
            else EXPECT_EQ(a.edge_flags[k], 0);
        }
    }
    EXPECT_EQ(creases, 24);  // 12 edges, seen from both sides
    ASSERT_EQ(g.surface_topology.patches.size(), 7u);
    for (std::size_t p = 1; p < 7; ++p) EXPECT_EQ(g.surface_topology.patches[p].triangle_count, 2u);
}

TEST(MeshSurfaceTopology, CoplanarStripFillsPatchesBreadthFirstUpToTheLimit) {
    // 100 triangles in a strip along X, each sharing edges with its neighbours.
    MeshGeometry g;
    // Each step adds a unit square as two triangles. No vertex is shared through the indices, so
    // neighbours again have to be found by position.
    for (int i = 0; i < 50; ++i) {
        const float x = static_cast<float>(i);
        for (const auto& tri : {std::array<std::array<float, 3>, 3>{{{x, 0, 0}, {x, 0, 1}, {x + 1, 0, 0}}},
                                std::array<std::array<float, 3>, 3>{{{x + 1, 0, 0}, {x, 0, 1}, {x + 1, 0, 1}}}}) {
            for (const auto& p : tri) {
                MeshVertex v;
                v.position = p;
                g.indices.push_back(static_cast<std::uint32_t>(g.vertices.size()));
                g.vertices.push_back(v);
            }
        }
    }
    g = cooked(g);
    const auto& t = g.surface_topology;
    // The strip is flat and of one material, so only the size limit divides it: 64 + 36 triangles
    // in two leaves, plus the root.
    ASSERT_EQ(t.patches.size(), 3u);
    EXPECT_EQ(t.patches[0].child_count, 2u);
    EXPECT_EQ(t.patches[1].triangle_count, 64u);
    EXPECT_EQ(t.patches[2].triangle_count, 36u);
    // first_triangle is an offset into patch_triangles, where the triangles of the second leaf
    // follow the 64 of the first.
    EXPECT_EQ(t.patches[2].first_triangle, 64u);
    // In a strip, breadth first from triangle 0 is simply 0, 1, 2, ...
    for (std::uint32_t i = 0; i < 100; ++i) EXPECT_EQ(t.patch_triangles[i], i);
    EXPECT_EQ(t.triangle_patches[63], 1u);
    EXPECT_EQ(t.triangle_patches[64], 2u);
    // 100 triangles of area 0.5 add up to 50; the tolerance leaves room for rounding in the sum.
    EXPECT_NEAR(t.patches[0].area, 50.0f, 1e-4);
    EXPECT_FLOAT_EQ(t.patches[0].max_normal_angle, 0.0f);
}

TEST(MeshSurfaceTopology, ThreeTrianglesOnOneEdgeAreNonManifold) {
    const auto g = cooked(flat_geometry({{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
                                         {{{0, 0, 0}, {1, 0, 0}, {0, -1, 0}}},
                                         {{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}}}));
    for (const auto& a : g.surface_topology.adjacency) {
        // The shared edge joins corners 0 and 1 in all three triangles, so it is edge 2. With two
        // possible partners none is picked, and the edge stays without a neighbour.
        EXPECT_EQ(a.edge_flags[2], surface_edge_non_manifold);
        EXPECT_EQ(a.neighbor[2], kNone);
    }
}

TEST(MeshSurfaceTopology, BadIndexAndDegenerateTrianglesStandAlone) {
    auto g = quad(false);
    // The quad uses six indices, so these two triples become triangles 2 and 3.
    g.indices.insert(g.indices.end(), {0, 1, 99});  // past the vertex list
    g.indices.insert(g.indices.end(), {0, 0, 1});   // zero area
    g = cooked(g);
    const auto& t = g.surface_topology;
    for (std::uint32_t tri : {2u, 3u}) {
        EXPECT_EQ(t.adjacency[tri].edge_flags, (std::array<std::uint8_t, 3>{16, 16, 16}));
        // A rejected triangle still gets a leaf of its own, so triangle_patches has a usable entry
        // for it.
        EXPECT_EQ(t.patches[t.triangle_patches[tri]].triangle_count, 1u);
    }
    // The quad's own outer edges stay open: the bad triangles are not neighbours.
    EXPECT_EQ(t.adjacency[0].neighbor[2], 1u);
    // The root, one leaf for the quad and one for each of the two bad triangles.
    EXPECT_EQ(t.patches.size(), 4u);
}

TEST(MeshSurfaceTopology, TooFewIndicesGiveAnEmptyTopology) {
    MeshGeometry g = quad(false);
    // Two indices make no triangle. The list is not empty, so the vertices are not read in threes
    // either, as they are once the indices are cleared.
    g.indices.resize(2);
    // Old patches are planted here to show that the cook clears them even when it has nothing to
    // build.
    g.surface_topology.patches.resize(3);
    g = cooked(g);
    EXPECT_EQ(g.surface_topology, MeshSurfaceTopology{});
    EXPECT_EQ(g.surface_topology.version, 1u);
}

TEST(MeshSurfaceTopology, UnindexedGeometryReadsVertexTriples) {
    auto g = quad(false);
    g.indices.clear();
    g = cooked(g);
    EXPECT_EQ(mesh_triangle_count(g), 2u);
    EXPECT_EQ(g.surface_topology.adjacency[0].neighbor[2], 1u);
}

TEST(CrossSurfaceEdge, CentreOfOneTriangleLandsOnItsNeighbourWithANegativeWeight) {
    const auto g = cooked(quad(false));
    // The point keeps its place in space and only its weights change: on triangle 1 they are (2/3,
    // -1/3, 2/3).
    const auto crossed = cross_surface_edge(g, {0, {1.0f / 3, 1.0f / 3, 1.0f / 3}}, 2);
    ASSERT_TRUE(crossed.has_value());
    EXPECT_EQ(crossed->triangle, 1u);
    const auto& w = crossed->barycentric;
    EXPECT_NEAR(w[0] + w[1] + w[2], 1.0f, 1e-5);
    // A negative weight says that the point lies outside triangle 1. The weights are not clamped,
    // so they still sum to 1.
    EXPECT_TRUE(w[0] < 0 || w[1] < 0 || w[2] < 0);
    // The centre of triangle 0 is (2/3, 0, 1/3); on triangle 1 that is -1/3 of its far corner.
    EXPECT_NEAR(w[1], -1.0f / 3, 1e-5);
}

TEST(CrossSurfaceEdge, RefusesWhatItCannotCross) {
    const auto g = cooked(quad(false));
    EXPECT_FALSE(cross_surface_edge(g, {0, {1, 0, 0}}, 0));  // open edge
    EXPECT_FALSE(cross_surface_edge(g, {0, {1, 0, 0}}, 3));  // no such edge
    EXPECT_FALSE(cross_surface_edge(g, {5, {1, 0, 0}}, 2));  // no such triangle
}

}  // namespace
}  // namespace tovel

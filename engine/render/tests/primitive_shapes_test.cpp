/*
 * Checks the vertex lists built for the primitive shapes. One test maps shape kinds to primitives
 * and checks counts, size and vertex attributes; the other checks which way the cube's triangles
 * face. The lists are read as plain triangles, three vertices at a time.
 */
#include "engine/render/geometry/primitive_shapes.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tovel::runtime {
namespace {

float dot3(const std::array<float, 3>& a, const std::array<float, 3>& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

TEST(PrimitiveShapes, CountsKindsAndVertexInvariants) {
    struct Case {
        std::uint32_t kind;
        int index;
        std::size_t vertices;
        float max_extent;
    };
    // A cube has 6 faces of 2 triangles, so 6 * 2 * 3 = 36 vertices. Kind 7 names no shape of its
    // own and is expected to fall back to the cube.
    const Case cases[] = {
        {0, kPrimitiveCube, 36, 0.5f},   {1, kPrimitiveSphere, 6912, 0.5f}, {2, kPrimitiveCylinder, 768, 0.5f},
        {3, kPrimitiveCone, 384, 0.5f},  {7, kPrimitiveCube, 36, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(primitive_index_for_shape_kind(c.kind), c.index);
        const auto vertices = build_primitive_vertices(c.index);
        EXPECT_EQ(vertices.size(), c.vertices);
        for (const WorldLitVertex& v : vertices) {
            for (float p : v.position) EXPECT_LE(std::fabs(p), c.max_extent + 1e-5f);
            EXPECT_NEAR(dot3(v.normal, v.normal), 1.0f, 1e-4f);
            const std::array<float, 3> t{v.tangent[0], v.tangent[1], v.tangent[2]};
            EXPECT_NEAR(dot3(t, v.normal), 0.0f, 1e-4f);
            // The fourth tangent component is a sign, +1 or -1, that gives the bitangent's
            // direction.
            EXPECT_EQ(std::fabs(v.tangent[3]), 1.0f);
            EXPECT_EQ(v.color, (std::array<float, 4>{1, 1, 1, 1}));
            EXPECT_EQ(v.material, (std::array<float, 4>{0, 0.55f, 0, 0}));
        }
    }
}

TEST(PrimitiveShapes, CubeTrianglesFaceOutwardCounterClockwise) {
    const auto v = build_primitive_vertices(kPrimitiveCube);
    for (std::size_t i = 0; i < v.size(); i += 3) {
        const auto& a = v[i].position;
        const auto& b = v[i + 1].position;
        const auto& c = v[i + 2].position;
        const std::array<float, 3> e1{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const std::array<float, 3> e2{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const std::array<float, 3> n{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                     e1[0] * e2[1] - e1[1] * e2[0]};
        const std::array<float, 3> centre{(a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3, (a[2] + b[2] + c[2]) / 3};
        // The cube is centred on the origin, so a triangle's centre also points outward from it. A
        // reversed winding would flip n and make the product negative.
        EXPECT_GT(dot3(n, centre), 0.0f) << "triangle " << i / 3;
        EXPECT_GT(dot3(n, v[i].normal), 0.0f) << "triangle " << i / 3;
    }
}

} // namespace
} // namespace tovel::runtime

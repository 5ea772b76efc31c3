/*
 * Builds the four shapes as plain triangle lists on the CPU and caches one GPU vertex buffer for
 * each. retained_primitive_buffer turns a shape kind into an index, has build_primitive_vertices
 * run the matching append function and uploads the result into a function-static array that later
 * calls read. The shape builders pass each corner through append_world_lit_vertex, which makes
 * normal and tangent orthonormal. destroy_retained_primitive_buffers empties the array, so the
 * next request uploads again. The cache takes no lock of its own.
 */
#include "engine/render/geometry/primitive_shapes.hpp"

#include "engine/core/scene/component_payloads.hpp"

#include <array>
#include <cmath>

namespace tovel::runtime {

namespace {

using V3 = std::array<float, 3>;
constexpr float kPi = 3.14159265358979f;

// Gives exactly zero for a vector no longer than 1e-6 instead of dividing by its length;
// append_world_lit_vertex compares against that exact zero to detect an unusable tangent.
V3 normalized(V3 v) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length <= 1e-6f) return {0.0f, 0.0f, 0.0f};
    return {v[0] / length, v[1] / length, v[2] / length};
}

// Writes 36 unshared vertices so that each face keeps its own flat normal and a full 0..1 texture
// square. Each tangent runs from corner 0 to corner 1, the way u grows.
void append_cube(std::vector<WorldLitVertex>& out) {
    struct Face {
        std::array<V3, 4> corners;
        V3 tangent;
    };
    const float h = 0.5f;
    const Face faces[] = {
        {{{{-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}}}, {1, 0, 0}},
        {{{{h, -h, -h}, {-h, -h, -h}, {-h, h, -h}, {h, h, -h}}}, {-1, 0, 0}},
        {{{{-h, -h, -h}, {-h, -h, h}, {-h, h, h}, {-h, h, -h}}}, {0, 0, 1}},
        {{{{h, -h, h}, {h, -h, -h}, {h, h, -h}, {h, h, h}}}, {0, 0, -1}},
        {{{{-h, h, -h}, {-h, h, h}, {h, h, h}, {h, h, -h}}}, {0, 0, 1}},
        {{{{-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}}}, {1, 0, 0}},
    };
    const std::array<std::array<float, 2>, 4> uvs{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
    for (const Face& face : faces) {
        // The face normal: the corner signs shared by all four corners.
        const V3& a = face.corners[0];
        const V3& b = face.corners[1];
        const V3& c = face.corners[2];
        const V3 e1{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const V3 e2{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        // The cross product points outward only because the corners run counter-clockwise seen
        // from outside: on the first face, edges (1,0,0) and (1,1,0) give (0,0,1). Reversing a
        // face's corners would flip both its normal and its winding.
        const V3 normal = normalized({e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                      e1[0] * e2[1] - e1[1] * e2[0]});
        for (int corner : {0, 1, 2, 0, 2, 3}) {
            append_world_lit_vertex(out, face.corners[corner], normal, uvs[corner], face.tangent, 1.0f);
        }
    }
}

// 24 x 48 quads of two triangles give 6,912 vertices, with v growing from the bottom pole (i = 0)
// to the top (i = 24). j runs to 48 instead of wrapping to 0, so the seam has its own vertices
// with u = 1.
void append_sphere(std::vector<WorldLitVertex>& out) {
    constexpr int bands = 24;
    constexpr int segments = 48;
    const auto vertex = [&](int i, int j) {
        const float phi = (static_cast<float>(i) / bands - 0.5f) * kPi;
        const float theta = static_cast<float>(j) / segments * 2.0f * kPi;
        const V3 unit{std::cos(phi) * std::cos(theta), std::sin(phi), std::cos(phi) * std::sin(theta)};
        // The unit vector is the normal and, halved, the position. The tangent depends on theta
        // alone, so it keeps its length at the poles, where neighbouring positions coincide.
        append_world_lit_vertex(out, {0.5f * unit[0], 0.5f * unit[1], 0.5f * unit[2]}, unit,
                                {static_cast<float>(j) / segments, static_cast<float>(i) / bands},
                                {-std::sin(theta), 0.0f, std::cos(theta)}, -1.0f);
    };
    for (int i = 0; i < bands; ++i) {
        for (int j = 1; j <= segments; ++j) {
            vertex(i, j - 1);
            vertex(i + 1, j);
            vertex(i, j);
            vertex(i, j - 1);
            vertex(i + 1, j - 1);
            vertex(i + 1, j);
        }
    }
}

// Point i of 64 on the circle of radius 0.5: rim(16, y) is about (0, y, 0.5). The 64 must equal
// `segments` in the cylinder and cone, which compute their normals from their own angles.
V3 rim(int i, float y) {
    const float theta = static_cast<float>(i) / 64.0f * 2.0f * kPi;
    return {0.5f * std::cos(theta), y, 0.5f * std::sin(theta)};
}

std::array<float, 2> cap_uv(V3 p) { return {0.5f + p[0], 0.5f + p[2]}; }

// Each segment emits two side triangles and one triangle per cap, 768 vertices in all. Rim points
// are repeated because side and cap need different normals and texture coordinates.
void append_cylinder(std::vector<WorldLitVertex>& out) {
    constexpr int segments = 64;
    for (int i = 0; i < segments; ++i) {
        const float t0 = static_cast<float>(i) / segments * 2.0f * kPi;
        const float t1 = static_cast<float>(i + 1) / segments * 2.0f * kPi;
        const V3 b0 = rim(i, -0.5f), b1 = rim(i + 1, -0.5f), top0 = rim(i, 0.5f), top1 = rim(i + 1, 0.5f);
        const V3 n0{std::cos(t0), 0.0f, std::sin(t0)}, n1{std::cos(t1), 0.0f, std::sin(t1)};
        const V3 g0{-std::sin(t0), 0.0f, std::cos(t0)}, g1{-std::sin(t1), 0.0f, std::cos(t1)};
        const float u0 = static_cast<float>(i) / segments, u1 = static_cast<float>(i + 1) / segments;
        append_world_lit_vertex(out, b0, n0, {u0, 0.0f}, g0, 1.0f);
        append_world_lit_vertex(out, top1, n1, {u1, 1.0f}, g1, 1.0f);
        append_world_lit_vertex(out, b1, n1, {u1, 0.0f}, g1, 1.0f);
        append_world_lit_vertex(out, b0, n0, {u0, 0.0f}, g0, 1.0f);
        append_world_lit_vertex(out, top0, n0, {u0, 1.0f}, g0, 1.0f);
        append_world_lit_vertex(out, top1, n1, {u1, 1.0f}, g1, 1.0f);
        const V3 top_centre{0.0f, 0.5f, 0.0f}, bottom_centre{0.0f, -0.5f, 0.0f};
        // The caps run round in opposite orders so that both face outward. Their tangent signs
        // differ as well: with tangent +x, normal cross tangent is -z on top and +z below, and the
        // sign turns both to +z, the way v grows in cap_uv.
        append_world_lit_vertex(out, top_centre, {0, 1, 0}, {0.5f, 0.5f}, {1, 0, 0}, -1.0f);
        append_world_lit_vertex(out, top1, {0, 1, 0}, cap_uv(top1), {1, 0, 0}, -1.0f);
        append_world_lit_vertex(out, top0, {0, 1, 0}, cap_uv(top0), {1, 0, 0}, -1.0f);
        append_world_lit_vertex(out, bottom_centre, {0, -1, 0}, {0.5f, 0.5f}, {1, 0, 0}, 1.0f);
        append_world_lit_vertex(out, b0, {0, -1, 0}, cap_uv(b0), {1, 0, 0}, 1.0f);
        append_world_lit_vertex(out, b1, {0, -1, 0}, cap_uv(b1), {1, 0, 0}, 1.0f);
    }
}

void append_cone(std::vector<WorldLitVertex>& out) {
    constexpr int segments = 64;
    const V3 apex{0.0f, 0.5f, 0.0f};
    for (int i = 0; i < segments; ++i) {
        const float t0 = static_cast<float>(i) / segments * 2.0f * kPi;
        const float t1 = static_cast<float>(i + 1) / segments * 2.0f * kPi;
        const float tm = (static_cast<float>(i) + 0.5f) / segments * 2.0f * kPi;
        const V3 b0 = rim(i, -0.5f), b1 = rim(i + 1, -0.5f);
        // The 0.5 is radius over height (0.5 / 1), which tilts the normal to stand square on the
        // slanted side; it has to change with either dimension.
        const V3 n0 = normalized({std::cos(t0), 0.5f, std::sin(t0)});
        const V3 n1 = normalized({std::cos(t1), 0.5f, std::sin(t1)});
        // Every segment gets its own apex vertex, with the mean of its two rim normals and the
        // middle angle and u, since the tip has no single normal or tangent.
        const V3 na = normalized({n0[0] + n1[0], n0[1] + n1[1], n0[2] + n1[2]});
        append_world_lit_vertex(out, b0, n0, {static_cast<float>(i) / segments, 0.0f}, {-std::sin(t0), 0, std::cos(t0)}, -1.0f);
        append_world_lit_vertex(out, apex, na, {(static_cast<float>(i) + 0.5f) / segments, 1.0f},
                                {-std::sin(tm), 0, std::cos(tm)}, -1.0f);
        append_world_lit_vertex(out, b1, n1, {static_cast<float>(i + 1) / segments, 0.0f},
                                {-std::sin(t1), 0, std::cos(t1)}, -1.0f);
        append_world_lit_vertex(out, {0.0f, -0.5f, 0.0f}, {0, -1, 0}, {0.5f, 0.5f}, {1, 0, 0}, 1.0f);
        append_world_lit_vertex(out, b0, {0, -1, 0}, cap_uv(b0), {1, 0, 0}, 1.0f);
        append_world_lit_vertex(out, b1, {0, -1, 0}, cap_uv(b1), {1, 0, 0}, 1.0f);
    }
}

std::array<RetainedPrimitiveBuffer, 4>& primitive_buffers() {
    static std::array<RetainedPrimitiveBuffer, 4> buffers{};
    return buffers;
}

} // namespace

void append_world_lit_vertex(std::vector<WorldLitVertex>& out, std::array<float, 3> position,
                             std::array<float, 3> normal, std::array<float, 2> texcoord, std::array<float, 3> tangent,
                             float tangent_sign, std::array<float, 4> color, std::array<float, 4> material) {
    const V3 n = normalized(normal);
    const float d = n[0] * tangent[0] + n[1] * tangent[1] + n[2] * tangent[2];
    // Removes the tangent's part along the normal: normal (0,1,0) with tangent (1,1,0) gives d = 1
    // and leaves (1,0,0).
    V3 t = normalized({tangent[0] - n[0] * d, tangent[1] - n[1] * d, tangent[2] - n[2] * d});
    if (t == V3{0.0f, 0.0f, 0.0f}) {
        // Reached when the tangent is zero or parallel to the normal. The reference axis switches
        // from x to y once the normal leans strongly along x, so the cross product cannot vanish
        // for a unit normal.
        const V3 ref = std::fabs(n[0]) > 0.75f ? V3{0.0f, 1.0f, 0.0f} : V3{1.0f, 0.0f, 0.0f};
        t = normalized({ref[1] * n[2] - ref[2] * n[1], ref[2] * n[0] - ref[0] * n[2], ref[0] * n[1] - ref[1] * n[0]});
    }
    WorldLitVertex v;
    v.position = position;
    v.normal = n;
    v.color = color;
    v.material = material;
    v.texcoord = texcoord;
    v.tangent = {t[0], t[1], t[2], tangent_sign};
    out.push_back(v);
}

int primitive_index_for_shape_kind(std::uint32_t shape_kind) {
    switch (static_cast<RenderShape::Kind>(shape_kind)) {
    case RenderShape::Kind::sphere: return kPrimitiveSphere;
    case RenderShape::Kind::cylinder: return kPrimitiveCylinder;
    case RenderShape::Kind::cone: return kPrimitiveCone;
    default: return kPrimitiveCube;
    }
}

std::vector<WorldLitVertex> build_primitive_vertices(int primitive_index) {
    std::vector<WorldLitVertex> vertices;
    switch (primitive_index) {
    case kPrimitiveSphere: append_sphere(vertices); break;
    case kPrimitiveCylinder: append_cylinder(vertices); break;
    case kPrimitiveCone: append_cone(vertices); break;
    default: append_cube(vertices); break;
    }
    return vertices;
}

const RetainedPrimitiveBuffer* retained_primitive_buffer(std::uint32_t shape_kind) {
    RetainedPrimitiveBuffer& entry = primitive_buffers()[static_cast<std::size_t>(primitive_index_for_shape_kind(shape_kind))];
    // vertex_count is set only after the buffer was made, so a failed attempt leaves the entry
    // empty and the next call builds it again.
    if (entry.buffer.id != 0 && entry.vertex_count >= 1) return &entry;
    const std::vector<WorldLitVertex> vertices = build_primitive_vertices(primitive_index_for_shape_kind(shape_kind));
    sg_buffer_desc desc{};
    desc.data = {vertices.data(), vertices.size() * sizeof(WorldLitVertex)};
    desc.label = "tovel-retained-primitive-vertices";
    entry.buffer = sg_make_buffer(&desc);
    if (entry.buffer.id == 0) return nullptr;
    entry.vertex_count = static_cast<int>(vertices.size());
    return &entry;
}

void destroy_retained_primitive_buffers() {
    for (RetainedPrimitiveBuffer& entry : primitive_buffers()) {
        if (entry.buffer.id != 0) sg_destroy_buffer(entry.buffer);
        entry = {};
    }
}

} // namespace tovel::runtime

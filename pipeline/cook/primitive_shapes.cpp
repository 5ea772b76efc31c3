/*
 * Appends tessellated cubes, spheres, cylinders and cones to an existing mesh and recomputes its
 * bounds. The entry point looks up how much a kind adds, checks the budget, and only then lets a
 * builder push transformed vertices and indices into the caller's geometry. The builder returns
 * absolute vertex indices, so a shape can follow whatever the mesh already holds. Bounds are not
 * updated while appending; the caller recomputes them after the last shape.
 */
#include "pipeline/cook/primitive_shapes.hpp"

#include "pipeline/cook/mesh_cook_budget.hpp"
#include "pipeline/cook/mesh_geometry_builder.hpp"

#include <algorithm>
#include <cmath>

namespace tovel {

namespace {

using Vec3 = std::array<float, 3>;

// The fixed numbers in shape_counts follow from these two values and must change with them.
constexpr int kSegments = 24;
constexpr int kRings = 12;
// Angles are computed in single precision with these exact constants, so the
// generated positions do not depend on the platform's double-precision pi.
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

// Column 24 closes the circle at the angle of a full turn, so loops run to kSegments inclusive and
// make 25 columns, the last one lying on the first.
float column_angle(int i) { return (static_cast<float>(i) * kTwoPi) / static_cast<float>(kSegments); }
float ring_angle(int c) { return (static_cast<float>(c) * kPi) / static_cast<float>(kRings); }

Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Keeps a reference to the geometry but copies the colour and the matrix, so it must not outlive
// the geometry it fills.
class ShapeBuilder {
public:
    ShapeBuilder(MeshGeometry& geometry, const std::array<float, 4>& color, const std::array<double, 16>& transform)
        : geometry_(geometry), color_(color), m_(transform) {}

    std::uint32_t vertex(const Vec3& position, const Vec3& normal) {
        const double x = position[0], y = position[1], z = position[2];
        const double nx = normal[0], ny = normal[1], nz = normal[2];
        MeshVertex v;
        // Row-vector layout: elements 12 to 14 hold the translation. The sums run in double and
        // are narrowed to float only at the end.
        v.position = {static_cast<float>(x * m_[0] + y * m_[4] + z * m_[8] + m_[12]),
                      static_cast<float>(x * m_[1] + y * m_[5] + z * m_[9] + m_[13]),
                      static_cast<float>(x * m_[2] + y * m_[6] + z * m_[10] + m_[14])};
        // A normal is a direction, so the translation is left out.
        double n[3] = {nx * m_[0] + ny * m_[4] + nz * m_[8], nx * m_[1] + ny * m_[5] + nz * m_[9],
                       nx * m_[2] + ny * m_[6] + nz * m_[10]};
        const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // The matrix may scale the normal, so it is brought back to unit length; one that has
        // shrunk to almost nothing stays as it is, which avoids dividing by zero.
        if (len > 1e-6) {
            for (double& c : n) c /= len;
        }
        v.normal = {static_cast<float>(n[0]), static_cast<float>(n[1]), static_cast<float>(n[2])};
        v.color = color_;
        v.uv = {0.0f, 0.0f};
        v.tangent = {1.0f, 0.0f, 0.0f, 1.0f};
        v.joints = {0, 0, 0, 0};
        v.weights = {0.0f, 0.0f, 0.0f, 0.0f};
        geometry_.vertices.push_back(v);
        return static_cast<std::uint32_t>(geometry_.vertices.size() - 1);
    }

    void triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        geometry_.indices.insert(geometry_.indices.end(), {a, b, c});
    }

private:
    MeshGeometry& geometry_;
    std::array<float, 4> color_;
    std::array<double, 16> m_;
};

// A fan of 24 triangles around a centre vertex, 26 vertices in all. The disc has its own rim
// vertices because its flat normal differs from that of the side it closes.
void append_disc(ShapeBuilder& builder, float y, float radius_x, float radius_z, bool facing_up) {
    const float d = facing_up ? 1.0f : -1.0f;
    const Vec3 normal{0.0f, d, 0.0f};
    const std::uint32_t center = builder.vertex({0.0f, y, 0.0f}, normal);
    const std::uint32_t rim = center + 1;
    for (int i = 0; i <= kSegments; ++i) {
        const float phi = column_angle(i);
        builder.vertex({radius_x * std::cos(phi), y, radius_z * std::sin(phi)}, normal);
    }
    for (std::uint32_t i = 0; i < kSegments; ++i) {
        // The two orders give opposite windings, so the geometric normal of each triangle agrees
        // with the vertex normal.
        if (facing_up) {
            builder.triangle(center, rim + i + 1, rim + i);
        } else {
            builder.triangle(center, rim + i, rim + i + 1);
        }
    }
}

// Each face has four vertices of its own, since a shared corner could hold only one of the three
// normals that meet there.
void append_cube(ShapeBuilder& builder, float hx, float hy, float hz) {
    static constexpr std::array<Vec3, 6> kNormals{
        Vec3{1, 0, 0}, Vec3{-1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, -1, 0}, Vec3{0, 0, 1}, Vec3{0, 0, -1}};
    for (const Vec3& n : kNormals) {
        // The helper axis must not be parallel to the normal, or the cross product would vanish.
        // For n = (1, 0, 0) it is y, giving t = (0, 0, -1) and b = (0, 1, 0), and t x b is n
        // again; corner(-1, -1) is then (hx, -hy, hz).
        const Vec3 up = std::fabs(n[1]) > 0.5f ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
        const Vec3 t = cross(up, n);
        const Vec3 b = cross(n, t);
        auto corner = [&](float st, float sb) {
            return Vec3{(n[0] + st * t[0] + sb * b[0]) * hx, (n[1] + st * t[1] + sb * b[1]) * hy,
                        (n[2] + st * t[2] + sb * b[2]) * hz};
        };
        const std::uint32_t q0 = builder.vertex(corner(-1, -1), n);
        const std::uint32_t q1 = builder.vertex(corner(1, -1), n);
        const std::uint32_t q2 = builder.vertex(corner(1, 1), n);
        const std::uint32_t q3 = builder.vertex(corner(-1, 1), n);
        builder.triangle(q0, q1, q2);
        builder.triangle(q0, q2, q3);
    }
}

// A grid of 13 rings by 25 columns from the top pole to the bottom one. The vertices of a pole
// ring coincide up to rounding, so one of the two triangles in each cell there has next to no
// area; they are kept, which makes the index count a plain 12 * 24 * 6.
void append_sphere(ShapeBuilder& builder, float hx, float hy, float hz) {
    constexpr std::uint32_t kColumns = kSegments + 1;
    std::uint32_t first = 0;
    for (int c = 0; c <= kRings; ++c) {
        const float theta = ring_angle(c);
        for (int i = 0; i <= kSegments; ++i) {
            const float phi = column_angle(i);
            const Vec3 u{std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
            const std::uint32_t index = builder.vertex({hx * u[0], hy * u[1], hz * u[2]}, u);
            // Remembers where the grid begins, as the mesh may already hold vertices.
            if (c == 0 && i == 0) first = index;
        }
    }
    for (std::uint32_t c = 0; c < kRings; ++c) {
        for (std::uint32_t i = 0; i < kSegments; ++i) {
            // For ring 1, column 2 this gives a = first + 27, b = first + 28, d = first + 52 and e
            // = first + 53.
            const std::uint32_t a = first + c * kColumns + i;
            const std::uint32_t b = a + 1;
            const std::uint32_t d = a + kColumns;
            const std::uint32_t e = d + 1;
            builder.triangle(a, e, b);
            builder.triangle(a, d, e);
        }
    }
}

void append_cylinder(ShapeBuilder& builder, float hx, float hy, float hz) {
    std::uint32_t first = 0;
    for (int i = 0; i <= kSegments; ++i) {
        const float phi = column_angle(i);
        const Vec3 normal{std::cos(phi), 0.0f, std::sin(phi)};
        const std::uint32_t bottom = builder.vertex({hx * std::cos(phi), -hy, hz * std::sin(phi)}, normal);
        builder.vertex({hx * std::cos(phi), hy, hz * std::sin(phi)}, normal);
        if (i == 0) first = bottom;
    }
    for (std::uint32_t i = 0; i < kSegments; ++i) {
        // Bottom and top vertices alternate, so a column takes two indices: column 3 has its
        // bottom at first + 6 and its top at first + 7, with the next column at first + 8 and
        // first + 9.
        const std::uint32_t b0 = first + 2 * i;
        const std::uint32_t t0 = b0 + 1;
        const std::uint32_t b1 = b0 + 2;
        const std::uint32_t t1 = b0 + 3;
        builder.triangle(b0, t1, t0);
        builder.triangle(b0, b1, t1);
    }
    append_disc(builder, hy, hx, hz, true);
    append_disc(builder, -hy, hx, hz, false);
}

// The side uses three vertices per segment, because the apex needs a different normal for each
// one; hy is half of height.
void append_cone(ShapeBuilder& builder, float hx, float hy, float hz, float height) {
    // The side normal leans up by alpha. With radius 1 and height 2, ca is about 0.894 and sa
    // about 0.447, which is perpendicular to the slope from (1, -1) to (0, 1).
    const float alpha = std::atan2(std::max(hx, hz), height);
    const float ca = std::cos(alpha);
    const float sa = std::sin(alpha);
    for (int s = 1; s <= kSegments; ++s) {
        const float e = column_angle(s - 1);
        const float g = column_angle(s);
        // The apex normal points along the middle of the segment, between those of its two base
        // corners.
        const float m = (e + g) / 2.0f;
        const std::uint32_t base_e =
            builder.vertex({hx * std::cos(e), -hy, hz * std::sin(e)}, {ca * std::cos(e), sa, ca * std::sin(e)});
        const std::uint32_t base_g =
            builder.vertex({hx * std::cos(g), -hy, hz * std::sin(g)}, {ca * std::cos(g), sa, ca * std::sin(g)});
        const std::uint32_t apex = builder.vertex({0.0f, hy, 0.0f}, {ca * std::cos(m), sa, ca * std::sin(m)});
        builder.triangle(base_e, apex, base_g);
    }
    append_disc(builder, -hy, hx, hz, false);
}

// Vertices and indices each kind adds, for the budget check before anything is appended.
std::array<std::uint64_t, 2> shape_counts(PrimitiveShapeKind kind) {
    // Cube: 6 * 4 vertices. Sphere: 13 * 25. Cylinder: 25 * 2 for the side plus 26 for each disc.
    // Cone: 24 * 3 plus one disc. A change in an append function must be repeated here, or the
    // budget check works with false totals.
    switch (kind) {
        case PrimitiveShapeKind::cube: return {24, 36};
        case PrimitiveShapeKind::sphere: return {325, 1728};
        case PrimitiveShapeKind::cylinder: return {102, 288};
        case PrimitiveShapeKind::cone: return {98, 144};
    }
    return {0, 0};
}

}  // namespace

void append_primitive_shape_geometry(MeshGeometry& io_geometry, PrimitiveShapeKind kind,
                                     const std::array<float, 3>& size, const std::array<float, 4>& color,
                                     const std::array<double, 16>& transform) {
    const auto [vertices, indices] = shape_counts(kind);
    if (vertices == 0) return;
    // Checks the totals the mesh would reach: with 1000 vertices present, a cube is tested as
    // 1024.
    require_mesh_cook_budget(io_geometry.vertices.size() + vertices, io_geometry.indices.size() + indices,
                             kComposedMeshTooLarge);
    ShapeBuilder builder(io_geometry, color, transform);
    const float hx = size[0] * 0.5f;
    const float hy = size[1] * 0.5f;
    const float hz = size[2] * 0.5f;
    switch (kind) {
        case PrimitiveShapeKind::cube: append_cube(builder, hx, hy, hz); break;
        case PrimitiveShapeKind::sphere: append_sphere(builder, hx, hy, hz); break;
        case PrimitiveShapeKind::cylinder: append_cylinder(builder, hx, hy, hz); break;
        case PrimitiveShapeKind::cone: append_cone(builder, hx, hy, hz, size[1]); break;
    }
}

// An empty mesh gets zero bounds, since the starting limits below would otherwise remain inverted.
void recompute_mesh_geometry_bounds(MeshGeometry& io_geometry) {
    if (io_geometry.vertices.empty()) {
        io_geometry.bounds_center = {0.0f, 0.0f, 0.0f};
        io_geometry.bounds_dimensions = {0.0f, 0.0f, 0.0f};
        return;
    }
    // Starting at the float extremes lets the first finite vertex set both ends; starting at zero
    // would pull the origin into the bounds of a mesh that lies away from it.
    std::array<float, 3> lo{3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
    std::array<float, 3> hi{-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
    for (const auto& v : io_geometry.vertices) {
        for (int a = 0; a < 3; ++a) {
            // A NaN coordinate compares false and leaves the limit unchanged, which depends on the
            // limit being the first argument.
            lo[a] = std::min(lo[a], v.position[a]);
            hi[a] = std::max(hi[a], v.position[a]);
        }
    }
    set_mesh_geometry_bounds(io_geometry, lo, hi);
}

}  // namespace tovel

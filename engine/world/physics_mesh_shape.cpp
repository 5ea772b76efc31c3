/*
 * Turns a decoded triangle mesh into a Bullet tree shape: it checks the geometry, copies it into
 * arrays the object owns, then describes those arrays to Bullet in parts and builds the tree over
 * them. Bullet keeps pointers into the arrays, so they must neither change nor move afterwards.
 * The lookups at the end undo the cut into parts, leading from a reported part and index back to
 * one triangle of the artifact's list.
 */
#include "engine/world/physics_mesh_shape.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace tovel::physics {
namespace {

// The engine's tree packs a triangle's part and index into one int, leaving
// 21 bits for the index, so bigger meshes are cut into parts of this size.
constexpr std::size_t kTrianglesPerPart = std::size_t{1} << 21;
// With 21 bits of a 31-bit positive int spent on the index, 10 remain for the part number.
constexpr std::size_t kMaxParts = std::size_t{1} << 10;

[[noreturn]] void refuse(const std::string& reason) {
    throw std::runtime_error("Bullet failed to build static mesh: " + reason);
}

// The cross product's length is twice the area, and its square is compared with 1e-24, so a length
// of 1e-12 is the limit. Legs of 1e-5 at a right angle give 1e-10 and pass.
bool has_area(const std::array<float, 3>& a, const std::array<float, 3>& b, const std::array<float, 3>& c) {
    const double ux = double{b[0]} - a[0], uy = double{b[1]} - a[1], uz = double{b[2]} - a[2];
    const double vx = double{c[0]} - a[0], vy = double{c[1]} - a[1], vz = double{c[2]} - a[2];
    const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    return nx * nx + ny * ny + nz * nz > 1e-24;
}

}  // namespace

MeshColliderShape::MeshColliderShape(const DecodedPhysicsMeshArtifact& artifact)
    : per_triangle_user_data_(artifact.metadata.per_triangle_user_data) {
    const auto& vertices = artifact.vertices;
    const auto& indices = artifact.indices;
    if (vertices.empty() || indices.empty() || indices.size() % 3 != 0) refuse("the mesh has no triangles");
    // The vertex limit lets counts and indices be narrowed to int further down without loss.
    if (indices.size() / 3 > kTrianglesPerPart * kMaxParts ||
        vertices.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        refuse("the mesh is too large");
    }
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        for (float c : vertices[i]) {
            if (!std::isfinite(c)) refuse("vertex " + std::to_string(i) + " is not finite");
        }
    }
    bool any_area = false;
    for (std::size_t t = 0; t < indices.size(); t += 3) {
        for (std::size_t k = 0; k < 3; ++k) {
            if (indices[t + k] >= vertices.size()) {
                refuse("triangle " + std::to_string(t / 3) + " refers to a missing vertex");
            }
        }
        // The area test stops at the first triangle that has one, but the index check above still
        // covers every triangle. Single degenerate triangles are accepted.
        any_area = any_area || has_area(vertices[indices[t]], vertices[indices[t + 1]], vertices[indices[t + 2]]);
    }
    if (!any_area) refuse("every triangle is degenerate");

    vertices_.reserve(vertices.size() * 3);
    for (const auto& v : vertices) vertices_.insert(vertices_.end(), v.begin(), v.end());
    indices_.assign(indices.begin(), indices.end());

    arrays_ = std::make_unique<btTriangleIndexVertexArray>();
    const std::size_t triangles = indices_.size() / 3;
    // 5,000,000 triangles become parts of 2,097,152, 2,097,152 and 805,696. Each part starts at
    // its own place in the index array but sees the whole vertex array, so indices need no
    // rebasing.
    for (std::size_t first = 0; first < triangles; first += kTrianglesPerPart) {
        btIndexedMesh part;
        part.m_numTriangles = static_cast<int>(std::min(kTrianglesPerPart, triangles - first));
        part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(indices_.data() + first * 3);
        part.m_triangleIndexStride = 3 * sizeof(int);
        part.m_numVertices = static_cast<int>(vertices.size());
        part.m_vertexBase = reinterpret_cast<const unsigned char*>(vertices_.data());
        part.m_vertexStride = 3 * sizeof(float);
        part.m_indexType = PHY_INTEGER;
        part.m_vertexType = PHY_FLOAT;
        arrays_->addIndexedMesh(part, PHY_INTEGER);
    }
    // The tree is built inside this constructor call, so all parts must have been added by now.
    shape_ = std::make_unique<btBvhTriangleMeshShape>(arrays_.get(), /*useQuantizedAabbCompression=*/true);
}

MeshColliderShape::~MeshColliderShape() = default;

// Part 1, triangle 5 is position 2,097,152 + 5 = 2,097,157.
std::uint64_t MeshColliderShape::triangle_position(int part, int triangle_in_part) const {
    return std::uint64_t(part) * kTrianglesPerPart + std::uint64_t(triangle_in_part);
}

bool MeshColliderShape::triangle(int part, int triangle_in_part, btVector3 out_corners[3]) const {
    if (part < 0 || triangle_in_part < 0) return false;
    const std::uint64_t position = triangle_position(part, triangle_in_part);
    if (position >= triangle_count()) return false;
    for (int k = 0; k < 3; ++k) {
        const std::size_t v = static_cast<std::size_t>(indices_[position * 3 + k]) * 3;
        out_corners[k] = btVector3(vertices_[v], vertices_[v + 1], vertices_[v + 2]);
    }
    return true;
}

}  // namespace tovel::physics

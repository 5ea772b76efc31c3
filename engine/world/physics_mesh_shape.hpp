#pragma once

// A static triangle-mesh collider built from a decoded physics mesh artifact,
// shared by every body that uses it (each body wraps it in its own scale).

#include "engine/core/mesh/physics_mesh_artifact.hpp"

#include <btBulletCollisionCommon.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace tovel::physics {

class MeshColliderShape {
public:
    // Checks the geometry first (finite vertices, indices in range, at least
    // one triangle with an area) and throws std::runtime_error starting
    // "Bullet failed to build static mesh: " when it cannot be used.
    explicit MeshColliderShape(const DecodedPhysicsMeshArtifact& artifact);
    MeshColliderShape(const MeshColliderShape&) = delete;
    MeshColliderShape& operator=(const MeshColliderShape&) = delete;
    ~MeshColliderShape();

    [[nodiscard]] btBvhTriangleMeshShape& shape() { return *shape_; }
    [[nodiscard]] std::size_t triangle_count() const { return indices_.size() / 3; }
    [[nodiscard]] bool per_triangle_user_data() const { return per_triangle_user_data_; }
    // The triangle's position in the artifact's list from the part and index
    // the engine reports for a hit.
    [[nodiscard]] std::uint64_t triangle_position(int part, int triangle_in_part) const;
    // The triangle's corners in mesh space, or false for an unknown triangle.
    bool triangle(int part, int triangle_in_part, btVector3 out_corners[3]) const;

private:
    std::vector<float> vertices_;  // x, y, z
    std::vector<int> indices_;     // three per triangle
    bool per_triangle_user_data_ = false;
    std::unique_ptr<btTriangleIndexVertexArray> arrays_;
    std::unique_ptr<btBvhTriangleMeshShape> shape_;  // refers to arrays_: declared after it
};

}  // namespace tovel::physics

#pragma once

// How a RigidBody entity's components become a collider: its size, the
// primitive that fits it and where that primitive sits. Plain numbers only;
// the physics system turns the result into engine shapes.

#include "engine/core/scene/component_payloads.hpp"
#include "engine/core/ids/stable_id.hpp"
#include "engine/world/physics_system.hpp"
#include "engine/world/runtime_components.hpp"

#include <unordered_map>

namespace tovel {

using PhysicsMeshBoundsTable = std::unordered_map<StableAssetId, PhysicsMeshAssetBounds>;

// Full collider size (x, y, z) in world units: the authored collider
// dimensions, else the mesh bounds or proxy size, else the render shape, else
// a 0.42 cube; scaled by the transform, made absolute, and never at most 0.001
// on any axis (such an axis becomes 0.42).
[[nodiscard]] Vec3 collider_dimensions(const RuntimeTransform& transform, const RenderShape* render_shape,
                                       const MeshAsset* mesh_asset, const RigidBody& rigid_body,
                                       const PhysicsMeshBoundsTable& mesh_bounds);

enum class PrimitiveKind { box, sphere, cylinder, capsule };

// The primitive of a non-mesh body. Every size is at least 0.01.
struct PrimitiveShapeSpec {
    PrimitiveKind kind = PrimitiveKind::box;
    Vec3 half_extents{0.21f, 0.21f, 0.21f};  // box
    float radius = 0.0f;                     // sphere, cylinder, capsule
    float half_height = 0.0f;                // cylinder; the capsule's cylinder part
    Vec3 offset{0.0f, 0.0f, 0.0f};           // from the entity origin, in body space
};

[[nodiscard]] PrimitiveShapeSpec primitive_shape_spec(const RuntimeTransform& transform,
                                                      const RenderShape* render_shape, const MeshAsset* mesh_asset,
                                                      const RigidBody& rigid_body,
                                                      const PhysicsMeshBoundsTable& mesh_bounds);

// The rounding of a convex shape's edges never exceeds the shape itself.
[[nodiscard]] float convex_radius_for(float smallest_half_size);

// Scale of a mesh collider: each axis whose magnitude is below 1e-6 becomes
// 1e-6 with that axis's sign.
[[nodiscard]] Vec3 mesh_collider_scale(Vec3 scale);

}  // namespace tovel

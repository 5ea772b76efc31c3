/*
 * Builds scenes for physics tests in which callers name entities by number and get a stable id
 * back. The body helpers all fill a RigidBody through one function, and PhysicsScene stores it
 * beside a transform in its registry. The physics system sees none of this until a step or a
 * prepare call passes it the registry. Poses, bodies and controls are handed out as references to
 * the live components, so an edit takes effect when the system next reads them.
 */
#pragma once

// A small scene builder for the physics tests: entities with a pose, a
// RigidBody and optional shape components in one registry, stepped at 60 Hz.

#include "engine/core/mesh/physics_mesh_artifact.hpp"
#include "engine/world/physics_system.hpp"
#include "engine/world/runtime_registry.hpp"
#include "engine/world/tests/world_test_support.hpp"

#include <cmath>
#include <cstdint>
#include <optional>

namespace tovel::test {

inline constexpr float kStep = 1.0f / 60.0f;

// Body types are 0 for static, 1 for dynamic and 2 for kinematic, as the helpers below use them.
// Fields not set here keep the defaults of RigidBody.
inline RigidBody rigid_body(std::uint32_t body_type, RigidBody::Collider collider, Vec3 size, float mass = 1.0f,
                            float friction = 0.5f, float restitution = 0.0f, float gravity_factor = 1.0f) {
    RigidBody body;
    body.body_type = body_type;
    body.collider = collider;
    body.collider_dimensions = size;
    body.mass = mass;
    body.friction = friction;
    body.restitution = restitution;
    body.gravity_factor = gravity_factor;
    return body;
}

// Mass is 0 here and for kinematic boxes, which are not moved by forces.
inline RigidBody static_box(Vec3 size, float friction = 0.5f) {
    return rigid_body(0, RigidBody::Collider::box, size, 0.0f, friction);
}
inline RigidBody dynamic_box(Vec3 size, float mass = 1.0f, float friction = 0.5f) {
    return rigid_body(1, RigidBody::Collider::box, size, mass, friction);
}
inline RigidBody kinematic_box(Vec3 size) { return rigid_body(2, RigidBody::Collider::box, size, 0.0f); }
// A dynamic capsule is a virtual character.
inline RigidBody character_body(Vec3 size, float mass = 70.0f, float gravity_factor = 1.0f) {
    // Friction 0.5 and restitution 0 are the usual defaults, spelled out only to reach the gravity
    // factor behind them.
    return rigid_body(1, RigidBody::Collider::capsule, size, mass, 0.5f, 0.0f, gravity_factor);
}

// Rotation (w, x, y, z) about one axis.
inline Quat axis_rotation(Vec3 axis, float radians) {
    // A quaternion holds half the angle, and `axis` must have length 1 for the result to be a unit
    // quaternion. One radian about y gives about (0.878, 0, 0.479, 0).
    const float s = std::sin(radians / 2);
    return {std::cos(radians / 2), axis[0] * s, axis[1] * s, axis[2] * s};
}

struct PhysicsScene {
    RuntimeRegistry registry;
    PhysicsSystem physics;

    // Adds the components only; has_body stays false until the next synchronisation. The caller
    // picks the number and should not use one twice in a scene.
    StableEntityId add(std::uint64_t entity, Vec3 position, const RigidBody& body, Quat rotation = {1, 0, 0, 0},
                       Vec3 scale = {1, 1, 1}) {
        const StableEntityId id_value{entity};
        registry.set_component(id_value, record_of(transform_at(position[0], position[1], position[2])));
        registry.set_component(id_value, record_of(body));
        // The transform record is built from a position alone, so rotation and scale are written
        // into the stored component afterwards.
        RuntimeTransform& pose = *registry.try_get<RuntimeTransform>(id_value);
        pose.rotation = rotation;
        pose.scale = scale;
        return id_value;
    }

    // A 40 x 1 x 40 static floor whose top is at y = `top`.
    StableEntityId add_floor(std::uint64_t entity, float top = 0.0f, float friction = 0.5f) {
        // The slab is 1 thick, so its centre lies half a unit under `top`: a top of 0 puts it at y
        // = -0.5.
        return add(entity, {0, top - 0.5f, 0}, static_box({40, 1, 40}, friction));
    }

    // The entity must already have the component, since the pointer is dereferenced unchecked; the
    // same holds for body().
    RuntimeTransform& pose(StableEntityId entity) { return *registry.try_get<RuntimeTransform>(entity); }
    RigidBody& body(StableEntityId entity) { return *registry.try_get<RigidBody>(entity); }

    RuntimePhysicsControl& control(StableEntityId entity) {
        const ecs::entity e = *registry.entt_entity(entity);
        // Reuses an existing control, so repeated calls reach the same commands and do not reset
        // them. It stays on the entity between steps, and a commanded axis remains in force until
        // it is released or the component is removed.
        if (auto* existing = registry.registry.try_get<RuntimePhysicsControl>(e)) return *existing;
        return registry.registry.emplace<RuntimePhysicsControl>(e);
    }

    void steps(int count) {
        for (int i = 0; i < count; ++i) physics.fixed_step(registry, kStep);
    }

    void add_mesh_collider(StableEntityId entity, StableAssetId asset) {
        // Only the asset id is set. The collider then goes through its encoded payload, as a
        // stored component would.
        MeshCollider collider;
        collider.asset_id = asset;
        registry.set_component(entity, {component_type_id_of<MeshCollider>(), encode_mesh_collider_payload(collider)});
    }
};

// A physics mesh artifact of the given triangles.
inline std::vector<std::byte> mesh_artifact(StableAssetId asset, std::uint64_t hash,
                                            const std::vector<std::array<float, 3>>& vertices,
                                            const std::vector<std::uint32_t>& indices) {
    PhysicsMeshArtifactMetadata metadata;
    metadata.encoding = PhysicsMeshArtifactEncoding::portable_static_mesh_v1;
    metadata.artifact_version = 2;
    metadata.backend_version = "test";
    metadata.vertex_count = static_cast<std::uint32_t>(vertices.size());
    // Indices come three to a triangle, so 36 of them make 12 triangles; a remainder would be
    // dropped from the count by the integer division.
    metadata.triangle_count = static_cast<std::uint32_t>(indices.size() / 3);
    return encode_physics_mesh_artifact(asset, hash, metadata, vertices, indices);
}

}  // namespace tovel::test

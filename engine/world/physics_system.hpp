#pragma once

// Rigid-body and character physics of one running world.
//
// One simulated body per entity that carries a RigidBody (or one virtual
// character for a dynamic capsule), built from the entity's RigidBody,
// RenderShape, MeshAsset, MeshCollider and RuntimeTransform. Every call that
// looks at bodies first brings them in line with the registry, so the caller
// never has to create or destroy bodies itself; changes of size, scale, mass or
// material are not noticed that way and need `rebuild_bodies_for`.
//
// Not thread-safe: every call comes from the thread that owns the world.

#include "engine/core/ids/stable_id.hpp"
#include "engine/world/physics_body_lookup.hpp"
#include "engine/world/runtime_components.hpp"
#include "engine/world/runtime_registry.hpp"
#include "engine/world/transform_hierarchy.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace tovel {

// Bounds of a mesh asset as the asset table gives them.
struct PhysicsMeshAssetBounds {
    Vec3 center{0.0f, 0.0f, 0.0f};
    Vec3 dimensions{0.0f, 0.0f, 0.0f};
};

// A ray or box sweep hit.
struct PhysicsRaycastHit {
    StableEntityId entity_id;
    Vec3 point{0.0f, 0.0f, 0.0f};
    Vec3 normal{0.0f, 0.0f, 0.0f};  // unit, world space
    float distance = 0.0f;
};

// The captured state of one body or character.
struct PhysicsBodyState {
    StableEntityId entity_id;
    RuntimeTransform transform;  // pose of the body, scale of the entity
    Vec3 linear_velocity{0.0f, 0.0f, 0.0f};
    Vec3 angular_velocity{0.0f, 0.0f, 0.0f};  // zero for a character
    bool active = false;                      // awake; always true for a character
};

class PhysicsSystem final : public PhysicsBodyLookup {
public:
    PhysicsSystem();
    ~PhysicsSystem() override;
    PhysicsSystem(PhysicsSystem&& other) noexcept;
    PhysicsSystem& operator=(PhysicsSystem&& other) noexcept;
    PhysicsSystem(const PhysicsSystem&) = delete;
    PhysicsSystem& operator=(const PhysicsSystem&) = delete;

    // Drops every body and character and every character movement setting;
    // mesh shapes, mesh bounds and the suspended set stay.
    void reset();
    void set_mesh_asset_bounds(std::unordered_map<StableAssetId, PhysicsMeshAssetBounds> bounds);
    void prepare(RuntimeRegistry& registry);
    // One simulation step; a step that is not above 0 does nothing at all.
    void fixed_step(RuntimeRegistry& registry, float step_seconds);
    void set_suspended_entities(RuntimeRegistry& registry, const EntityIdSet& entities);
    void rebuild_bodies_for(RuntimeRegistry& registry, const EntityIdSet& entities);
    // Dynamic bodies and characters write their pose into RuntimeTransform.
    void sync_dynamic_transforms(RuntimeRegistry& registry);
    // RuntimeTransform poses go into the non-static bodies and characters.
    void adopt_dynamic_runtime_transforms(RuntimeRegistry& registry);
    [[nodiscard]] bool has_body(StableEntityId id) const override;

    // Queries. None reports an error; a hit is written only when the answer is true.
    [[nodiscard]] bool is_on_ground(RuntimeRegistry& registry, StableEntityId id, float probe_distance);
    [[nodiscard]] bool raycast(RuntimeRegistry& registry, Vec3 origin, Vec3 direction, float max_distance,
                               std::optional<StableEntityId> ignore, PhysicsRaycastHit& out_hit);
    // `rotation` is w, x, y, z.
    [[nodiscard]] bool sweep_box(RuntimeRegistry& registry, Vec3 center, Vec3 half_extents, Quat rotation,
                                 Vec3 displacement, std::optional<StableEntityId> ignore,
                                 PhysicsRaycastHit& out_hit);
    [[nodiscard]] std::optional<Vec3> linear_velocity(RuntimeRegistry& registry, StableEntityId id);
    [[nodiscard]] std::optional<Vec3> angular_velocity(RuntimeRegistry& registry, StableEntityId id);

    // Sorted by entity id.
    [[nodiscard]] std::vector<PhysicsBodyState> capture_body_states(RuntimeRegistry& registry);
    void restore_body_states(RuntimeRegistry& registry, const std::vector<PhysicsBodyState>& states);

    // Decodes a physics mesh artifact into the static mesh shape of `asset_id`
    // and rebuilds the bodies that use it. A bad artifact answers false with
    // the reason in `out_error` (when given) and changes nothing.
    bool set_mesh_collider_artifact(RuntimeRegistry& registry, StableAssetId asset_id,
                                    std::uint64_t source_content_hash, std::span<const std::byte> bytes,
                                    std::string* out_error);
    // A hash of 0 matches any recorded hash.
    [[nodiscard]] bool has_mesh_collider_artifact(StableAssetId asset_id, std::uint64_t content_hash) const;
    void clear_mesh_collider_artifacts();
    // Keeps the stored shapes whose (asset id, recorded hash) the predicate accepts.
    void retain_mesh_collider_artifacts_if(const std::function<bool(StableAssetId, std::uint64_t)>& keep);

    class Impl;

private:
    // Owned; aligned to 64 bytes. Null only in a moved-from system.
    Impl* impl_ = nullptr;
};

}  // namespace tovel

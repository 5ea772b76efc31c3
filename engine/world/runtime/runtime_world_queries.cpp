/*
 * Adapts an untyped context pointer to the member functions of PhysicsSystem, so that a caller can
 * hold plain function pointers and need not know the class. A query tests the pointer, casts it,
 * asks the physics system and returns its answer. The raycast and the box sweep share two helpers,
 * one preparing the ignore id and one translating the hit. Nothing is kept between calls.
 */
#include "engine/world/runtime/runtime_world_queries.hpp"

#include "engine/world/physics_system.hpp"

#include <optional>

namespace tovel {

namespace {

// An unset id becomes an empty optional, not an optional that holds an unset id, so the physics
// system receives no id to compare with.
std::optional<StableEntityId> ignored(StableEntityId id) {
    return id.is_set() ? std::optional<StableEntityId>(id) : std::nullopt;
}

void copy_hit(const PhysicsRaycastHit& hit, LuaRaycastHit& out_hit) {
    out_hit.entity = hit.entity_id;
    out_hit.position = hit.point;
    out_hit.normal = hit.normal;
    out_hit.distance = hit.distance;
}

}  // namespace

bool runtime_world_ground_query(void* context, RuntimeRegistry& registry, StableEntityId entity,
                                float probe_distance) {
    if (!context) {
        return false;
    }
    // The cast has no runtime check: the pointer must have been made from a PhysicsSystem*, as
    // tick_simulation does with &physics_system.
    return static_cast<PhysicsSystem*>(context)->is_on_ground(registry, entity, probe_distance);
}

bool runtime_world_raycast_query(void* context, RuntimeRegistry& registry, const Vec3& origin, const Vec3& direction,
                                 float max_distance, StableEntityId ignore, LuaRaycastHit& out_hit) {
    if (!context) {
        return false;
    }
    PhysicsRaycastHit hit;
    if (!static_cast<PhysicsSystem*>(context)->raycast(registry, origin, direction, max_distance, ignored(ignore),
                                                       hit)) {
        return false;
    }
    copy_hit(hit, out_hit);
    return true;
}

bool runtime_world_box_sweep_query(void* context, RuntimeRegistry& registry, const Vec3& centre,
                                   const Vec3& half_extents, const Quat& rotation, const Vec3& displacement,
                                   StableEntityId ignore, LuaRaycastHit& out_hit) {
    if (!context) {
        return false;
    }
    PhysicsRaycastHit hit;
    // Displacement carries both the direction and the length of the sweep, so there is no separate
    // maximum distance as in the raycast.
    if (!static_cast<PhysicsSystem*>(context)->sweep_box(registry, centre, half_extents, rotation, displacement,
                                                         ignored(ignore), hit)) {
        return false;
    }
    copy_hit(hit, out_hit);
    return true;
}

bool runtime_world_velocity_query(void* context, RuntimeRegistry& registry, StableEntityId entity, bool angular,
                                  Vec3& out_velocity) {
    if (!context) {
        return false;
    }
    auto* physics = static_cast<PhysicsSystem*>(context);
    const std::optional<Vec3> velocity =
        angular ? physics->angular_velocity(registry, entity) : physics->linear_velocity(registry, entity);
    // Tests for a missing value, not for zero: a velocity of {0, 0, 0} is still an answer and
    // returns true.
    if (!velocity) {
        return false;
    }
    out_velocity = *velocity;
    return true;
}

}  // namespace tovel

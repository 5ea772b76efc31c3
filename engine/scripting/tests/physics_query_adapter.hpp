/*
 * Static forwarders carry script queries to a PhysicsSystem. Each one takes the adapter back from
 * the `void* user` argument, calls the matching physics method and returns a bool, with the data
 * of a hit or a velocity in an out-parameter. `physics` must be set before the first query, since
 * the forwarders dereference it. The `last_` fields hold only the latest values, so read them
 * before another query overwrites them.
 */
#pragma once

// The physics queries a running world lends to the scripts, answered here by
// a real PhysicsSystem for tests. Each forwarder also records the arguments
// it passed on, so tests can see what a World method asked for.

#include "engine/scripting/lua_script_types.hpp"
#include "engine/world/physics_system.hpp"

#include <optional>

namespace tovel::test {

struct PhysicsQueryAdapter {
    PhysicsSystem* physics = nullptr;
    // Starts at -1, so a recorded probe of zero or more shows that a ground query arrived.
    float last_probe = -1.0f;
    float last_max_distance = -1.0f;
    Vec3 last_half_extents{0.0f, 0.0f, 0.0f};
    StableEntityId last_ignore;

    static PhysicsQueryAdapter& of(void* user) { return *static_cast<PhysicsQueryAdapter*>(user); }

    // An unset id means that no entity is left out, which the physics calls take as nullopt.
    static std::optional<StableEntityId> ignored(StableEntityId id) {
        return id.is_set() ? std::optional(id) : std::nullopt;
    }

    // Filled by position, so the order here must match the members of LuaRaycastHit.
    static LuaRaycastHit hit_of(const PhysicsRaycastHit& hit) {
        return {hit.entity_id, hit.point, hit.normal, hit.distance};
    }

    static bool ground(void* user, RuntimeRegistry& registry, StableEntityId entity, float probe) {
        PhysicsQueryAdapter& adapter = of(user);
        adapter.last_probe = probe;
        return adapter.physics->is_on_ground(registry, entity, probe);
    }

    static bool raycast(void* user, RuntimeRegistry& registry, const Vec3& origin, const Vec3& direction,
                        float max_distance, StableEntityId ignore, LuaRaycastHit& out_hit) {
        PhysicsQueryAdapter& adapter = of(user);
        // Recorded before the query runs, so the arguments can be read after a miss too.
        adapter.last_max_distance = max_distance;
        adapter.last_ignore = ignore;
        PhysicsRaycastHit hit;
        if (!adapter.physics->raycast(registry, origin, direction, max_distance, ignored(ignore), hit)) {
            // On a miss `out_hit` keeps whatever the caller had in it.
            return false;
        }
        out_hit = hit_of(hit);
        return true;
    }

    static bool sweep(void* user, RuntimeRegistry& registry, const Vec3& centre, const Vec3& half_extents,
                      const Quat& rotation, const Vec3& displacement, StableEntityId ignore, LuaRaycastHit& out_hit) {
        PhysicsQueryAdapter& adapter = of(user);
        adapter.last_half_extents = half_extents;
        adapter.last_ignore = ignore;
        PhysicsRaycastHit hit;
        if (!adapter.physics->sweep_box(registry, centre, half_extents, rotation, displacement, ignored(ignore),
                                        hit)) {
            return false;
        }
        out_hit = hit_of(hit);
        return true;
    }

    static bool velocity(void* user, RuntimeRegistry& registry, StableEntityId entity, bool angular,
                         Vec3& out_velocity) {
        PhysicsSystem& physics = *of(user).physics;
        // An empty result, for either kind of velocity, becomes false below and leaves
        // `out_velocity` untouched.
        const std::optional<Vec3> found =
            angular ? physics.angular_velocity(registry, entity) : physics.linear_velocity(registry, entity);
        if (!found) {
            return false;
        }
        out_velocity = *found;
        return true;
    }
};

}  // namespace tovel::test

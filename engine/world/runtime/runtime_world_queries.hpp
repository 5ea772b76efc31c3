#pragma once

// The physics queries the world lends to its scripts for one tick. The
// opaque context is the world's PhysicsSystem; a null context answers false.
// An ignore id of 0 ignores no entity. A hit or velocity is written only
// when the answer is true.

#include "engine/scripting/lua_script_types.hpp"
#include "engine/world/runtime_registry.hpp"

namespace tovel {

bool runtime_world_ground_query(void* context, RuntimeRegistry& registry, StableEntityId entity,
                                float probe_distance);
bool runtime_world_raycast_query(void* context, RuntimeRegistry& registry, const Vec3& origin, const Vec3& direction,
                                 float max_distance, StableEntityId ignore, LuaRaycastHit& out_hit);
bool runtime_world_box_sweep_query(void* context, RuntimeRegistry& registry, const Vec3& centre,
                                   const Vec3& half_extents, const Quat& rotation, const Vec3& displacement,
                                   StableEntityId ignore, LuaRaycastHit& out_hit);
bool runtime_world_velocity_query(void* context, RuntimeRegistry& registry, StableEntityId entity, bool angular,
                                  Vec3& out_velocity);

}  // namespace tovel

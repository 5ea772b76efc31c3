#pragma once

// The filter tools and agents use to inspect a running world, and the answer
// the world gathers for it.

#include "engine/core/ids/stable_id.hpp"
#include "engine/core/scene/cooked_scene.hpp"
#include "engine/scripting/lua_script_types.hpp"
#include "engine/state/runtime_component_state.hpp"
#include "engine/world/physics_system.hpp"
#include "engine/world/runtime_input_frame.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace tovel {

class RuntimeRegistry;

struct RuntimeQuery {
    std::vector<StableEntityId> entity_ids;  // empty: any entity
    std::string path_prefix;                 // empty: any path; no separator rule
    std::vector<std::string> require_components;
    bool include_disabled = false;  // false: only entities enabled in the hierarchy
    // The most matches the world returns; 0 counts as 1. Not used by the predicate.
    std::uint64_t max_entities = 0;
};

struct RuntimeQueryResult {
    std::uint64_t revision = 0;
    std::uint64_t tick = 0;
    double elapsed_seconds = 0.0;
    bool simulation_enabled = true;
    bool runtime_paused = false;
    WorldSettings world_settings;
    RuntimeInputFrame input;
    LuaNativeState lua_state;
    // Only those of the matching entities.
    std::vector<PhysicsBodyState> physics_bodies;
    std::vector<RuntimeEntityState> entities;
    // More entities matched than the query's limit allowed.
    bool truncated = false;
};

}  // namespace tovel

namespace tovel {

// Whether the entity passes every filter of `query`: ids, path prefix,
// enabled in the hierarchy, required components (by exact name; "Entity"
// matches every live entity, names outside the queryable set match none).
// Reads the registry only; never throws for odd filter values.
[[nodiscard]] bool runtime_entity_matches_query(const RuntimeRegistry& registry, StableEntityId id,
                                                const RuntimeQuery& query);

}  // namespace tovel

#pragma once

// Native matching of script queries over the registry's component storages:
// the World query methods and the schedule gate of system modules both use
// it, so a module never scans entities in Lua to find its work.

#include "engine/scripting/lua_script_types.hpp"
#include "engine/world/runtime_registry.hpp"

#include <cstdint>
#include <functional>

namespace tovel {

// Visits every entity matching `query` in the order of the smallest included
// storage (newest member first); `visit` returns false to stop the walk.
// Names must be known component names; an unknown one in "all" or "any"
// matches nothing and in "none" excludes nothing.
void execute_query(RuntimeRegistry& registry, const LuaQuery& query,
                   const std::function<bool(StableEntityId)>& visit);

// Whether the entity is in the storage of the known component `component`.
[[nodiscard]] bool entity_has_component(RuntimeRegistry& registry, StableEntityId id, std::uint8_t component);

}  // namespace tovel

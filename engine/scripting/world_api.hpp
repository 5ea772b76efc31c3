#pragma once

// The World methods scripts call on the World handle, by name.

#include <string_view>

extern "C" {
#include <lua.h>
}

namespace tovel {

// The native function behind a World method name, or null for a name that
// is not a World method.
[[nodiscard]] lua_CFunction world_function(std::string_view name);

// The method families, each in its own file.
int world_view(lua_State* state);
int world_query(lua_State* state);
int world_query_count(lua_State* state);
int world_query_first(lua_State* state);
int world_has_component(lua_State* state);

int world_state_get(lua_State* state);
int world_state_set(lua_State* state);
int world_state_add(lua_State* state);
int world_state_toggle(lua_State* state);
int world_entity_state_get(lua_State* state);
int world_entity_state_set(lua_State* state);
int world_time(lua_State* state);
int world_after(lua_State* state);
int world_every(lua_State* state);
int world_cancel_timer(lua_State* state);
int world_emit(lua_State* state);
int world_events(lua_State* state);

int world_preload_asset(lua_State* state);
int world_release_asset(lua_State* state);

}  // namespace tovel

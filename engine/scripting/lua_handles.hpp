#pragma once

// The userdata types through which scripts see the engine, and the `tovel`
// table.
//
// Every handle re-resolves what it names on each access: an entity handle
// holds a StableEntityId, a component handle the entity's id and a writable
// flag, and the World handle finds its context through the state. Nothing a
// script keeps across ticks can reach freed or moved memory. Iterators keep
// their lists inside their own userdata, so the memory they use counts
// against the state's allocator cap.
//
// Every metatable carries `__metatable = false` and every metamethod checks
// the type of its userdata, so scripts can neither read nor replace them nor
// call one handle's metamethods with another value.

#include "engine/core/ids/stable_id.hpp"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

extern "C" {
#include <lua.h>
}

namespace tovel {

struct LuaScriptContext;
struct LuaEvent;

inline constexpr const char* kWorldMetatable = "tovel.World";
inline constexpr const char* kEntityMetatable = "tovel.Entity";
inline constexpr const char* kRuntimeTransformMetatable = "tovel.RuntimeTransform";
inline constexpr const char* kAudioSourceMetatable = "tovel.AudioSource";
inline constexpr const char* kViewIteratorMetatable = "tovel.ViewIterator";
inline constexpr const char* kEntityIteratorMetatable = "tovel.EntityIterator";
inline constexpr const char* kEventIteratorMetatable = "tovel.EventIterator";

// Creates the seven metatables in the state's registry.
void register_handle_metatables(lua_State* state);
// Sets the global table "tovel" with "random".
void open_tovel_table(lua_State* state);

void push_world(lua_State* state);
void push_entity(lua_State* state, StableEntityId id);
void push_runtime_transform(lua_State* state, StableEntityId id, bool writable);
void push_audio_source(lua_State* state, StableEntityId id, bool writable);

// The context of a World method: checks argument 1 is a World handle (raises
// the argument error otherwise) and returns the state's context, or null.
[[nodiscard]] LuaScriptContext* world_context(lua_State* state);
// The id held by an Entity handle at `index`, or null for any other value.
[[nodiscard]] const StableEntityId* test_entity(lua_State* state, int index);

// Iterator closures, each with its userdata as the only upvalue. The callers
// hold their lists in C++ containers, so the userdata is made under a
// protected call: a refused allocation must not jump over their destructors.
// On false the error object is on the stack top; raise it with lua_error once
// those containers are gone.
[[nodiscard]] bool push_entity_iterator(lua_State* state, std::span<const StableEntityId> ids);
// `component_names` are indices into the known component names.
[[nodiscard]] bool push_view_iterator(lua_State* state, std::span<const StableEntityId> ids,
                                      std::span<const std::uint8_t> component_names);
// Indices into the context's `events`, valid for `generation` only: a script
// that keeps the iterator into a later tick sees it end.
[[nodiscard]] bool push_event_iterator(lua_State* state, std::span<const std::uint32_t> event_indices,
                                       std::uint64_t generation);

// xorshift32 step of `tovel.random`; 0 and 1 both start from 1.
[[nodiscard]] std::uint32_t next_random_state(std::uint32_t state);

}  // namespace tovel

#pragma once

// What every World method shares: the component names scripts may use, how
// entity, vector, option and value arguments are read, the schema
// declarations methods demand, capped queues, and warnings.
//
// Every function that can raise a Lua error does so before it builds any
// C++ object that owns memory, because a Lua error unwinds with longjmp and
// skips destructors.

#include "engine/scripting/lua_script_impl.hpp"
#include "engine/scripting/lua_script_types.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern "C" {
#include <lua.h>
}

namespace tovel {

// The 26 component names scripts may name, in this order (indices are used
// by the query code; ORDER MATTERS).
inline constexpr std::size_t kKnownComponentCount = 26;
[[nodiscard]] std::optional<std::uint8_t> known_component_index(std::string_view name);
[[nodiscard]] std::string_view known_component_name(std::uint8_t index);
[[nodiscard]] bool is_known_component(std::string_view name);
// The eight components scripts may declare in schema.writes.
[[nodiscard]] bool is_writable_component(std::string_view name);

namespace known_component {
inline constexpr std::uint8_t entity = 0;
inline constexpr std::uint8_t name = 1;
inline constexpr std::uint8_t script = 5;
inline constexpr std::uint8_t audio_source = 14;
inline constexpr std::uint8_t runtime_transform = 22;
inline constexpr std::uint8_t animation_playback = 23;
inline constexpr std::uint8_t runtime_uv_animation = 24;
}  // namespace known_component

// The keyboard and touch axes added, each clamped to -1..1, and scaled back
// to length 1 when longer.
[[nodiscard]] std::array<float, 2> runtime_movement_axis(const RuntimeInputFrame& input);

// Entity argument: an Entity handle gives its id, an integer is the id, a
// string (or another number, by its text) is a scene path looked up in the
// context's registry. Unresolved: none.
[[nodiscard]] std::optional<StableEntityId> entity_id_argument(lua_State* state, int index,
                                                               const LuaScriptContext* context);

struct Vec3Argument {
    Vec3 value{0.0f, 0.0f, 0.0f};
    bool supplied = false;
};
// Items 1..3 of a table, then fields x, y, z over them; each numeric item
// replaces its default. A value that is not a table gives the defaults. A
// number that is not finite or does not fit a float raises the argument
// error "number must be finite", as do option_number and option_vec3.
[[nodiscard]] Vec3Argument table_vec3(lua_State* state, int index, Vec3 defaults);

// The id of the Entity handle at `index`; anything else raises the standard
// argument type error naming "tovel.Entity".
StableEntityId check_entity_handle(lua_State* state, int index);

// The context's registry; null without a context or registry (an unbound
// World handle).
[[nodiscard]] inline RuntimeRegistry* bound_registry(const LuaScriptContext* context) {
    return context ? context->registry : nullptr;
}

// Registered, or reserved by a spawn of this tick.
[[nodiscard]] bool context_contains_entity(const LuaScriptContext& context, StableEntityId id);

// A new array {x, y, z}.
void push_vec3_array(lua_State* state, const Vec3& value);

// Charges native walks (entities, parent links) to the budget of the call.
void charge_visits(lua_State* state, std::size_t visits);

// Fields of an option table at `table`; a missing table reads as defaults.
[[nodiscard]] bool option_bool(lua_State* state, int table, const char* field);
[[nodiscard]] float option_number(lua_State* state, int table, const char* field, float fallback);
[[nodiscard]] std::string option_string(lua_State* state, int table, const char* field, std::string fallback);
[[nodiscard]] Vec3Argument option_vec3(lua_State* state, int table, const char* field, Vec3 defaults);

// Decimal digits only (at least one) whose value fits 64 bits.
[[nodiscard]] std::optional<std::uint64_t> parse_u64(std::string_view text);

// A boolean stays one; a number or numeric string becomes a number; another
// string stays a string; anything else is no value.
[[nodiscard]] std::optional<LuaValue> read_state_value(lua_State* state, int index);
void push_lua_value(lua_State* state, const LuaValue& value);

// A required number that must be finite; raises the argument error for
// NaN and infinities, so no non-finite value reaches stored state.
lua_Number check_finite_number(lua_State* state, int index);
// The same for a number stored as a 32-bit float: a finite Lua number may
// still overflow it.
float check_finite_float(lua_State* state, int index);

// Raise "<component> was not declared in schema.writes" (or reads) unless
// the module declared it.
void require_write(lua_State* state, const LuaScriptContext& context, const char* component);
void require_read_or_write(lua_State* state, const LuaScriptContext& context, const char* component);
[[nodiscard]] bool declared(const LuaScriptContext& context, std::string_view component);

// A warning diagnostic once per module and text, and none after 256 texts.
void report_runtime_warning(LuaScriptContext& context, std::string message);

// Appends to a queue unless it already holds `limit` items; false when full.
template <class T>
bool push_capped(std::vector<T>& queue, T item, std::size_t limit) {
    if (queue.size() >= limit) {
        return false;
    }
    queue.push_back(std::move(item));
    return true;
}

}  // namespace tovel

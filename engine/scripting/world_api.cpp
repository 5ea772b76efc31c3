/*
 * Maps World method names to native functions, for Lua and for C++ alike. One constant table holds
 * the pairs; push_world_method_table copies it into a Lua table, while world_function searches a
 * copy sorted by name that is built on first use. A new method needs an entry in the table and a
 * matching kWorldMethodCount: too many entries do not compile, and too few leave a slot with an
 * empty name and a null function.
 */
#include "engine/scripting/world_api.hpp"

#include <algorithm>
#include <array>

extern "C" {
#include <lauxlib.h>
}

namespace tovel {
namespace {

// The dispatcher's order (families as the handle has always listed them);
// lookups do not depend on it, since the names are distinct.
constexpr std::array<WorldMethod, kWorldMethodCount> kWorldMethods{{
    {"find_path", world_find_path},
    {"find_name", world_find_name},
    {"find_transform_overlap", world_find_transform_overlap},
    {"view", world_view},
    {"query", world_query},
    {"query_count", world_query_count},
    {"query_first", world_query_first},
    {"has_component", world_has_component},
    {"parent", world_parent},
    {"children", world_children},
    {"root", world_root},
    {"reparent", world_reparent},
    {"set_enabled", world_set_enabled},
    {"ui_set_text", world_ui_set_text},
    {"ui_set_visible", world_ui_set_visible},
    {"ui_set_enabled", world_ui_set_enabled},
    {"ui_focus", world_ui_focus},
    {"is_enabled", world_is_enabled},
    {"add_to_group", world_add_to_group},
    {"remove_from_group", world_remove_from_group},
    {"is_in_group", world_is_in_group},
    {"emit", world_emit},
    {"events", world_events},
    {"spawn", world_spawn},
    {"spawn_effect", world_spawn},
    {"destroy", world_destroy},
    {"destroy_after", world_destroy_after},
    {"is_alive", world_is_alive},
    {"state_get", world_state_get},
    {"state_set", world_state_set},
    {"state_add", world_state_add},
    {"state_toggle", world_state_toggle},
    {"entity_state_get", world_entity_state_get},
    {"entity_state_set", world_entity_state_set},
    {"time", world_time},
    {"after", world_after},
    {"every", world_every},
    {"cancel_timer", world_cancel_timer},
    {"get_transform", world_get_transform},
    {"get_world_transform", world_get_world_transform},
    {"set_transform", world_set_transform},
    {"set_world_transform", world_set_world_transform},
    {"transform_point", world_transform_point},
    {"transform_direction", world_transform_direction},
    {"translate", world_translate_entity},
    {"rotate", world_rotate_entity},
    {"scale_by", world_scale_entity},
    {"look_at", world_look_at},
    {"distance", world_distance},
    {"tween_transform", world_tween_transform},
    {"follow", world_follow},
    {"spin", world_spin},
    {"orbit", world_orbit},
    {"ping_pong", world_ping_pong},
    {"pulse", world_pulse},
    {"stop_motion", world_stop_motion},
    {"input_axis", world_input_axis},
    {"look_delta", world_look_delta},
    {"input", world_gameplay_input},
    {"tilt", world_tilt},
    {"touch", world_touch},
    {"jump_pressed", world_jump_pressed},
    {"primary_pressed", world_primary_pressed},
    {"primary_down", world_primary_down},
    {"secondary_pressed", world_secondary_pressed},
    {"secondary_down", world_secondary_down},
    {"is_on_ground", world_is_on_ground},
    {"raycast", world_raycast},
    {"sweep_box", world_sweep_box},
    {"get_linear_velocity", world_get_linear_velocity},
    {"get_angular_velocity", world_get_angular_velocity},
    {"set_linear_velocity", world_set_linear_velocity},
    {"set_character_velocity", world_set_character_velocity},
    {"set_character_movement", world_set_character_movement},
    {"set_angular_velocity", world_set_angular_velocity},
    {"apply_impulse", world_apply_impulse},
    {"apply_angular_impulse", world_apply_angular_impulse},
    {"move_by_input", world_move_by_input},
    {"move_by_input_3d", world_move_by_input_3d},
    {"move_by_input_2d", world_move_by_input_2d},
    {"play_animation_range", world_play_animation_range},
    {"play_animation", world_play_animation},
    {"play_animation_clip_range", world_play_animation_clip_range},
    {"stop_animation", world_stop_animation},
    {"pause_animation", world_pause_animation},
    {"resume_animation", world_resume_animation},
    {"tween_uv", world_tween_uv},
    {"stop_uv_animation", world_stop_uv_animation},
    {"play_sound", world_play_sound},
    {"set_loop_sound", world_set_loop_sound},
    {"set_velocity_2d", world_set_velocity_2d},
    {"preload_asset", world_preload_asset},
    {"release_asset", world_release_asset},
    {"load_scene", world_load_scene},
}};

// The same entries sorted by name, for lookups from C++.
const std::array<WorldMethod, kWorldMethodCount>& sorted_methods() {
    // A function-local static is initialised once, even with several threads calling, and later
    // lookups share it. Sorting works on a copy, so world_methods() keeps the dispatcher's order.
    static const std::array<WorldMethod, kWorldMethodCount> sorted = [] {
        std::array<WorldMethod, kWorldMethodCount> copy = kWorldMethods;
        // The binary search in world_function must order names by this same comparison; "spawn"
        // sorts before "spawn_effect" because a prefix comes first.
        std::sort(copy.begin(), copy.end(), [](const WorldMethod& a, const WorldMethod& b) { return a.name < b.name; });
        return copy;
    }();
    return sorted;
}

// Lua calls this as __index with the table at 1 and the missing key at 2. A key that is neither a
// string nor a number fails the argument check instead of reaching the message.
int unknown_world_field(lua_State* state) {
    const char* key = luaL_checkstring(state, 2);
    return luaL_error(state, "unknown World field '%s'", key);
}

}  // namespace

// The span views a constant with static storage, so callers may keep it for the life of the
// program.
std::span<const WorldMethod> world_methods() { return kWorldMethods; }

lua_CFunction world_function(std::string_view name) {
    const auto& sorted = sorted_methods();
    // Finds the first name not less than the key. Looking up "spawn_e" lands on "spawn_effect", so
    // equality still has to be tested, and a key after all names gives end(), which must not be
    // dereferenced.
    const auto found = std::lower_bound(sorted.begin(), sorted.end(), name,
                                        [](const WorldMethod& method, std::string_view key) { return method.name < key; });
    return found != sorted.end() && found->name == name ? found->function : nullptr;
}

// Relies on every table entry having a non-null function.
bool is_world_method(std::string_view name) { return world_function(name) != nullptr; }

void push_world_method_table(lua_State* state) {
    lua_createtable(state, 0, static_cast<int>(kWorldMethods.size()));
    for (const WorldMethod& method : kWorldMethods) {
        // The length is passed along because a string_view need not end in a zero byte. Key and
        // value end up at -2 and -1, which puts the table at -3 for lua_rawset.
        lua_pushlstring(state, method.name.data(), method.name.size());
        lua_pushcfunction(state, method.function);
        lua_rawset(state, -3);
    }
    lua_createtable(state, 0, 2);
    // Lua consults __index only for keys absent from the table, so known methods do not reach this
    // function.
    lua_pushcfunction(state, unknown_world_field);
    lua_setfield(state, -2, "__index");
    // With __metatable set to false, getmetatable in a script returns false and setmetatable
    // raises an error, so the __index above stays in place.
    lua_pushboolean(state, 0);
    lua_setfield(state, -2, "__metatable");
    lua_setmetatable(state, -2);
}

}  // namespace tovel

#pragma once

// The World methods scripts call on the World handle, by name.
//
// `world_methods` is the one list of World names: the World handle's method
// table and the static script checks are both built from it, so the two
// cannot drift apart.

#include <cstddef>
#include <span>
#include <string_view>

extern "C" {
#include <lua.h>
}

namespace tovel {

struct WorldMethod {
    std::string_view name;
    lua_CFunction function;
};

// The 94 World names in the dispatcher's order ("spawn" and "spawn_effect"
// share one function).
[[nodiscard]] std::span<const WorldMethod> world_methods();
inline constexpr std::size_t kWorldMethodCount = 94;

// The native function behind a World method name, or null for a name that
// is not a World method.
[[nodiscard]] lua_CFunction world_function(std::string_view name);
[[nodiscard]] bool is_world_method(std::string_view name);

// Pushes a new table of every World method, keyed by name, whose missing
// keys raise "unknown World field '<name>'". The World metatable's __index
// is this table, so a method lookup costs one table access.
void push_world_method_table(lua_State* state);

// The method families, each in its own file.

// Queries.
int world_view(lua_State* state);
int world_query(lua_State* state);
int world_query_count(lua_State* state);
int world_query_first(lua_State* state);
int world_has_component(lua_State* state);

// Hierarchy, enablement, groups and UI.
int world_find_path(lua_State* state);
int world_find_name(lua_State* state);
int world_find_transform_overlap(lua_State* state);
int world_parent(lua_State* state);
int world_children(lua_State* state);
int world_root(lua_State* state);
int world_reparent(lua_State* state);
int world_set_enabled(lua_State* state);
int world_is_enabled(lua_State* state);
int world_add_to_group(lua_State* state);
int world_remove_from_group(lua_State* state);
int world_is_in_group(lua_State* state);
int world_ui_set_text(lua_State* state);
int world_ui_set_visible(lua_State* state);
int world_ui_set_enabled(lua_State* state);
int world_ui_focus(lua_State* state);

// State, timers and events.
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

// Spawn and destroy.
int world_spawn(lua_State* state);
int world_destroy(lua_State* state);
int world_destroy_after(lua_State* state);
int world_is_alive(lua_State* state);

// Transforms and motions.
int world_get_transform(lua_State* state);
int world_get_world_transform(lua_State* state);
int world_set_transform(lua_State* state);
int world_set_world_transform(lua_State* state);
int world_transform_point(lua_State* state);
int world_transform_direction(lua_State* state);
int world_translate_entity(lua_State* state);
int world_rotate_entity(lua_State* state);
int world_scale_entity(lua_State* state);
int world_look_at(lua_State* state);
int world_distance(lua_State* state);
int world_tween_transform(lua_State* state);
int world_follow(lua_State* state);
int world_spin(lua_State* state);
int world_orbit(lua_State* state);
int world_ping_pong(lua_State* state);
int world_pulse(lua_State* state);
int world_stop_motion(lua_State* state);

// Input.
int world_input_axis(lua_State* state);
int world_look_delta(lua_State* state);
int world_gameplay_input(lua_State* state);
int world_tilt(lua_State* state);
int world_touch(lua_State* state);
int world_jump_pressed(lua_State* state);
int world_primary_pressed(lua_State* state);
int world_primary_down(lua_State* state);
int world_secondary_pressed(lua_State* state);
int world_secondary_down(lua_State* state);

// Physics queries and steering.
int world_is_on_ground(lua_State* state);
int world_raycast(lua_State* state);
int world_sweep_box(lua_State* state);
int world_get_linear_velocity(lua_State* state);
int world_get_angular_velocity(lua_State* state);
int world_set_linear_velocity(lua_State* state);
int world_set_character_velocity(lua_State* state);
int world_set_character_movement(lua_State* state);
int world_set_angular_velocity(lua_State* state);
int world_apply_impulse(lua_State* state);
int world_apply_angular_impulse(lua_State* state);
int world_move_by_input(lua_State* state);
int world_move_by_input_3d(lua_State* state);
int world_move_by_input_2d(lua_State* state);
int world_set_velocity_2d(lua_State* state);

// Animation and UV animation.
int world_play_animation(lua_State* state);
int world_play_animation_range(lua_State* state);
int world_play_animation_clip_range(lua_State* state);
int world_stop_animation(lua_State* state);
int world_pause_animation(lua_State* state);
int world_resume_animation(lua_State* state);
int world_tween_uv(lua_State* state);
int world_stop_uv_animation(lua_State* state);

// Sound, asset and scene requests.
int world_play_sound(lua_State* state);
int world_set_loop_sound(lua_State* state);
int world_preload_asset(lua_State* state);
int world_release_asset(lua_State* state);
int world_load_scene(lua_State* state);

}  // namespace tovel

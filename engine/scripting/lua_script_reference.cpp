// The Markdown reference for script authors, a fixed text.

#include "engine/scripting/lua_script_system.hpp"

namespace tovel {
namespace {

// A raw string whose delimiter is md: quotes, parentheses and backslashes in the text stand as
// they are, and only a closing parenthesis followed by md and a quote ends it. Everything between
// the delimiters, line breaks included, reaches the script author, so a C++ comment written in
// there would become part of the document. The heading follows the opening parenthesis directly,
// which keeps the first line from being blank, and the text ends with a line break after the last
// list item. Nothing ties the wording to the code, so a change in behaviour has to be carried over
// here by hand. The promise that state keeps its values across captures, for example, rests on
// capture_native_state and restore_native_state copying the world and entity value maps.
constexpr const char* kScriptingReference = R"md(# Tovel Lua Scripting Reference

Lua is a thin orchestration layer over the native entity-component store. Scripts decide what should happen; dense iteration, physics, animation, audio, rendering, streaming, timers, lifetime and continuous motion belong in native systems, which scripts drive through the World API instead of reimplementing them per frame in Lua.

Module forms:
- `return tovel.behavior(module, options, function(world, entity, dt, script) ... end)`: the callback runs once per update for every enabled entity whose Script component names this module. The wrapper always declares the Script read itself; without options it reads Script and RuntimeTransform and writes RuntimeTransform.
- `return tovel.system(module, options, function(world, dt) ... end)`: the callback runs once per scheduled update. The options' `query` and `interval` are evaluated natively before Lua is entered, so a system whose query matches nothing costs nothing.
- Manual form: return a table with `schema = { reads = {...}, writes = {...} }` and an `update(world, dt)` function (optionally `init(world)` and `shutdown(world)`).
- Declare every component you inspect or query in reads or writes, and every component you mutate in writes.

Allowed components:
- Entity handles expose `id`, `path`, `name`, `parent`, `enabled` and `enabled_self`.
- Script: read-only; `module` and the authored properties. The script table is rebuilt for every call and assignments to it are rejected; keep state in World state instead.
- RuntimeTransform: `translation_x`, `translation_y`, `translation_z` and `scale_x`, `scale_y`, `scale_z` fields, quaternion fields `rotation_w`, `rotation_x`, `rotation_y`, `rotation_z`, `translate(dx, dy, dz)` and degree-based `rotate(x, y, z)`. Handle writes last one tick; persistent changes go through World transform commands.
- AudioSource: `volume`, `loop`, `autoplay` and `playing` are writable; `asset_id` is read-only.
- AnimationPlayback and RuntimeUvAnimation: read-only tables from `world:view`, mutated through World calls.
- Query-only predicates: Name, Parent, Transform, RigidBody, RenderShape, MeshAsset, MaterialBinding, Light, Camera, RuntimePhysicsControl, RuntimeLifetime, RuntimeGroups, RuntimeDisabled.

ECS queries and hierarchy:
- `world:view(...)` iterates entities with every named readable component; `world:query({ all, any, none, groups, include_disabled })` iterates entity handles in ascending id order; `world:query_count(query)`, `world:query_first(query)` and `world:has_component(entity, name)` answer without building lists.
- `world:find_path(path)`, `world:find_name(name, root, include_disabled)`, `world:parent(entity)`, `world:children(entity, recursive, include_disabled)`, `world:root(entity)`.
- `world:find_transform_overlap(root, center, half_extents, include_disabled)` returns the first descendant whose box overlaps (RuntimeTransform in reads or writes).
- `world:reparent(entity, parent_or_nil, preserve_world)` is cycle-safe, deferred to the end of the tick, and preserves the world transform by default.
- `world:set_enabled(entity, enabled)` is deferred and hierarchical; `world:is_enabled(entity, effective)` reports the effective state by default, the local one with `false`.
- `world:add_to_group(entity, name)`, `world:remove_from_group(entity, name)`, `world:is_in_group(entity, name)`.
- `world:emit(name, value_or_options)` with options `source`, `target` and `value`; `world:events(name, target)` iterates the events emitted in the previous update.

Lifecycle, state, and timing:
- `world:spawn(template, options)` clones the template after all scripts ran and returns the reserved handle at once; options `name`, `path`, `parent`, `position`, `rotation` (degrees), `scale`, `lifetime`, `include_children` and `include_scripts` (false by default). `world:spawn_effect` is the same call.
- `world:destroy(entity, recursive)` removes entities at the end of the scripts (recursive by default); `world:destroy_after(entity, seconds)` uses a native lifetime.
- `world:is_alive(entity)` is true for authored, spawned and pending entities.
- `world:state_get(key, default)`, `world:state_set(key, value)`, `world:state_add(key, amount, initial)`, `world:state_toggle(key)`, `world:entity_state_get(entity, key, default)` and `world:entity_state_set(entity, key, value)` keep numbers, booleans and strings that survive captures and restores.
- `world:time()` is the script clock; `world:after(key, seconds)` and `world:every(key, seconds)` are native timers that return true when they fire; `world:cancel_timer(key)`.

Transforms and native motion:
- `world:get_transform(entity)` and `world:set_transform(entity, { position, rotation, scale })` work in local space; `get_transform` reads your own queued writes of this tick.
- `world:get_world_transform(entity)` and `world:set_world_transform(entity, { position, rotation, scale })` work in world space.
- Tables hold `position` {x, y, z}, `rotation_quaternion` {w, x, y, z} and `scale` {x, y, z} as 1-based arrays.
- `world:transform_point(entity, point, inverse)`, `world:transform_direction(entity, direction, inverse)`, `world:distance(a, b)`.
- `world:translate(entity, x, y, z)`, `world:rotate(entity, x, y, z)` (degrees), `world:scale_by(entity, x, y, z)`, `world:look_at(entity, target)`.
- Native jobs that run without Lua: `world:tween_transform(entity, { position, rotation, scale, duration, easing })`, `world:follow(entity, target, { offset, response, copy_rotation, local_offset, look_at })`, `world:spin(entity, { axis, degrees_per_second })`, `world:orbit(entity, { center, axis, radius, degrees_per_second, phase_degrees })`, `world:ping_pong(entity, { axis, amplitude, cycles_per_second, phase })`, `world:pulse(entity, { amplitude, cycles_per_second, phase })`, `world:stop_motion(entity)`.
- RuntimeTransform must be declared in writes for every command and job.

Input and physics:
- `world:input_axis()` returns the movement axis x, y; `world:input()` returns { move_x, move_y, look_x, look_y, primary_down, primary_pressed, primary_released, secondary_down, secondary_pressed, secondary_released, jump_pressed }.
- `world:look_delta()`, `world:primary_down()`, `world:primary_pressed()`, `world:secondary_down()`, `world:secondary_pressed()`, `world:tilt()`, `world:jump_pressed()`.
- `world:touch()` returns { active, x, y, axis_x, axis_y, delta_x, delta_y, tap_count, tap_x, tap_y }.
- `world:is_on_ground(entity, probe)`; `world:raycast(origin, direction, max_distance, ignore)` and `world:sweep_box(center, half_extents, rotation, displacement, ignore)` return { entity, position, normal, distance } or nil (RigidBody in reads).
- `world:get_linear_velocity(entity)` and `world:get_angular_velocity(entity)` return 1-based arrays.
- `world:set_linear_velocity`, `world:set_angular_velocity`, `world:apply_impulse`, `world:apply_angular_impulse` and `world:set_character_velocity`, each (entity, x, y, z), need RuntimePhysicsControl in writes.
- `world:move_by_input(entity, speed, dt, jump)`, `world:move_by_input_3d(...)` (also faces the run direction) and `world:move_by_input_2d(entity, speed, dt, jump)` move by the movement axis natively.

Animation, audio, and streaming:
- `world:load_scene(scene_id)` takes a project-relative .usd, .usda or .usdc id, replaces the scene atomically after the tick and returns whether this transition is the queued one.
- `world:play_animation(entity, clip, fade, loop, speed)`, `world:play_animation_clip_range(entity, clip, start, end, fade, loop, speed)`, `world:play_animation_range(entity, start, end, fps, loop)` (legacy frame ranges), `world:pause_animation(entity)`, `world:resume_animation(entity)`, `world:stop_animation(entity, reset)`.
- `world:tween_uv(entity, { offset = {u, v}, scale = {u, v}, offset_u, offset_v, scale_u, scale_v, rotation_degrees, duration, relative })` and `world:stop_uv_animation(entity, reset)`.
- `world:play_sound(asset, volume)` takes an asset id, name, path or project-relative source path; an unresolvable reference gives a warning diagnostic. `world:set_loop_sound(key, asset, playing, volume)` starts or stops a keyed loop.
- `world:preload_asset(asset)` and `world:release_asset(asset)` pin and unpin assets.
- `world:set_velocity_2d(entity, x, y)` sets planar velocity for side-scrollers.
- UI actions arrive as "ui.action" events; `world:ui_set_text`, `world:ui_set_visible`, `world:ui_set_enabled` and `world:ui_focus` change UI elements (UiText, UiLayout, UiInteraction in writes).
- `tovel.random()` is a deterministic per-module random source; script properties are stored as "tovel:prop:<property>".

Guardrails:
- Unknown components and undeclared reads or writes fail with diagnostics.
- spawn, destroy, reparent, group and enable changes wait until every module update of the tick has finished.
- Continuous work runs natively; a script that loops too long ends with a budget error.
- The filesystem, the operating system, package loading, dynamic require and raw native pointers are unavailable.
)md";

}  // namespace

// Builds a new string from the constant on each call, so the caller owns its copy and may change
// it. The conversion stops at the first null character, so the text must not contain one. The
// function is static and touches no module or Lua state, so tools can call it without a script
// system or a loaded scene.
std::string LuaScriptSystem::scripting_reference() { return kScriptingReference; }

}  // namespace tovel

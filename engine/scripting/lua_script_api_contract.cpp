// The API contract document for script authors: a fixed JSON text.

#include "engine/scripting/lua_script_contract.hpp"

namespace tovel {
namespace {

// Holds a fixed JSON document that tells script authors which World methods, input fields,
// transform shapes and schema declarations to use, and hands out copies of it. The compiler sees
// plain text, so a missing comma or bracket still builds and reaches the caller as it stands.
// Parts of the text repeat what the validator enforces: the input field names, the components that
// UI and UV methods need in writes, and the numeric indexes of vectors. A change to one of these
// belongs in both places. The raw literal ends at the first closing parenthesis followed by json
// and a double quote, so the text must not contain that sequence.
constexpr const char* kApiContract = R"json({
  "accepted": true,
  "contract": "vorn-lua-api",
  "version": 1,
  "principle": "Compose the requested behavior from general scene, input, physics, state, timing, audio, UI and lifecycle primitives; this contract contains no character-, genre- or game-specific implementation.",
  "module": {
    "environment": "tovel is a prebound Vorn runtime global. Never call require(\"tovel\") or import it.",
    "behavior": "return tovel.behavior(module, options, function(world, entity, dt, script) ... end)",
    "system": "return tovel.system(module, options, function(world, dt) ... end)",
    "scriptArgument": "The script callback argument is a read-only snapshot of the authored Script properties, rebuilt for every invocation. Never store runtime state on it; use world:state_get/state_set for shared state or world:entity_state_get/entity_state_set for per-entity state.",
    "runtimeWrites": "Transform is authored OpenUSD data and query-only in Lua. Declare RuntimeTransform in writes for world:set_transform, translate, rotate, scale_by, tween_transform, follow, spin, orbit, ping_pong and pulse.",
    "minimal": "return tovel.behavior(\"scripts.Behavior\", {}, function(world, entity) world:entity_state_set(entity, \"initialized\", true) end)",
    "rule": "Declare every inspected component in reads or writes and every mutated component in writes; tovel.behavior declares its own Script read."
  },
  "inputContract": {
    "platform": "The platform shells normalise keyboard, SDL game controllers, touch and other devices into one deterministic RuntimeInputFrame per simulation tick.",
    "movement": {
      "playtest": ["x", "y"],
      "luaTable": ["move_x", "move_y"],
      "luaMethod": "world:input_axis()",
      "runtimeInspection": ["moveX", "moveY"]
    },
    "look": {
      "playtest": ["lookX", "lookY"],
      "luaTable": ["look_x", "look_y"],
      "luaMethod": "world:look_delta()",
      "runtimeInspection": ["lookX", "lookY"]
    },
    "jump": {
      "playtest": "jump",
      "luaTable": "jump_pressed",
      "luaMethod": "world:jump_pressed()",
      "runtimeInspection": "jumpPressed",
      "semantics": "one simulation-tick press edge"
    },
    "actions": {
      "playtest": ["primaryDown", "primaryPressed", "primaryReleased", "secondaryDown", "secondaryPressed", "secondaryReleased"],
      "luaTable": ["primary_down", "primary_pressed", "primary_released", "secondary_down", "secondary_pressed", "secondary_released"],
      "luaMethod": null,
      "runtimeInspection": null
    },
    "rule": "Playtest JSON and runtime inspection use camelCase; world:input() uses the exact snake_case fields. Do not translate field names by guessing."
  },
  "world": {
    "lookupAndHierarchy": [
      "find_path(path)",
      "find_name(name, root, includeDisabled)",
      "find_transform_overlap(root, center, halfExtents, includeDisabled)",
      "parent(entity)",
      "children(entity, recursive, includeDisabled)",
      "reparent(entity, parentOrNil, preserveWorld)"
    ],
    "stateAndTiming": [
      "state_get(key, default)",
      "state_set(key, value)",
      "state_add(key, amount)",
      "state_toggle(key)",
      "entity_state_get(entity, key, default)",
      "entity_state_set(entity, key, value)",
      "time()",
      "after(key, seconds)",
      "every(key, seconds)"
    ],
    "stateContract": {
      "shared": "world:state_get/state_set/state_add/state_toggle keep values shared by every module.",
      "perEntity": "world:entity_state_get/entity_state_set keep values per entity.",
      "rule": "Persistent gameplay state uses native World state; Lua locals and the script argument do not survive captures, restores or reloads."
    },
    "transform": [
      "get_transform(entity) -> position as {[1]=x,[2]=y,[3]=z}, rotation_quaternion as {[1]=w,[2]=x,[3]=y,[4]=z}, scale as {[1]=x,[2]=y,[3]=z}, or nil",
      "get_world_transform(entity)",
      "set_transform(entity, {position, rotation, scale})",
      "set_world_transform(entity, {position, rotation, scale})",
      "translate(entity, x, y, z)",
      "rotate(entity, xDegrees, yDegrees, zDegrees)",
      "look_at(entity, targetOrPosition)"
    ],
    "input": [
      "input_axis()",
      "look_delta()",
      "input()",
      "jump_pressed()",
      "primary_pressed()",
      "primary_down()",
      "secondary_pressed()",
      "secondary_down()",
      "tilt()",
      "touch()"
    ],
    "physics": [
      "is_on_ground(entity, probeDistance)",
      "raycast(origin, direction, maxDistance, ignoreEntity)",
      "sweep_box(center, halfExtents, rotationDegrees, displacement, ignoreEntity) -> one native Bullet oriented-box cast",
      "get_linear_velocity(entity) -> 1-based numeric or nil",
      "set_linear_velocity(entity, x, y, z)",
      "set_character_velocity(entity, x, y, z)",
      "set_character_movement(entity, {step_height, ground_snap, step_down_extra, max_slope_degrees}) -> engine defaults are inert: no stair climb, no snap",
      "apply_impulse(entity, x, y, z)"
    ],
    "lifecycle": [
      "spawn(templateEntityOrPath, options)",
      "destroy(entity, recursive)",
      "destroy_after(entity, seconds)",
      "set_enabled(entity, enabled)"
    ],
    "scene": [
      "load_scene(sceneId) -> true when an asynchronous replace transition is queued; sceneId is an exact project-relative .usd, .usda or .usdc path from the project catalog"
    ],
    "textureAnimation": [
      "tween_uv(entity, {offset={u,v}, scale={u,v}, offset_u, offset_v, scale_u, scale_v, rotation_degrees, duration, relative})",
      "stop_uv_animation(entity, reset)"
    ],
    "feedback": [
      "play_sound(assetRef, volume)",
      "set_loop_sound(key, assetRef, playing, volume)",
      "ui_set_text(entity, text)",
      "ui_set_visible(entity, visible)",
      "emit(name, valueOrOptions)",
      "events(name, target)"
    ]
  },
  "schemaRequirements": {
    "RuntimeTransform": {"writesRequiredFor": ["set_transform", "set_world_transform", "translate", "rotate", "look_at", "tween_transform", "follow", "spin", "orbit", "ping_pong", "pulse"]},
    "RuntimePhysicsControl": {"writesRequiredFor": ["set_linear_velocity", "set_character_velocity", "set_character_movement", "apply_impulse"]},
    "AnimationPlayback": {"writesRequiredFor": ["play_animation", "play_animation_range", "play_animation_clip_range", "pause_animation", "resume_animation", "stop_animation"]},
    "RuntimeUvAnimation": {"writesRequiredFor": ["tween_uv", "stop_uv_animation"]},
    "UiText": {"writesRequiredFor": ["ui_set_text"]},
    "UiLayout": {"writesRequiredFor": ["ui_set_visible"]},
    "UiInteraction": {"writesRequiredFor": ["ui_set_enabled", "ui_focus"]},
    "RigidBody": {"readsRequiredFor": ["raycast", "sweep_box", "is_on_ground", "get_linear_velocity"]}
  },
  "compositionGuidance": {
    "purpose": "Build the behavior the user asked for from the primitives above, in a module the project owns and a reader can follow.",
    "workflow": [
      "Identify the trigger, the state transition, the spatial relationship and the observable result of the request.",
      "Inspect the entities, their script ownership, their components and the assets involved.",
      "Select only the primitives the behavior needs.",
      "Preserve unrelated state and the existing ownership of entities and scripts.",
      "Prove the result through its real trigger and an observable assertion."
    ],
    "rule": "Author a project-owned, readable module named for the user's concept; never ship a canned controller."
  },
  "transformContract": {
    "readFields": {
      "position": "1-based numeric {[1]=x,[2]=y,[3]=z}; this field is named position, not translation and has no .x/.y/.z keys",
      "rotation_quaternion": "1-based numeric {[1]=w,[2]=x,[3]=y,[4]=z}; no named keys",
      "scale": "1-based numeric {[1]=x,[2]=y,[3]=z}; no named keys"
    },
    "writeFields": {
      "position": "optional 1-based {x,y,z}",
      "rotation": "optional Euler degrees {x,y,z}",
      "scale": "optional 1-based {x,y,z}"
    },
    "rule": "get_transform and get_world_transform return position, rotation_quaternion and scale; read every vector with numeric indexes, never translation or .x/.y/.z."
  },
  "authoringLifecycle": {
    "writeRegisterAttach": "Use vorn_change.operations.scriptWrites with module, contents and targetEntities: the source is validated and written, the project script asset is registered and Script.module is attached to every target.",
    "attachExisting": "Use vorn_change.operations.scriptWrites with module and targetEntities but no contents: the existing source is verified, re-registered and attached without being rewritten.",
    "invariant": "A runnable behavior requires both a registered script asset and a Script component whose module names that asset.",
    "verification": "Successful mutations report written, registered and attachedEntities; vorn_validate rejects missing or unregistered Script modules."
  },
  "compositionPatterns": [
    {
      "pattern": "event-to-state",
      "inspect": ["the event source", "the state key that records the result"],
      "compose": ["events or input edges", "state_set, state_add or state_toggle"],
      "prove": ["send the event", "assert the state value"]
    },
    {
      "pattern": "continuous-simulation",
      "inspect": ["the moving entities", "their RuntimeTransform or physics components"],
      "compose": ["native motions (spin, orbit, ping_pong, pulse, follow, tween_transform) or physics velocities"],
      "prove": ["tick several times", "assert the changed transform or velocity"]
    },
    {
      "pattern": "spatial-query-and-effect",
      "inspect": ["the query volume or ray", "the entities it may meet"],
      "compose": ["raycast, sweep_box or find_transform_overlap", "the effect on the hit entity"],
      "prove": ["place the subject", "assert the effect"]
    },
    {
      "pattern": "runtime-lifecycle",
      "inspect": ["the template entity", "its children and scripts"],
      "compose": ["spawn with options", "destroy or destroy_after", "set_enabled"],
      "prove": ["trigger the spawn", "assert the runtime entity exists, then that it is gone"]
    },
    {
      "pattern": "scene-transition",
      "inspect": ["the project catalog of scenes"],
      "compose": ["load_scene with an exact catalog sceneId"],
      "prove": ["trigger the transition", "assert that load_scene returned true"],
      "rule": "Use a project-relative .usd, .usda or .usdc scene id from the catalog; never a server path, URL or disabled copy."
    },
    {
      "pattern": "project-specific behavior",
      "inspect": ["the entities, components and assets the request names"],
      "compose": ["only the primitives the request needs, in a module named for the user's concept"],
      "prove": ["the request's real trigger", "an observable assertion of its result"]
    }
  ],
  "authoringRules": [
    "The tovel table is a prebound global; never require it.",
    "Treat the script argument as read-only and keep persistent values and input-edge latches in World state.",
    "Transform is query-only; declare RuntimeTransform in writes for runtime transform commands.",
    "Inspect prims, Script modules, component ownership and constraints before editing.",
    "Preserve established behavior and compose only the requested delta.",
    "RenderShape.color colours primitive geometry, while MaterialBinding points to an existing material asset or path.",
    "Never invent World methods or input fields; vorn_change rejects invalid script writes and keeps the previous script.",
    "Use the contract's schemaRequirements: UI, transform, physics and animation methods need their listed component in schema.writes or schema.reads.",
    "Write, register and attach together with vorn_change.operations.scriptWrites targetEntities.",
    "For menu, level or scene transitions use world:load_scene with an exact catalog sceneId, never a server path, URL or disabled copy.",
    "After writing, call vorn_verify and prove the behavior through its real trigger and observable assertions."
  ],
  "verificationPattern": {
    "name": "requested-behavior-contract",
    "actions": [
      {"action": "inspect", "path": "/World/Subject", "label": "before"},
      {"action": "input", "primaryPressed": true},
      {"action": "tick", "count": 6},
      {"action": "inspect", "path": "/World/Subject", "label": "after"},
      {"action": "assert", "stateKey": "requested_result", "stateEquals": true}
    ]
  },
  "nonGoals": [
    "No pre-authored mechanic or controller.",
    "No genre template.",
    "No project-specific entity assumptions.",
    "No opaque behavior compiler."
  ]
}
)json";

}  // namespace

// Each call builds a new string from the literal, so the caller owns its copy and may change it
// freely. The conversion measures the text up to its terminating null, which means a null
// character inside the document would cut it short. The result begins with the opening brace and
// ends with a line feed after the closing one. Unlike validate_lua_script_contract this function
// is not noexcept: running out of memory during the copy reaches the caller as an exception.
std::string lua_script_api_contract_json() { return kApiContract; }

}  // namespace tovel

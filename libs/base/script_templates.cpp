/*
 * Builds the Lua source text of new scripts, either a plain mover or one of a fixed set of
 * examples picked by id. Most examples are held as data, a property list plus body lines, and
 * controllerScript wraps them in a tovel.behavior call; three others are written out whole because
 * their headers differ. The ids live both in the list shown to callers and in the lookup behind
 * exampleLuaScriptContents, so the two must be changed together. Nothing here runs Lua or writes a
 * file: each result is a string, and the tables it comes from are constant once built.
 */
#include "libs/base/script_templates.hpp"

#include <functional>
#include <map>

#include "libs/base/prim_name.hpp"

namespace tovel {
namespace {

using Lines = std::vector<std::string>;

// What varies between the examples that share one wrapper. The body lines go into the Lua function
// as they are, so they carry their own two-space indent and may use world, entity, dt and script,
// the parameter names controllerScript writes.
struct BehaviourExample {
    std::vector<ScriptPropertyLine> properties;
    Lines body;
};

// The default is kept as text and reaches the script unquoted, so it must be a valid Lua number;
// "6.0" stays 6.0 rather than being reformatted by a float conversion.
ScriptPropertyLine number(std::string name, std::string defaultText) {
    return ScriptPropertyLine{std::move(name), true, std::move(defaultText)};
}
// The default is given without quotes, since controllerScript adds them when it sees that the
// property is not a number.
ScriptPropertyLine text(std::string name, std::string defaultText) {
    return ScriptPropertyLine{std::move(name), false, std::move(defaultText)};
}

// The fallback is pasted after "or" as Lua source and covers a script instance that has no value
// for the property. It should equal the default declared beside it: "speed" and "3.0" give
// world:move_by_input(entity, script.speed or 3.0, dt).
Lines moveByInput(std::string_view property, std::string_view fallback) {
    return {"  world:move_by_input(entity, script." + std::string(property) + " or " + std::string(fallback) +
            ", dt)"};
}

// The path fallback is fixed here, so an example using these lines has to declare a targetPath
// property with the same default, "/World/Player". The early return leaves the function when the
// path finds nothing; lines added after these can rely on target being set.
Lines requireTarget() {
    return {
        "  local target = world:find_path(script.targetPath or \"/World/Player\")",
        "  if not target then",
        "    return",
        "  end",
    };
}

// The behaviour examples by id; the three whole texts are built apart.
const std::map<std::string, BehaviourExample, std::less<>>& behaviourExamples() {
    // Built once, on the first call, and shared from then on. The transparent std::less<> lets a
    // string_view be looked up without making a std::string. Defaults appear twice, in the
    // property list and after "or" in the body, and must be changed together. Bodies that act once
    // test an entity_state flag first and set it only after their lookups succeed:
    // HierarchyAndEnable returns before setting "configured" while either path is missing, so a
    // later call tries again. A new id also belongs in scriptExampleTemplates, or
    // isScriptExampleID will not know it.
    static const std::map<std::string, BehaviourExample, std::less<>> examples{
        {"DrivingController",
         {{number("acceleration", "6.0"), number("steering", "2.5"), number("maxSpeed", "8.0")},
          {
              "  local steer, throttle = world:input_axis()",
              "  for other in world:view(\"Script\", \"RuntimeTransform\") do",
              "    if other.id == entity.id then",
              "      world:translate(entity, steer * (script.steering or 2.5) * dt, "
              "throttle * (script.acceleration or 6.0) * dt, 0)",
              "    end",
              "  end",
          }}},
        {"FpsController",
         {{number("moveSpeed", "4.5"), number("lookSensitivity", "0.12"), number("eyeHeight", "1.7")},
          moveByInput("moveSpeed", "4.5")}},
        {"CharacterController3D",
         {{number("moveSpeed", "3.5"), number("jumpImpulse", "5.0"), number("gravity", "9.8")},
          {"  world:move_by_input_3d(entity, script.moveSpeed or 3.5, dt, script.jumpImpulse or 5.0)"}}},
        {"CharacterController2D",
         {{number("moveSpeed", "3.0"), number("jumpSpeed", "6.0"), number("gravity", "12.0")},
          moveByInput("moveSpeed", "3.0")}},
        {"TopDownController",
         {{number("speed", "4.0"), number("sprintMultiplier", "1.75")}, moveByInput("speed", "4.0")}},
        {"PlatformerController",
         {{number("runSpeed", "3.0"), number("jumpHeight", "1.2"), number("coyoteTime", "0.08")},
          moveByInput("runSpeed", "3.0")}},
        {"OrbitCameraFollow",
         {{text("targetPath", "/World/Player"), number("distance", "5.0"), number("followSpeed", "6.0")},
          requireTarget()}},
        {"ClickMoveController",
         {{number("speed", "3.0"), number("arriveRadius", "0.15"), text("targetPath", "/World/Target")},
          moveByInput("speed", "3.0")}},
        {"PatrolAiController",
         {{number("speed", "1.5"), text("pointA", "/World/PointA"), text("pointB", "/World/PointB")},
          moveByInput("speed", "1.5")}},
        {"InteractTrigger",
         {{text("prompt", "Interact"), number("radius", "1.5"), text("targetPath", "/World/Player")},
          requireTarget()}},
        {"TouchTiltController",
         {{number("moveSpeed", "3.0"), number("tiltSpeed", "2.0"), number("tapImpulse", "0.35")},
          {
              "  local axisX, axisY = world:input_axis()",
              "  local tiltX, tiltY = world:tilt()",
              "  local touch = world:touch()",
              "  local moveSpeed = script.moveSpeed or 3.0",
              "  local tiltSpeed = script.tiltSpeed or 2.0",
              "  for other in world:view(\"Script\", \"RuntimeTransform\") do",
              "    if other.id == entity.id then",
              "      world:translate(entity, (axisX * moveSpeed + tiltX * tiltSpeed) * dt, "
              "(axisY * moveSpeed - tiltY * tiltSpeed) * dt, touch.tap_count * (script.tapImpulse or 0.35))",
              "    end",
              "  end",
          }}},
        {"HierarchyAndEnable",
         {{text("childPath", "/World/LooseProp"), text("parentPath", "/World/Props")},
          {
              "  if world:entity_state_get(entity, \"configured\", false) then",
              "    return",
              "  end",
              "  local child = world:find_path(script.childPath or \"/World/LooseProp\")",
              "  local parent = world:find_path(script.parentPath or \"/World/Props\")",
              "  if not child or not parent then",
              "    return",
              "  end",
              "  world:entity_state_set(entity, \"configured\", true)",
              "  world:reparent(child, parent, true)",
              "  world:add_to_group(child, \"interactive\")",
              "  world:set_enabled(child, true)",
          }}},
        {"WorldSpaceTransform",
         {{number("height", "1.0")},
          {
              "  if world:entity_state_get(entity, \"placed\", false) then",
              "    return",
              "  end",
              "  local transform = world:get_world_transform(entity)",
              "  if not transform then",
              "    return",
              "  end",
              "  world:entity_state_set(entity, \"placed\", true)",
              "  local position = transform.position",
              "  world:set_world_transform(entity, {",
              "    position = { position[1], position[2] + (script.height or 1.0), position[3] },",
              "    scale = transform.scale",
              "  })",
          }}},
        {"RuntimeSpawner",
         {{text("templatePath", "/World/Templates/Crate"), number("lifetime", "5.0")},
          {
              "  if not world:jump_pressed() then",
              "    return",
              "  end",
              "  local transform = world:get_world_transform(entity)",
              "  local position = transform and transform.position or { 0, 0, 0 }",
              "  local spawned = world:spawn(script.templatePath or \"/World/Templates/Crate\", {",
              "    name = \"Crate\",",
              "    position = position,",
              "    lifetime = script.lifetime or 5.0",
              "  })",
              "  if spawned then",
              "    world:spin(spawned, { axis = { 0, 1, 0 }, degrees_per_second = 90 })",
              "  end",
          }}},
        {"HealthAndDeath",
         {{number("maxHealth", "3.0"), text("deathEffectPath", "/World/Templates/DeathEffect")},
          {
              "  local health = world:entity_state_get(entity, \"health\", script.maxHealth or 3)",
              "  if world:jump_pressed() then",
              "    health = health - 1",
              "    world:entity_state_set(entity, \"health\", health)",
              "  end",
              "  if health <= 0 then",
              "    local transform = world:get_world_transform(entity)",
              "    local position = transform and transform.position or { 0, 0, 0 }",
              "    local effect = world:spawn(script.deathEffectPath or \"/World/Templates/DeathEffect\", {",
              "      position = position,",
              "      lifetime = 0.8",
              "    })",
              "    if effect then",
              "      world:pulse(effect, { amplitude = 0.5, cycles_per_second = 3 })",
              "    end",
              "    world:destroy(entity)",
              "  end",
          }}},
        {"AssetStreaming",
         {{text("asset", "BossMesh")},
          {
              "  if world:entity_state_get(entity, \"requested\", false) then",
              "    return",
              "  end",
              "  world:entity_state_set(entity, \"requested\", true)",
              "  world:preload_asset(script.asset or \"BossMesh\")",
          }}},
        {"GameStateCounter",
         {{number("points", "10.0")},
          {
              "  if world:jump_pressed() then",
              "    world:state_add(\"score\", script.points or 10, 0)",
              "  end",
          }}},
        {"NativeTween",
         {{number("duration", "2.0")},
          {
              "  local duration = script.duration or 2.0",
              "  if world:every(\"tween:\" .. entity.id, duration) then",
              "    local forward = not world:entity_state_get(entity, \"forward\", false)",
              "    world:entity_state_set(entity, \"forward\", forward)",
              "    local target = forward and { 4, 0, 0 } or { 0, 0, 0 }",
              "    world:tween_transform(entity, { position = target, duration = duration, easing = \"smooth\" })",
              "  end",
          }}},
        {"NativeFollow",
         {{text("targetPath", "/World/Player")},
          {
              "  if world:entity_state_get(entity, \"following\", false) then",
              "    return",
              "  end",
              "  local target = world:find_path(script.targetPath or \"/World/Player\")",
              "  if target then",
              "    world:follow(entity, target, { offset = { 0, 2, -5 }, response = 8 })",
              "    world:entity_state_set(entity, \"following\", true)",
              "  end",
          }}},
        {"AudioDirector",
         {{number("volume", "0.6")},
          {
              "  local volume = script.volume or 0.6",
              "  if world:state_get(\"combat_active\", false) then",
              "    world:set_loop_sound(\"music\", \"ActionMusic\", true, volume)",
              "  else",
              "    world:set_loop_sound(\"music\", \"GameMusic\", true, volume)",
              "  end",
              "  if world:jump_pressed() then",
              "    world:play_sound(\"Confirm\", 1.0)",
              "  end",
          }}},
        {"EffectBurst",
         {{text("effectPath", "/World/Templates/Spark")},
          {
              "  if not world:jump_pressed() then",
              "    return",
              "  end",
              "  local transform = world:get_world_transform(entity)",
              "  if not transform then",
              "    return",
              "  end",
              "  local origin = transform.position",
              "  for _ = 1, 8 do",
              "    local angle = tovel.random() * math.pi * 2",
              "    local spark = world:spawn(script.effectPath or \"/World/Templates/Spark\", "
              "{ position = origin, lifetime = 0.5 })",
              "    if spark then",
              "      world:tween_transform(spark, {",
              "        position = { origin[1] + math.cos(angle), origin[2] + 1, origin[3] + math.sin(angle) },",
              "        scale = { 0.05, 0.05, 0.05 },",
              "        duration = 0.45,",
              "        easing = \"ease_out\"",
              "      })",
              "    end",
              "  end",
          }}},
        {"ProximityTrigger",
         {{text("targetPath", "/World/Player"), number("radius", "2.0")},
          {
              "  local target = world:find_path(script.targetPath or \"/World/Player\")",
              "  local inside = target ~= nil and world:distance(entity, target) <= (script.radius or 2)",
              "  if inside ~= world:entity_state_get(entity, \"inside\", false) then",
              "    world:entity_state_set(entity, \"inside\", inside)",
              "    world:state_set(\"trigger_active\", inside)",
              "  end",
          }}},
        {"WaveDirector",
         {{text("enemyTemplate", "/World/Templates/Enemy")},
          {
              "  if not world:every(\"wave\", 8) then",
              "    return",
              "  end",
              "  for i = 0, 4 do",
              "    local angle = i / 5 * math.pi * 2",
              "    local enemy = world:spawn(script.enemyTemplate or \"/World/Templates/Enemy\", {",
              "      position = { math.cos(angle) * 6, 0, math.sin(angle) * 6 },",
              "      lifetime = 8",
              "    })",
              "    if enemy then",
              "      world:look_at(enemy, entity)",
              "    end",
              "  end",
          }}},
        {"MotionShowcase",
         {{number("speed", "90.0")},
          {
              "  if world:entity_state_get(entity, \"configured\", false) then",
              "    return",
              "  end",
              "  world:entity_state_set(entity, \"configured\", true)",
              "  world:orbit(entity, { radius = 1.5, axis = { 0, 1, 0 }, degrees_per_second = script.speed or 90.0 })",
              "  world:spin(entity, 180)",
              "  world:pulse(entity, { amplitude = 0.15, cycles_per_second = 1.5 })",
          }}},
    };
    return examples;
}

// Ends every line with a newline, the last one included, so {"a", "b"} gives "a\nb\n" and an empty
// list gives an empty string. controllerScript depends on that final newline to start its closing
// "end)" on a line of its own.
std::string joinLines(const Lines& lines) {
    std::string out;
    for (const std::string& line : lines) {
        out += line;
        out += '\n';
    }
    return out;
}

// Adds the quotes and escapes nothing, so the text must hold no quote, backslash or line break.
// Names from scriptModuleName meet this, being made of letters, digits, '_' and one dot.
std::string inQuotes(std::string_view module) { return "\"" + std::string(module) + "\""; }

// Written whole because it is a tovel.system, whose function takes world and dt but no entity: it
// loops over damage events and finds the entity in each event's target. Health is taken as 3 until
// a value is stored, and an event without a value counts as 1, so three such events take a target
// through 2 and 1 to 0, where it is destroyed. The alive and group tests come first, so events for
// other targets change no state.
std::string ecsDamageSystem(std::string_view module) {
    return joinLines({
        "return tovel.system(" + inQuotes(module) + ", {",
        "  reads = { \"RuntimeTransform\", \"RenderShape\" },",
        "  writes = {},",
        "  query = { all = { \"RuntimeTransform\", \"RenderShape\" }, groups = { \"damageable\" } }",
        "}, function(world, dt)",
        "  for event in world:events(\"damage\") do",
        "    local target = event.target",
        "    if target and world:is_alive(target) and world:is_in_group(target, \"damageable\") then",
        "      local health = world:entity_state_get(target, \"health\", 3) - (event.value or 1)",
        "      world:entity_state_set(target, \"health\", health)",
        "      if health <= 0 then",
        "        world:destroy(target, true)",
        "      end",
        "    end",
        "  end",
        "end)",
    });
}

// Written whole because it declares the components it reads and writes, which controllerScript has
// no place for. The jump test comes first, so no ray is cast without a press, and the transform is
// checked before its position is used. A hit must have a RigidBody before it gets the impulse,
// which is always 0, 4, 0 whatever direction the ray had.
std::string physicsRaycast(std::string_view module) {
    return joinLines({
        "return tovel.behavior(" + inQuotes(module) + ", {",
        "  reads = { \"Script\", \"RuntimeTransform\", \"RigidBody\" },",
        "  writes = { \"RuntimePhysicsControl\" },",
        "  properties = {}",
        "}, function(world, entity, dt, script)",
        "  if not world:jump_pressed() then",
        "    return",
        "  end",
        "  local transform = world:get_world_transform(entity)",
        "  if not transform then",
        "    return",
        "  end",
        "  local forward = world:transform_direction(entity, { 0, 0, -1 })",
        "  local hit = world:raycast(transform.position, forward, 3.0, entity)",
        "  if hit and world:has_component(hit.entity, \"RigidBody\") then",
        "    world:apply_impulse(hit.entity, 0, 4, 0)",
        "  end",
        "end)",
    });
}

std::string animationController(std::string_view module) {
    return joinLines({
        "return tovel.behavior(" + inQuotes(module) + ", {",
        "  writes = { \"RuntimeTransform\", \"AnimationPlayback\" },",
        "  properties = {}",
        "}, function(world, entity, dt, script)",
        "  local x, y = world:input_axis()",
        "  local moving = math.abs(x) + math.abs(y) > 0.05",
        "  if moving ~= world:entity_state_get(entity, \"moving\", false) then",
        "    world:entity_state_set(entity, \"moving\", moving)",
        "    if moving then",
        "      world:play_animation_range(entity, 31, 60, 30, true)",
        "    else",
        "      world:play_animation_range(entity, 0, 30, 30, true)",
        "    end",
        "  end",
        "end)",
    });
}

}  // namespace

// The ids offered as examples, each with its display text, in the order callers receive them.
// Every id needs a source in exampleLuaScriptContents, either a map entry or one of its direct
// comparisons; one without would quietly produce the plain script. The returned reference stays
// valid because the list is static.
const std::vector<ScriptExampleTemplate>& scriptExampleTemplates() {
    static const std::vector<ScriptExampleTemplate> templates{
        {"DrivingController", "Driving Controller"},
        {"FpsController", "FPS Controller"},
        {"CharacterController3D", "3D Character Controller"},
        {"CharacterController2D", "2D Character Controller"},
        {"TopDownController", "Top-Down Controller"},
        {"PlatformerController", "Platformer Controller"},
        {"OrbitCameraFollow", "Orbit Camera Follow"},
        {"ClickMoveController", "Click Move Controller"},
        {"PatrolAiController", "Patrol AI Controller"},
        {"InteractTrigger", "Interact Trigger"},
        {"TouchTiltController", "iPad Touch + Tilt Controller"},
        {"EcsDamageSystem", "ECS Damage System"},
        {"HierarchyAndEnable", "Hierarchy + Enable"},
        {"PhysicsRaycast", "Physics Raycast + Impulse"},
        {"WorldSpaceTransform", "World-Space Transform"},
        {"RuntimeSpawner", "Spawn + Lifetime"},
        {"HealthAndDeath", "Health + Death Effect"},
        {"AssetStreaming", "Asset Preloading"},
        {"GameStateCounter", "Game State Counter"},
        {"NativeTween", "Native Transform Tween"},
        {"NativeFollow", "Native Target Follow"},
        {"AnimationController", "Animation Controller"},
        {"AudioDirector", "Audio Director"},
        {"EffectBurst", "Effect Burst"},
        {"ProximityTrigger", "Proximity Trigger"},
        {"WaveDirector", "Enemy Wave Director"},
        {"MotionShowcase", "Orbit + Spin + Pulse"},
    };
    return templates;
}

// Assembles the script in file order: module name, property table, function header, body, closing
// "end)". An empty property list still gives a valid empty table, and an empty body a function
// that does nothing. Body lines are not checked, so any block they open they must also close.
std::string controllerScript(std::string_view module, const std::vector<ScriptPropertyLine>& properties,
                             const std::vector<std::string>& body) {
    std::string out = "return tovel.behavior(" + inQuotes(module) + ", {\n";
    out += "  properties = {\n";
    for (std::size_t i = 0; i < properties.size(); ++i) {
        const ScriptPropertyLine& property = properties[i];
        // The name is written bare as a table key, so it must be a valid Lua identifier. A number
        // gives speed = { type = "number", default = 3.0 }, while a text default is quoted, as in
        // default = "/World/Player".
        out += "    " + property.name + " = { type = " + (property.isNumber ? "\"number\"" : "\"string\"") +
               ", default = " + (property.isNumber ? property.defaultText : inQuotes(property.defaultText)) + " }";
        // Commas only separate entries, so the last one gets just a newline. Comparing i + 1 with
        // the size avoids subtracting from an unsigned value.
        out += i + 1 < properties.size() ? ",\n" : "\n";
    }
    out += "  }\n";
    // These parameter names are fixed by the body lines, which use them directly; renaming one
    // here would break every stored body.
    out += "}, function(world, entity, dt, script)\n";
    out += joinLines(body);
    out += "end)\n";
    return out;
}

// The smallest useful script, and also what an unknown example id falls back to. The 3.0 is given
// twice, as the declared default and as the fallback in the body, and the two should stay equal.
std::string plainLuaScriptContents(std::string_view module) {
    return controllerScript(module, {number("speed", "3.0")}, moveByInput("speed", "3.0"));
}

// Never fails: the ids of the whole texts are compared first because the map does not hold them,
// then the map is searched, and anything else, an empty id included, gets the plain script.
// Matching is exact and case-sensitive. A caller that must tell an unknown id from a known one has
// to ask isScriptExampleID, since the text returned does not show it.
std::string exampleLuaScriptContents(std::string_view exampleID, std::string_view module) {
    if (exampleID == "EcsDamageSystem") return ecsDamageSystem(module);
    if (exampleID == "PhysicsRaycast") return physicsRaycast(module);
    if (exampleID == "AnimationController") return animationController(module);
    const auto& examples = behaviourExamples();
    if (const auto found = examples.find(exampleID); found != examples.end()) {
        return controllerScript(module, found->second.properties, found->second.body);
    }
    return plainLuaScriptContents(module);
}

// Only the base name is sanitized, so the dot after "scripts" survives: "2d-door" gives
// "scripts._2d_door". An empty base name gives just "scripts.", so the caller must choose a
// default beforehand. Different names can meet in one module, as "a-b" and "a b" both become
// "scripts.a_b".
std::string scriptModuleName(std::string_view baseName) { return "scripts." + sanitize_prim_name(baseName); }

// Searches the offered list rather than the map, because the examples written whole have no map
// entry. The list is short enough for a plain scan.
bool isScriptExampleID(std::string_view exampleID) {
    for (const ScriptExampleTemplate& example : scriptExampleTemplates()) {
        if (example.id == exampleID) return true;
    }
    return false;
}

}  // namespace tovel

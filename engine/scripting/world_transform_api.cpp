// World methods over transforms: local and world reads, space conversions,
// and the transform and motion commands that the tick applies after every
// module has run.
//
// Reads see the registry as it is, except get_transform, which also lays
// this tick's queued transform commands of the entity over it so that a
// script reads its own writes.

#include "engine/scripting/lua_entity_commands.hpp"
#include "engine/scripting/lua_handles.hpp"
#include "engine/scripting/script_limits.hpp"
#include "engine/scripting/world_api.hpp"
#include "engine/scripting/world_api_support.hpp"
#include "engine/world/transform_hierarchy.hpp"
#include "engine/world/transform_math.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

extern "C" {
#include <lauxlib.h>
}

namespace tovel {
namespace {

// At or below this magnitude a scale axis counts as zero in divide_by_scale, which then skips the
// division.
constexpr float kTinyScale = 0.000001f;

// Leaves one new table on top of the Lua stack, which callers return as their single result. Each
// lua_setfield pops the value it stores, so the outer table is back on top before the next field
// is built.
void push_transform_table(lua_State* state, const RuntimeTransform& transform) {
    lua_createtable(state, 0, 3);
    push_vec3_array(state, transform.translation);
    lua_setfield(state, -2, "position");
    lua_createtable(state, 4, 0);
    for (int i = 0; i < 4; ++i) {
        lua_pushnumber(state, transform.rotation[i]);
        // Lua sequences start at 1, so component i goes to slot i + 1. The component was just
        // pushed, which puts the array at -2.
        lua_rawseti(state, -2, i + 1);
    }
    lua_setfield(state, -2, "rotation_quaternion");
    push_vec3_array(state, transform.scale);
    lua_setfield(state, -2, "scale");
}

// Shared entry of the world-space reads. An unbound registry, an id that does not resolve and an
// entity without a world transform all come back as the same empty optional, so callers need a
// single check.
std::optional<RuntimeTransform> world_transform_of(lua_State* state, LuaScriptContext* context, int index) {
    RuntimeRegistry* registry = bound_registry(context);
    if (!registry) {
        return std::nullopt;
    }
    const std::optional<StableEntityId> id = entity_id_argument(state, index, context);
    return id ? resolved_runtime_world_transform(*registry, *id) : std::nullopt;
}

// The entity of a transform or motion command: checks the declaration first
// (when asked), then resolves argument 2; none when nothing can be queued.
std::optional<StableEntityId> motion_target(lua_State* state, LuaScriptContext* context, bool declared_write) {
    if (!context) {
        return std::nullopt;
    }
    if (declared_write) {
        // Comes before the queue test, so the declaration is checked even when there is no queue
        // to write to.
        require_write(state, *context, "RuntimeTransform");
    }
    if (!context->motion_commands) {
        return std::nullopt;
    }
    return entity_id_argument(state, 2, context);
}

// Takes the command by value and stamps kind and entity on the copy, so callers fill in only the
// payload. The result of push_capped is dropped, so neither the caller nor the script learns here
// whether the command found room.
void queue_motion(LuaScriptContext& context, LuaMotionKind kind, StableEntityId entity, LuaMotionCommand command) {
    command.kind = static_cast<std::uint32_t>(kind);
    command.entity = entity;
    (void)push_capped(*context.motion_commands, command, script_limits::kMaxMotionCommands);
}

// The supplied flags matter as much as the values: a part that the script left out still holds a
// default here, and only its flag keeps that default from being taken for a request.
struct TransformParts {
    Vec3Argument position;
    Vec3Argument rotation;
    Vec3Argument scale;
};

// "position" (else "translation"), "rotation" in Euler degrees, and "scale"
// as a uniform number or a vector, each over its default.
TransformParts read_transform_parts(lua_State* state, int table, const RuntimeTransform& defaults_from,
                                    Vec3 rotation_default) {
    TransformParts parts;
    parts.position = option_vec3(state, table, "position", defaults_from.translation);
    // The second key is looked up only when the first was not supplied, so with both present
    // "position" wins.
    if (!parts.position.supplied) {
        parts.position = option_vec3(state, table, "translation", defaults_from.translation);
    }
    parts.rotation = option_vec3(state, table, "rotation", rotation_default);
    // Pushes one value that the lua_pop below must balance. The table index has to be absolute, as
    // in the callers that pass 3, because a negative index would point at another slot after this
    // push.
    lua_getfield(state, table, "scale");
    // Tests the exact type, so a numeric string does not count as a uniform scale and goes to
    // table_vec3 instead. A plain 2 becomes {2, 2, 2} marked as supplied.
    if (lua_type(state, -1) == LUA_TNUMBER) {
        const float uniform = check_finite_float(state, -1);
        parts.scale = {{uniform, uniform, uniform}, true};
    } else {
        parts.scale = table_vec3(state, -1, defaults_from.scale);
    }
    lua_pop(state, 1);
    return parts;
}

// The commands that take a transform table at argument 3: the declaration,
// then the table (required even when the entity does not resolve), then the
// entity.
std::optional<StableEntityId> table_motion_target(lua_State* state, LuaScriptContext* context) {
    if (!context) {
        return std::nullopt;
    }
    require_write(state, *context, "RuntimeTransform");
    luaL_checktype(state, 3, LUA_TTABLE);
    // Passes false because the declaration was already checked above, ahead of the table check.
    return motion_target(state, context, false);
}

// Carries the Euler form in rotation_degrees. The quaternion form, used by
// world_set_world_transform, travels in rotation together with has_quaternion.
void set_transform_parts(LuaMotionCommand& command, const TransformParts& parts) {
    command.position = parts.position.value;
    command.has_position = parts.position.supplied;
    command.rotation_degrees = parts.rotation.value;
    command.has_rotation = parts.rotation.supplied;
    command.scale = parts.scale.value;
    command.has_scale = parts.scale.supplied;
}

// Reads three consecutive arguments starting at first. Braced initialisation evaluates left to
// right, so the leftmost bad argument is the first one checked.
Vec3 required_vec3(lua_State* state, int first) {
    return {check_finite_float(state, first), check_finite_float(state, first + 1), check_finite_float(state, first + 2)};
}

// translate and rotate: three required numbers, read once the entity resolved.
int vector_motion(lua_State* state, LuaMotionKind kind) {
    LuaScriptContext* context = world_context(state);
    const std::optional<StableEntityId> id = motion_target(state, context, true);
    // An empty id also covers a null context, which is what makes the dereference of context
    // further down valid.
    if (!id) {
        return 0;
    }
    LuaMotionCommand command;
    command.vector = required_vec3(state, 3);
    queue_motion(*context, kind, *id, command);
    return 0;
}

// Divides per axis and yields 0 where the scale is too small to divide by, so a flattened axis
// gives no infinity or NaN. For example (4, 3, 2) over (2, 0, -0.5) gives (2, 0, -4); the sign of
// the scale is kept because only the test uses fabs.
Vec3 divide_by_scale(Vec3 value, const Vec3& scale) {
    for (int axis = 0; axis < 3; ++axis) {
        value[axis] = std::fabs(scale[axis]) <= kTinyScale ? 0.0f : value[axis] / scale[axis];
    }
    return value;
}

}  // namespace

// Returns the local transform as a table, or nil when the entity does not resolve or has no
// RuntimeTransform. Queued commands are replayed over a copy in queue order, and that order shows
// in the result: from x = 1, translate by 2 then set to 5 reads 5, while set to 5 then translate
// by 2 reads 7.
int world_get_transform(lua_State* state) {
    LuaScriptContext* context = world_context(state);
    RuntimeRegistry* registry = bound_registry(context);
    const std::optional<StableEntityId> id = registry ? entity_id_argument(state, 2, context) : std::nullopt;
    const RuntimeTransform* stored = id ? registry->try_get<RuntimeTransform>(*id) : nullptr;
    if (!stored) {
        lua_pushnil(state);
        return 1;
    }
    // A copy, so the replay below changes what the script sees and not the registry.
    RuntimeTransform transform = *stored;
    std::size_t visits = 0;
    if (context->motion_commands) {
        for (const LuaMotionCommand& command : *context->motion_commands) {
            // Counted before the entity test, because commands of other entities cost a step too.
            // The charge therefore follows the length of the whole queue.
            ++visits;
            if (command.entity != *id) {
                continue;
            }
            switch (static_cast<LuaMotionKind>(command.kind)) {
                case LuaMotionKind::set_transform:
                    // Parts that were not supplied keep the value built up so far, so setting only
                    // the scale leaves an earlier queued move in place.
                    if (command.has_position) {
                        transform.translation = command.position;
                    }
                    if (command.has_rotation) {
                        // The same kind carries two rotation forms: a quaternion from
                        // world_set_world_transform, or Euler degrees from world_set_transform.
                        transform.rotation = command.has_quaternion
                                                 ? normalize_quat(command.rotation)
                                                 : quaternion_from_euler_degrees(command.rotation_degrees);
                    }
                    if (command.has_scale) {
                        transform.scale = command.scale;
                    }
                    break;
                case LuaMotionKind::translate:
                    for (int axis = 0; axis < 3; ++axis) {
                        transform.translation[axis] += command.vector[axis];
                    }
                    break;
                case LuaMotionKind::rotate:
                    // Quaternion multiplication does not commute, so the operand order is part of
                    // the meaning: the current rotation stays on the left. Normalising stops
                    // rounding error from building up over many queued rotations.
                    transform.rotation = normalize_quat(
                        quat_multiply(transform.rotation, quaternion_from_euler_degrees(command.vector)));
                    break;
                case LuaMotionKind::scale_by:
                    for (int axis = 0; axis < 3; ++axis) {
                        // Multiplies rather than replaces, so two queued scalings by 2 read back
                        // as a factor of 4.
                        transform.scale[axis] *= command.vector[axis];
                    }
                    break;
                // The remaining kinds, such as look_at, tween_transform and follow, do not show in
                // this read.
                default:
                    break;
            }
        }
    }
    charge_visits(state, visits);
    push_transform_table(state, transform);
    return 1;
}

// Resolves through the registry alone, so commands queued earlier in the tick are not reflected
// here, unlike in world_get_transform.
int world_get_world_transform(lua_State* state) {
    LuaScriptContext* context = world_context(state);
    const std::optional<RuntimeTransform> world = world_transform_of(state, context, 2);
    if (!world) {
        lua_pushnil(state);
        return 1;
    }
    push_transform_table(state, *world);
    return 1;
}

// Maps a point from the entity's local space to world space, or back when argument 4 is truthy.
// Returns nil when the entity has no world transform.
int world_transform_point(lua_State* state) {
    LuaScriptContext* context = world_context(state);
    const std::optional<RuntimeTransform> world = world_transform_of(state, context, 2);
    if (!world) {
        lua_pushnil(state);
        return 1;
    }
    const Vec3 point = table_vec3(state, 3, {0.0f, 0.0f, 0.0f}).value;
    const bool inverse = lua_toboolean(state, 4) != 0;
    const Quat rotation = normalize_quat(world->rotation);
    Vec3 result;
    if (inverse) {
        const Vec3 offset{point[0] - world->translation[0], point[1] - world->translation[1],
                          point[2] - world->translation[2]};
        // Undoes the forward steps in reverse order: translation, then rotation through the
        // conjugate, then scale. The conjugate equals the inverse only for a unit quaternion,
        // hence the normalisation above. With translation (10, 0, 0), scale 2 and no rotation,
        // (12, 0, 0) maps back to (1, 0, 0). On an axis with near-zero scale the original value
        // cannot be recovered and comes out as 0.
        result = divide_by_scale(rotate_quat(offset, quat_conjugate(rotation)), world->scale);
    } else {
        // Scale, then rotate, then translate. With translation (10, 0, 0), scale 2 and no
        // rotation, (1, 0, 0) becomes (2, 0, 0) and then (12, 0, 0).
        const Vec3 scaled{point[0] * world->scale[0], point[1] * world->scale[1], point[2] * world->scale[2]};
        const Vec3 turned = rotate_quat(scaled, rotation);
        result = {world->translation[0] + turned[0], world->translation[1] + turned[1],
                  world->translation[2] + turned[2]};
    }
    push_vec3_array(state, result);
    return 1;
}

// Applies rotation only. Translation and scale are left out, so a direction keeps its length,
// which is not the case in world_transform_point. The default direction is +Z.
int world_transform_direction(lua_State* state) {
    LuaScriptContext* context = world_context(state);
    const std::optional<RuntimeTransform> world = world_transform_of(state, context, 2);
    if (!world) {
        lua_pushnil(state);
        return 1;
    }
    const Vec3 direction = table_vec3(state, 3, {0.0f, 0.0f, 1.0f}).value;
    const bool inverse = lua_toboolean(state, 4) != 0;
    const Quat rotation = normalize_quat(world->rotation);
    push_vec3_array(state, rotate_quat(direction, inverse ? quat_conjugate(rotation) : rotation));
    return 1;
}

int world_distance(lua_State* state) {
    LuaScriptContext* context = world_context(state);
    const std::optional<RuntimeTransform> a = world_transform_of(state, context, 2);
    const std::optional<RuntimeTransform> b = world_transform_of(state, context, 3);
    if (!a || !b) {
        // Infinity instead of nil keeps the result a number, so a script test such as distance <
        // range is simply false when either entity has no world transform.
        lua_pushnumber(state, std::numeric_limits<lua_Number>::infinity());
        return 1;
    }
    double sum = 0.0;
    for (int axis = 0; axis < 3; ++axis) {
        // Widened to double before subtracting, so the difference and the sum of squares are not
        // rounded to float. A difference of (3, 4, 0) gives 5.
        const double d = static_cast<double>(a->translation[axis]) - b->translation[axis];
        sum += d * d;
    }
    lua_pushnumber(state, std::sqrt(sum));
    return 1;
}

// Queues a local transform change. Nothing is returned to the script, whether or not a command was
// queued.
int world_set_transform(lua_State* state) {
    LuaScriptContext* context = world_context(state);
    const std::optional<StableEntityId> id = table_motion_target(state, context);
    if (!id) {
        return 0;
    }
    LuaMotionCommand command;
    // The defaults are only placeholders: parts the script left out have their has_ flag cleared,
    // and the replay in world_get_transform skips them.
    set_transform_parts(command, read_transform_parts(state, 3, RuntimeTransform{}, {0.0f, 0.0f, 0.0f}));
    queue_motion(*context, LuaMotionKind::set_transform, *id, command);
    return 0;
}

// Takes its table in world space but queues a local set_transform, so the conversion through the
// parent happens now, against the registry. Moves of the entity or its parent that are still
// queued this tick do not enter into it.
int world_set_world_transform(lua_State* state) {
    LuaScriptContext* context = world_context(state);
    const std::optional<StableEntityId> id = table_motion_target(state, context);
    RuntimeRegistry* registry = bound_registry(context);
    if (!id || !registry) {
        return 0;
    }
    const std::optional<RuntimeTransform> current = resolved_runtime_world_transform(*registry, *id);
    if (!current) {
        return 0;
    }
    // Here the defaults are the current world values, because the conversion below needs a
    // complete world transform even if the script gave only one part.
    const TransformParts parts = read_transform_parts(state, 3, *current, {0.0f, 0.0f, 0.0f});
    RuntimeTransform desired = *current;
    desired.translation = parts.position.value;
    desired.scale = parts.scale.value;
    // The zero Euler default is not a real rotation to apply. Without this test, a call that sets
    // only the position would convert with an identity rotation instead of the current one.
    if (parts.rotation.supplied) {
        desired.rotation = quaternion_from_euler_degrees(parts.rotation.value);
    }
    // Used unchanged when there is no parent, or when the parent has no world transform. With an
    // unrotated, unit-scale parent at (10, 0, 0), a desired world position of (12, 0, 0) becomes a
    // local (2, 0, 0).
    RuntimeTransform local = desired;
    if (const std::optional<StableEntityId> parent = registry->parent(*id)) {
        if (const std::optional<RuntimeTransform> parent_world = resolved_runtime_world_transform(*registry, *parent)) {
            local = local_runtime_transform_from_world(*parent_world, desired);
        }
    }
    LuaMotionCommand command;
    command.position = local.translation;
    // The flags follow what the script supplied, not what was computed, so converted defaults are
    // not written over the local values of untouched parts.
    command.has_position = parts.position.supplied;
    command.rotation = local.rotation;
    command.has_rotation = parts.rotation.supplied;
    // Marks the rotation as a quaternion, since the converted local rotation is never turned back
    // into Euler degrees.
    command.has_quaternion = parts.rotation.supplied;
    command.scale = local.scale;
    command.has_scale = parts.scale.supplied;
    queue_motion(*context, LuaMotionKind::set_transform, *id, command);
    return 0;
}

int world_translate_entity(lua_State* state) { return vector_motion(state, LuaMotionKind::translate); }
int world_rotate_entity(lua_State* state) { return vector_motion(state, LuaMotionKind::rotate); }

// Accepts one to three factors, and a missing y or z falls back to x: (2) gives {2, 2, 2} and (2,
// 3) gives {2, 3, 2}.
int world_scale_entity(lua_State* state) {
    LuaScriptContext* context = world_context(state);
    const std::optional<StableEntityId> id = motion_target(state, context, true);
    if (!id) {
        return 0;
    }
    // lua_gettop counts an explicit nil as an argument, so only trailing arguments that are left
    // off take the fallback.
    const int count = lua_gettop(state);
    const float x = check_finite_float(state, 3);
    const float y = count >= 4 ? check_finite_float(state, 4) : x;
    const float z = count >= 5 ? check_finite_float(state, 5) : x;
    LuaMotionCommand command;
    command.vector = {x, y, z};
    queue_motion(*context, LuaMotionKind::scale_by, *id, command);
    return 0;
}

int world_look_at(lua_State* state) {
    LuaScriptContext* context = world_context(state);
    const std::optional<StableEntityId> id = motion_target(state, context, true);
    if (!id) {
        return 0;
    }
    const std::optional<StableEntityId> target = entity_id_argument(state, 3, context);
    if (!target) {
        return 0;
    }
    LuaMotionCommand command;
    // Stores the target's id rather than its present position, so the direction is not fixed at
    // the time of the call.
    command.target = *target;
    queue_motion(*context, LuaMotionKind::look_at, *id, command);
    return 0;
}

int world_tween_transform(lua_State* state) {
    LuaScriptContext* context = world_context(state);
    const std::optional<StableEntityId> id = table_motion_target(state, context);
    if (!id) {
        return 0;
    }
    LuaMotionCommand command;
    set_transform_parts(command, read_transform_parts(state, 3, RuntimeTransform{}, {0.0f, 0.0f, 0.0f}));
    // The lower bound keeps the duration above zero, so a duration of 0 or a negative one becomes
    // 0.0001.
    command.third_scalar = std::max(option_number(state, 3, "duration", 0.25f), 0.0001f);
    // Stays in force for a missing easing and for any text not matched below. The codes set here
    // are 0 for linear, 2 for ease_in and 3 for ease_out.
    command.easing = 1;
    lua_getfield(state, 3, "easing");
    // For these two types lua_tostring returns text and not null, which strcmp requires. A number
    // is converted in place, but only in the pushed copy, so the script's table is unchanged.
    if (lua_type(state, -1) == LUA_TSTRING || lua_type(state, -1) == LUA_TNUMBER) {
        const char* text = lua_tostring(state, -1);
        if (std::strcmp(text, "linear") == 0) {
            command.easing = 0;
        } else if (std::strcmp(text, "ease_in") == 0) {
            command.easing = 2;
        } else if (std::strcmp(text, "ease_out") == 0) {
            command.easing = 3;
        }
    }
    // Popped only after the comparisons, since text points into the string held by this stack
    // slot.
    lua_pop(state, 1);
    queue_motion(*context, LuaMotionKind::tween_transform, *id, command);
    return 0;
}

// Argument 3 is the entity to follow and argument 4 holds the options. Both entities must resolve
// or nothing is queued.
int world_follow(lua_State* state) {
    LuaScriptContext* context = world_context(state);
    const std::optional<StableEntityId> id = motion_target(state, context, true);
    if (!id) {
        return 0;
    }
    const std::optional<StableEntityId> target = entity_id_argument(state, 3, context);
    if (!target) {
        return 0;
    }
    LuaMotionCommand command;
    command.target = *target;
    command.vector = option_vec3(state, 4, "offset", {0.0f, 0.0f, 0.0f}).value;
    // Clamped so that a negative response becomes 0.
    command.first_scalar = std::max(option_number(state, 4, "response", 8.0f), 0.0f);
    command.first_option = option_bool(state, 4, "copy_rotation");
    command.second_option = option_bool(state, 4, "local_offset");
    command.third_option = option_bool(state, 4, "look_at");
    queue_motion(*context, LuaMotionKind::follow, *id, command);
    return 0;
}

// Argument 3 may be an options table or just a speed in degrees per second. Anything else keeps
// the defaults of 90 degrees per second about +Y.
int world_spin(lua_State* state) {
    LuaScriptContext* context = world_context(state);
    const std::optional<StableEntityId> id = motion_target(state, context, true);
    if (!id) {
        return 0;
    }
    LuaMotionCommand command;
    command.vector = {0.0f, 1.0f, 0.0f};
    command.first_scalar = 90.0f;
    if (lua_type(state, 3) == LUA_TTABLE) {
        command.vector = option_vec3(state, 3, "axis", {0.0f, 1.0f, 0.0f}).value;
        command.first_scalar = option_number(state, 3, "degrees_per_second", 90.0f);
    } else if (lua_type(state, 3) == LUA_TNUMBER || lua_type(state, 3) == LUA_TSTRING) {
        int is_number = 0;
        // Called only for its flag. Numeric text such as "45" is then read as a speed, while text
        // such as "fast" is passed over and leaves the default instead of reaching
        // check_finite_float.
        lua_tonumberx(state, 3, &is_number);
        if (is_number) {
            command.first_scalar = check_finite_float(state, 3);
        }
    }
    queue_motion(*context, LuaMotionKind::spin, *id, command);
    return 0;
}

int world_orbit(lua_State* state) {
    LuaScriptContext* context = world_context(state);
    const std::optional<StableEntityId> id = motion_target(state, context, true);
    if (!id) {
        return 0;
    }
    // Follows entity resolution, so a wrong argument 3 raises an error only if the entity
    // resolved. The commands that go through table_motion_target check their table first.
    luaL_checktype(state, 3, LUA_TTABLE);
    LuaMotionCommand command;
    const Vec3Argument centre = option_vec3(state, 3, "center", {0.0f, 0.0f, 0.0f});
    command.vector = centre.value;
    // Records whether a centre was given, because a supplied (0, 0, 0) could not otherwise be told
    // from the default.
    command.first_option = centre.supplied;
    command.axis = option_vec3(state, 3, "axis", {0.0f, 1.0f, 0.0f}).value;
    command.first_scalar = std::max(option_number(state, 3, "radius", 1.0f), 0.0f);
    command.second_scalar = option_number(state, 3, "degrees_per_second", 90.0f);
    command.third_scalar = option_number(state, 3, "phase_degrees", 0.0f);
    queue_motion(*context, LuaMotionKind::orbit, *id, command);
    return 0;
}

// Shares the scalar layout of world_pulse: amplitude, cycles per second, then phase. The axis goes
// in vector and is passed on as given, without being normalised here.
int world_ping_pong(lua_State* state) {
    LuaScriptContext* context = world_context(state);
    const std::optional<StableEntityId> id = motion_target(state, context, true);
    if (!id) {
        return 0;
    }
    luaL_checktype(state, 3, LUA_TTABLE);
    LuaMotionCommand command;
    command.vector = option_vec3(state, 3, "axis", {0.0f, 1.0f, 0.0f}).value;
    command.first_scalar = option_number(state, 3, "amplitude", 0.25f);
    command.second_scalar = option_number(state, 3, "cycles_per_second", 1.0f);
    command.third_scalar = option_number(state, 3, "phase", 0.0f);
    queue_motion(*context, LuaMotionKind::ping_pong, *id, command);
    return 0;
}

// Takes either an options table or positional amplitude and cycles per second. Phase can be given
// only through the table.
int world_pulse(lua_State* state) {
    LuaScriptContext* context = world_context(state);
    const std::optional<StableEntityId> id = motion_target(state, context, true);
    if (!id) {
        return 0;
    }
    LuaMotionCommand command;
    if (lua_type(state, 3) == LUA_TTABLE) {
        command.first_scalar = option_number(state, 3, "amplitude", 0.2f);
        command.second_scalar = option_number(state, 3, "cycles_per_second", 1.0f);
        command.third_scalar = option_number(state, 3, "phase", 0.0f);
    } else {
        const int count = lua_gettop(state);
        // The count decides, not the type, so an explicit nil in position 3 goes to
        // check_finite_float and does not select 0.2.
        command.first_scalar = count >= 3 ? check_finite_float(state, 3) : 0.2f;
        command.second_scalar = count >= 4 ? check_finite_float(state, 4) : 1.0f;
    }
    queue_motion(*context, LuaMotionKind::pulse, *id, command);
    return 0;
}

// Queued like any other command, so it keeps its place after motions requested earlier in the
// tick. It passes false to motion_target and so does not ask for the RuntimeTransform declaration.
int world_stop_motion(lua_State* state) {
    LuaScriptContext* context = world_context(state);
    const std::optional<StableEntityId> id = motion_target(state, context, false);
    if (!id) {
        return 0;
    }
    queue_motion(*context, LuaMotionKind::stop_motion, *id, LuaMotionCommand{});
    return 0;
}

}  // namespace tovel

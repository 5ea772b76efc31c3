// World methods over physics: ground, ray and box-sweep queries and body
// velocities (answered by the callbacks the world lends for the tick), and
// steering through RuntimePhysicsControl, which the physics system consumes
// at its next step. Movement by input also lives here: it steers dynamic
// bodies and moves every other entity directly.

#include "engine/scripting/lua_entity_commands.hpp"
#include "engine/scripting/lua_handles.hpp"
#include "engine/scripting/world_api.hpp"
#include "engine/scripting/world_api_support.hpp"

#include <algorithm>
#include <cmath>

extern "C" {
#include <lauxlib.h>
}

namespace tovel {
namespace {

// Axis components and jump velocities up to this magnitude count as zero, which keeps tiny values
// from turning an entity or starting a jump.
constexpr float kTinyAxis = 0.000001f;
constexpr float kMinSweepHalfExtent = 0.001f;
constexpr float kMaxSweepHalfExtent = 10000.0f;
constexpr std::uint32_t kDynamicBody = 1;

// Returns only when RigidBody is declared as readable. Otherwise luaL_error leaves the calling
// method at once, so callers place this before any query and need no result to check.
void require_rigid_body_read(lua_State* state, const LuaScriptContext& context) {
    if (!context.readable_components.contains("RigidBody")) {
        luaL_error(state, "RigidBody was not declared in schema.reads");
    }
}

float optional_finite_float(lua_State* state, int index, float fallback) {
    return lua_isnoneornil(state, index) ? fallback : check_finite_float(state, index);
}

// Leaves one new table on the stack. Each value is pushed above the table and then popped by
// lua_setfield, so the table is back on top at the end, ready to be the single return value.
void push_hit(lua_State* state, const LuaRaycastHit& hit) {
    lua_createtable(state, 0, 4);
    push_entity(state, hit.entity);
    lua_setfield(state, -2, "entity");
    push_vec3_array(state, hit.position);
    lua_setfield(state, -2, "position");
    push_vec3_array(state, hit.normal);
    lua_setfield(state, -2, "normal");
    lua_pushnumber(state, hit.distance);
    lua_setfield(state, -2, "distance");
}

// An omitted argument and one that yields no id both become the default StableEntityId, so the
// query callbacks receive an id in every case.
StableEntityId ignored_entity(lua_State* state, int index, const LuaScriptContext* context) {
    if (lua_isnoneornil(state, index)) {
        return StableEntityId{};
    }
    return entity_id_argument(state, index, context).value_or(StableEntityId{});
}

int velocity_impl(lua_State* state, bool angular) {
    LuaScriptContext* context = world_context(state);
    RuntimeRegistry* registry = bound_registry(context);
    // A non-null registry also stands for a non-null context, which is why context may be
    // dereferenced from here on. The test precedes the declaration check, so a call without a
    // bound world returns nil and raises nothing.
    if (!registry || !context->velocity_query) {
        lua_pushnil(state);
        return 1;
    }
    // Either declaration is enough: a script that may write RuntimePhysicsControl can read
    // velocities without also listing RigidBody.
    if (!context->readable_components.contains("RigidBody") &&
        !context->writable_components.contains("RuntimePhysicsControl")) {
        return luaL_error(state, "RigidBody was not declared in schema.reads");
    }
    const std::optional<StableEntityId> id = entity_id_argument(state, 2, context);
    Vec3 velocity{0.0f, 0.0f, 0.0f};
    // The short circuit keeps an empty id from being dereferenced. A query that reports failure
    // gives nil, so a script can tell an entity without an answer from one at rest, which gives
    // three zeros.
    if (!id || !context->velocity_query(context->user, *registry, *id, angular, velocity)) {
        lua_pushnil(state);
        return 1;
    }
    push_vec3_array(state, velocity);
    return 1;
}

// The entity's control component, created with the defaults when missing,
// after the entity resolved and the declaration was checked; null when the
// entity does not resolve to a registered one.
RuntimePhysicsControl* physics_control_for(lua_State* state, LuaScriptContext* context) {
    RuntimeRegistry* registry = bound_registry(context);
    if (!registry) {
        return nullptr;
    }
    const std::optional<StableEntityId> id = entity_id_argument(state, 2, context);
    if (!id || !registry->contains(*id)) {
        return nullptr;
    }
    // Checked once the entity has resolved but before the component is looked up or created, so an
    // undeclared script gets an error and the registry stays unchanged.
    require_write(state, *context, "RuntimePhysicsControl");
    const ecs::entity entity = *registry->entt_entity(*id);
    // An existing control is returned as it is, so settings made by earlier calls survive and one
    // method can add to what another has stored.
    if (RuntimePhysicsControl* existing = registry->registry.try_get<RuntimePhysicsControl>(entity)) {
        return existing;
    }
    return &registry->registry.emplace<RuntimePhysicsControl>(entity);
}

enum class Steering { linear, character, angular, impulse, angular_impulse };

// Shared body of the five setters. The control is fetched or created first, then the three numbers
// at 3 to 5 are read, and the kind decides which fields they fill. Nothing is returned to the
// script, also when the entity does not resolve.
int steer(lua_State* state, Steering kind) {
    LuaScriptContext* context = world_context(state);
    RuntimePhysicsControl* control = physics_control_for(state, context);
    if (!control) {
        return 0;
    }
    // Dereferencing is fine here because physics_control_for returned a control, which it does
    // only after the same argument gave an id.
    const StableEntityId id = *entity_id_argument(state, 2, context);
    const Vec3 value{check_finite_float(state, 3), check_finite_float(state, 4), check_finite_float(state, 5)};
    // Reading the numbers cannot run script code, so the pointer is still good.
    RuntimeRegistry& registry = *context->registry;
    const ecs::entity entity = *registry.entt_entity(id);
    switch (kind) {
        case Steering::linear:
        case Steering::character:
            control->linear_velocity = value;
            control->controlled_axes = {true, true, true};
            // Both kinds store the same velocity and claim all three axes; they differ in the
            // marker. Character steering adds it, and plain linear steering removes it, so the
            // later call decides. The marker is a separate component type, so changing it does not
            // move the control that the pointer refers to.
            if (kind == Steering::character) {
                registry.registry.emplace_or_replace<RuntimeStableContactMotion>(entity);
            } else {
                registry.registry.remove<RuntimeStableContactMotion>(entity);
            }
            break;
        case Steering::angular:
            control->angular_velocity = value;
            control->controlled_angular_axes = {true, true, true};
            break;
        case Steering::impulse:
        case Steering::angular_impulse:
            if (kind == Steering::impulse) {
                // The value is assigned, not added: an impulse of 3 followed by one of 5 while the
                // first is still stored leaves 5. The flag is what marks the stored vector as set.
                control->linear_impulse = value;
                control->has_linear_impulse = true;
            } else {
                control->angular_impulse = value;
                control->has_angular_impulse = true;
            }
            // Only impulses raise this request; velocity changes leave it alone. The flag is
            // reached through a pointer that may be null, in which case the impulse is merely
            // stored.
            if (context->immediate_physics_step_requested) {
                *context->immediate_physics_step_requested = true;
            }
            break;
    }
    return 0;
}

// Builds a rotation about the y axis, stored w first, as the identity {1, 0, 0, 0} shows. With ax
// as the first atan2 argument, (0, 1) gives yaw 0, and (1, 0) gives 90 degrees, or about {0.707,
// 0, 0.707, 0}. The length is irrelevant beyond the threshold, since only the angle is used.
Quat yaw_rotation(float ax, float ay) {
    if (std::sqrt(ax * ax + ay * ay) <= kTinyAxis) {
        return {1.0f, 0.0f, 0.0f, 0.0f};
    }
    const float yaw = std::atan2(ax, ay);
    return {std::cos(yaw * 0.5f), 0.0f, std::sin(yaw * 0.5f), 0.0f};
}

// Uses only the sign of x, so 0.2 and 1 both give the quarter turn about y that yaw_rotation(1, 0)
// yields, and negative values give the opposite one.
Quat facing_rotation_for_2d_x(float x) {
    if (std::fabs(x) <= kTinyAxis) {
        return {1.0f, 0.0f, 0.0f, 0.0f};
    }
    constexpr float kHalfSqrt2 = 0.70710678f;
    return {kHalfSqrt2, 0.0f, x > 0.0f ? kHalfSqrt2 : -kHalfSqrt2, 0.0f};
}

// An entity without a RigidBody counts as not dynamic, so the movement methods change its
// transform directly instead of steering it.
bool is_dynamic(const RuntimeRegistry& registry, StableEntityId id) {
    const RigidBody* body = registry.try_get<RigidBody>(id);
    return body && body->body_type == kDynamicBody;
}

// Stores the control (replacing the component) and adds the stable-contact
// marker, as every input-driven body move does.
void store_input_control(RuntimeRegistry& registry, StableEntityId id, const RuntimePhysicsControl& control) {
    // The id must belong to a registered entity, because the lookup result is dereferenced
    // unchecked. Both callers have already found a RuntimeTransform under that id.
    const ecs::entity entity = *registry.entt_entity(id);
    registry.registry.emplace_or_replace<RuntimePhysicsControl>(entity, control);
    registry.registry.emplace_or_replace<RuntimeStableContactMotion>(entity);
}

// Works on a copy so that callers change just the axes they own and write the whole component
// back; impulses, character settings and other fields already stored are carried over.
RuntimePhysicsControl control_copy(const RuntimeRegistry& registry, StableEntityId id) {
    const RuntimePhysicsControl* existing = registry.try_get<RuntimePhysicsControl>(id);
    return existing ? *existing : RuntimePhysicsControl{};
}

// The magnitude is tested, so a negative jump velocity also takes effect, while the default of 0
// given for an omitted argument never does.
bool jumps(const LuaScriptContext& context, float jump_velocity) {
    return context.input.jump_pressed && std::fabs(jump_velocity) > kTinyAxis;
}

int move_by_input_impl(lua_State* state, bool face) {
    LuaScriptContext* context = world_context(state);
    const StableEntityId id = check_entity_handle(state, 2);
    float speed = 0.0f;
    // Argument 3 is either a plain number or an options table. A table without a speed entry falls
    // back to 0, which leaves the entity without input-driven travel.
    if (lua_type(state, 3) == LUA_TTABLE) {
        speed = option_number(state, 3, "speed", 0.0f);
    } else {
        speed = check_finite_float(state, 3);
    }
    const float dt = check_finite_float(state, 4);
    const float jump_velocity = optional_finite_float(state, 5, 0.0f);
    RuntimeRegistry* registry = bound_registry(context);
    // The arguments were checked above, so wrong types raise an error even when no registry is
    // bound. A missing registry or transform then ends the call quietly, before the write
    // declaration is examined.
    RuntimeTransform* transform = registry ? registry->try_get<RuntimeTransform>(id) : nullptr;
    if (!transform) {
        return 0;
    }
    require_write(state, *context, "RuntimeTransform");
    if (!context->input_offsets) {
        return 0;
    }
    const std::array<float, 2> axis = runtime_movement_axis(context->input);
    const bool turning = std::fabs(axis[0]) > kTinyAxis || std::fabs(axis[1]) > kTinyAxis;
    if (is_dynamic(*registry, id)) {
        RuntimePhysicsControl control = control_copy(*registry, id);
        // Input maps to the horizontal plane: axis 0 drives x and axis 1 drives z. With speed 5
        // and axis (0.6, 0.8) the body is steered at 3 along x and 4 along z. Without input both
        // become 0 and stay controlled, so the body is told to stop.
        control.linear_velocity[0] = speed * axis[0];
        control.linear_velocity[2] = speed * axis[1];
        control.controlled_axes[0] = true;
        control.controlled_axes[2] = true;
        // The vertical axis is touched only on a jump; otherwise its velocity and its controlled
        // flag keep whatever the copied control held.
        if (jumps(*context, jump_velocity)) {
            control.linear_velocity[1] = jump_velocity;
            control.controlled_axes[1] = true;
        }
        // Without input no new target is written, so the last facing is kept instead of snapping
        // back to the identity rotation.
        if (face && turning) {
            control.target_rotation = yaw_rotation(axis[0], axis[1]);
            control.has_target_rotation = true;
        }
        store_input_control(*registry, id, control);
        return 0;
    }
    // Indexing creates a zero offset on the first call for this id. The reference points into the
    // map, so the loop below updates the stored value itself.
    std::array<float, 2>& offset = (*context->input_offsets)[id];
    for (int i = 0; i < 2; ++i) {
        const float moved = offset[i] + axis[i] * speed * dt;
        // An overflowing product would leave a non-finite offset in the
        // native state for good.
        if (std::isfinite(moved)) {
            offset[i] = moved;
        }
    }
    transform->translation[0] += offset[0];
    transform->translation[1] += offset[1];
    // The jump adds a displacement for this call alone and is not stored in the offset: velocity 6
    // with dt 0.02 raises y by 0.12.
    if (jumps(*context, jump_velocity)) {
        transform->translation[1] += jump_velocity * dt;
    }
    if (face && turning) {
        transform->rotation = yaw_rotation(axis[0], axis[1]);
    }
    return 0;
}

}  // namespace

int world_is_on_ground(lua_State* state) {
    LuaScriptContext* context = world_context(state);
    const StableEntityId id = check_entity_handle(state, 2);
    // A negative probe is raised to 0, and an omitted one becomes 0.08.
    const float probe = std::max(optional_finite_float(state, 3, 0.08f), 0.0f);
    RuntimeRegistry* registry = bound_registry(context);
    if (!registry || !context->ground_query) {
        lua_pushboolean(state, 0);
        return 1;
    }
    lua_pushboolean(state, context->ground_query(context->user, *registry, id, probe));
    return 1;
}

int world_raycast(lua_State* state) {
    LuaScriptContext* context = world_context(state);
    RuntimeRegistry* registry = bound_registry(context);
    if (!registry || !context->raycast_query) {
        lua_pushnil(state);
        return 1;
    }
    // The declaration is checked before the arguments are read, and only once a query can be
    // answered; without a world or callback the script has already received nil.
    require_rigid_body_read(state, *context);
    const Vec3 origin = table_vec3(state, 2, {0.0f, 0.0f, 0.0f}).value;
    const Vec3 direction = table_vec3(state, 3, {0.0f, 0.0f, 1.0f}).value;
    const float max_distance = std::max(check_finite_float(state, 4), 0.0f);
    const StableEntityId ignore = ignored_entity(state, 5, context);
    LuaRaycastHit hit;
    // The hit is filled in by the callback and read only when it reports success, so the
    // default-constructed value never reaches the script.
    if (!context->raycast_query(context->user, *registry, origin, direction, max_distance, ignore, hit)) {
        lua_pushnil(state);
        return 1;
    }
    push_hit(state, hit);
    return 1;
}

int world_sweep_box(lua_State* state) {
    LuaScriptContext* context = world_context(state);
    RuntimeRegistry* registry = bound_registry(context);
    if (!registry || !context->box_sweep_query) {
        lua_pushnil(state);
        return 1;
    }
    require_rigid_body_read(state, *context);
    const Vec3 centre = table_vec3(state, 2, {0.0f, 0.0f, 0.0f}).value;
    Vec3 half_extents = table_vec3(state, 3, {0.5f, 0.5f, 0.5f}).value;
    const Vec3 rotation_degrees = table_vec3(state, 4, {0.0f, 0.0f, 0.0f}).value;
    const Vec3 displacement = table_vec3(state, 5, {0.0f, 0.0f, 0.0f}).value;
    const StableEntityId ignore = ignored_entity(state, 6, context);
    // Each half extent is made positive and bounded in place: -0.5 becomes 0.5, 0 becomes 0.001
    // and 20000 becomes 10000. The query thus never receives a flat or inverted box.
    for (float& half : half_extents) {
        half = std::clamp(std::fabs(half), kMinSweepHalfExtent, kMaxSweepHalfExtent);
    }
    const Quat rotation = quaternion_from_euler_degrees(rotation_degrees);
    LuaRaycastHit hit;
    if (!context->box_sweep_query(context->user, *registry, centre, half_extents, rotation, displacement, ignore,
                                  hit)) {
        lua_pushnil(state);
        return 1;
    }
    push_hit(state, hit);
    return 1;
}

int world_get_linear_velocity(lua_State* state) { return velocity_impl(state, false); }
int world_get_angular_velocity(lua_State* state) { return velocity_impl(state, true); }

int world_set_linear_velocity(lua_State* state) { return steer(state, Steering::linear); }
int world_set_character_velocity(lua_State* state) { return steer(state, Steering::character); }
int world_set_angular_velocity(lua_State* state) { return steer(state, Steering::angular); }
int world_apply_impulse(lua_State* state) { return steer(state, Steering::impulse); }
int world_apply_angular_impulse(lua_State* state) { return steer(state, Steering::angular_impulse); }

int world_set_character_movement(lua_State* state) {
    LuaScriptContext* context = world_context(state);
    RuntimePhysicsControl* control = physics_control_for(state, context);
    if (!control) {
        return 0;
    }
    luaL_checktype(state, 3, LUA_TTABLE);
    // Starts from the config's defaults, not from the settings already on the control, so a field
    // left out of the table goes back to its default on every call.
    CharacterMovementConfig movement;
    struct Field {
        const char* name;
        float* value;
    };
    for (const Field field : {Field{"step_height", &movement.step_height}, Field{"ground_snap", &movement.ground_snap},
                              Field{"step_down_extra", &movement.step_down_extra},
                              Field{"max_slope_degrees", &movement.max_slope_degrees}}) {
        lua_getfield(state, 3, field.name);
        if (!lua_isnil(state, -1)) {
            // The type is tested directly because lua_isnumber would also accept a numeric string
            // such as "0.3".
            if (lua_type(state, -1) != LUA_TNUMBER) {
                luaL_argerror(state, 3, "character movement settings must be numbers");
            }
            const lua_Number value = lua_tonumber(state, -1);
            const auto narrowed = static_cast<float>(value);
            // Both widths are tested because a value can be finite as lua_Number and still exceed
            // the range of float, as 1e39 does with the usual double.
            if (!std::isfinite(value) || !std::isfinite(narrowed)) {
                luaL_argerror(state, 3, "number must be finite");
            }
            *field.value = narrowed;
        }
        // Removes the value lua_getfield pushed, nil included, so the stack has the same height at
        // the start of each round.
        lua_pop(state, 1);
    }
    // Stored only after all four fields have passed, so an error raised in the loop leaves the
    // previous movement settings in place.
    control->character_movement = movement;
    control->has_character_movement = true;
    return 0;
}

int world_set_velocity_2d(lua_State* state) {
    LuaScriptContext* context = world_context(state);
    RuntimeRegistry* registry = bound_registry(context);
    if (!registry) {
        return 0;
    }
    require_write(state, *context, "RuntimePhysicsControl");
    const StableEntityId id = check_entity_handle(state, 2);
    // Nil means "leave this axis alone" and differs from 0, which claims the axis and stops it.
    // Calling with (nil, 4) sets y to 4 and keeps the x velocity and its flag.
    const bool has_x = !lua_isnoneornil(state, 3);
    const bool has_y = !lua_isnoneornil(state, 4);
    const float x = has_x ? check_finite_float(state, 3) : 0.0f;
    const float y = has_y ? check_finite_float(state, 4) : 0.0f;
    if (!registry->contains(id)) {
        return 0;
    }
    RuntimePhysicsControl control = control_copy(*registry, id);
    if (has_x) {
        control.linear_velocity[0] = x;
        control.controlled_axes[0] = true;
    }
    if (has_y) {
        control.linear_velocity[1] = y;
        control.controlled_axes[1] = true;
    }
    // Z is claimed at zero velocity on every call, even when x and y are both omitted, which keeps
    // the body from drifting out of its plane.
    control.linear_velocity[2] = 0.0f;
    control.controlled_axes[2] = true;
    // Only the control is replaced. Unlike store_input_control, this leaves the stable-contact
    // marker as it was.
    registry->registry.emplace_or_replace<RuntimePhysicsControl>(*registry->entt_entity(id), control);
    return 0;
}

int world_move_by_input(lua_State* state) { return move_by_input_impl(state, false); }
int world_move_by_input_3d(lua_State* state) { return move_by_input_impl(state, true); }

int world_move_by_input_2d(lua_State* state) {
    LuaScriptContext* context = world_context(state);
    const StableEntityId id = check_entity_handle(state, 2);
    const float speed = check_finite_float(state, 3);
    const float dt = check_finite_float(state, 4);
    const float jump_velocity = optional_finite_float(state, 5, 0.0f);
    RuntimeRegistry* registry = bound_registry(context);
    RuntimeTransform* transform = registry ? registry->try_get<RuntimeTransform>(id) : nullptr;
    if (!transform) {
        return 0;
    }
    require_write(state, *context, "RuntimeTransform");
    // Takes x after the shared length limit, so vertical input still counts: a full diagonal gives
    // about 0.707, and speed 5 then yields about 3.54 instead of 5.
    const float x = runtime_movement_axis(context->input)[0];
    const bool turning = std::fabs(x) > kTinyAxis;
    if (is_dynamic(*registry, id)) {
        RuntimePhysicsControl control = control_copy(*registry, id);
        control.linear_velocity[0] = x * speed;
        control.linear_velocity[2] = 0.0f;
        control.controlled_axes[0] = true;
        control.controlled_axes[2] = true;
        // Turning needs no separate option here. With no horizontal input the stored target
        // rotation stays, so the entity keeps facing the way it last moved.
        if (turning) {
            control.target_rotation = facing_rotation_for_2d_x(x);
            control.has_target_rotation = true;
        }
        if (jumps(*context, jump_velocity)) {
            control.linear_velocity[1] = jump_velocity;
            control.controlled_axes[1] = true;
        }
        store_input_control(*registry, id, control);
        return 0;
    }
    const float moved = transform->translation[0] + x * speed * dt;
    // If the product or the sum overflows, the old x is kept, since a non-finite translation would
    // spoil every later step computed from it.
    if (std::isfinite(moved)) {
        transform->translation[0] = moved;
    }
    if (turning) {
        transform->rotation = facing_rotation_for_2d_x(x);
    }
    if (jumps(*context, jump_velocity)) {
        transform->translation[1] += jump_velocity * dt;
    }
    // Puts the entity back on the z = 0 plane on every call, whether or not there was input.
    transform->translation[2] = 0.0f;
    return 0;
}

}  // namespace tovel

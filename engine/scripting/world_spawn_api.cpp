// World methods that create and remove entities: spawn (and its second name
// spawn_effect), destroy, destroy_after and is_alive.
//
// `spawn` reserves the clone's path and id at once, so the same update can
// address the new entity; the clone itself is made after every module ran.

#include "engine/scripting/lua_entity_commands.hpp"
#include "engine/scripting/lua_handles.hpp"
#include "engine/scripting/script_limits.hpp"
#include "engine/scripting/world_api.hpp"
#include "engine/scripting/world_api_support.hpp"

#include <algorithm>
#include <cmath>

extern "C" {
#include <lauxlib.h>
}

namespace tovel {
namespace {

// The spawn options as read from Lua, before any C++ string exists: reading
// them may raise.
struct SpawnOptions {
    // Points into a Lua string that text_field left on the stack. It is valid until the call
    // returns, and null means the option was not given. The length is kept beside it because the
    // text may hold zero bytes.
    const char* name = nullptr;
    std::size_t name_length = 0;
    const char* path = nullptr;
    std::size_t path_length = 0;
    bool include_children = false;
    bool include_scripts = false;
    float lifetime = 0.0f;
    Vec3Argument position;
    Vec3Argument rotation;
    // The supplied flag starts false, so the command can tell a default scale from one the script
    // asked for, even when both are 1.
    Vec3Argument scale{{1.0f, 1.0f, 1.0f}, false};
    // Stays empty when no parent was given or the given one did not resolve.
    std::optional<StableEntityId> parent;
};

// A string or number field, left on the stack so that its text stays alive
// until the call returns; null (and nothing left) when the field is neither.
const char* text_field(lua_State* state, int table, const char* field, std::size_t& length) {
    lua_getfield(state, table, field);
    const int type = lua_type(state, -1);
    // A field of another type counts as absent and is popped, so just usable text remains on the
    // stack.
    if (type != LUA_TSTRING && type != LUA_TNUMBER) {
        lua_pop(state, 1);
        return nullptr;
    }
    // Converting a number in place is fine: the value is a copy on the stack.
    return lua_tolstring(state, -1, &length);
}

SpawnOptions read_spawn_options(lua_State* state, const LuaScriptContext& context) {
    SpawnOptions options;
    // Options are optional: an absent or non-table third argument gives the defaults, without an
    // error.
    if (lua_type(state, 3) != LUA_TTABLE) {
        return options;
    }
    // Name and path stay on the stack for the rest of the call. The later fields are popped again,
    // and none of those pops may reach these two, or the pointers could dangle.
    options.name = text_field(state, 3, "name", options.name_length);
    options.path = text_field(state, 3, "path", options.path_length);
    options.include_children = option_bool(state, 3, "include_children");
    options.include_scripts = option_bool(state, 3, "include_scripts");
    // A negative lifetime becomes 0, so -2 and an absent field give the same result.
    options.lifetime = std::max(option_number(state, 3, "lifetime", 0.0f), 0.0f);
    options.position = option_vec3(state, 3, "position", {0.0f, 0.0f, 0.0f});
    // "translation" is a second spelling of "position", read only when "position" was not
    // supplied. If both are present, "position" wins.
    if (!options.position.supplied) {
        options.position = option_vec3(state, 3, "translation", {0.0f, 0.0f, 0.0f});
    }
    options.rotation = option_vec3(state, 3, "rotation", {0.0f, 0.0f, 0.0f});
    lua_getfield(state, 3, "scale");
    // A plain number scales all three axes, so scale = 2 becomes {2, 2, 2}. Other values go to
    // table_vec3 with 1 as the default for each axis.
    if (lua_type(state, -1) == LUA_TNUMBER) {
        const float uniform = check_finite_float(state, -1);
        options.scale = {{uniform, uniform, uniform}, true};
    } else {
        options.scale = table_vec3(state, -1, {1.0f, 1.0f, 1.0f});
    }
    lua_pop(state, 1);
    lua_getfield(state, 3, "parent");
    if (!lua_isnil(state, -1)) {
        options.parent = entity_id_argument(state, -1, &context);
    }
    lua_pop(state, 1);
    return options;
}

// Ids are derived from paths, so a free path must also have a free id. The registry covers
// existing entities, and the other two sets cover clones reserved but not yet made. The caller
// must have checked all three pointers.
bool path_taken(const LuaScriptContext& context, const std::string& path, StableEntityId id) {
    return context.registry->contains(id) || context.pending_spawns->contains(id) ||
           context.reserved_spawn_paths->contains(path);
}

}  // namespace

int world_spawn(lua_State* state) {
    LuaScriptContext* context = world_context(state);
    // A context that lacks any of these parts gives nil instead of an error, and the code below
    // may then dereference them freely.
    if (!context || !context->registry || !context->spawn_commands || !context->pending_spawns ||
        !context->reserved_spawn_paths || !context->spawn_counter) {
        lua_pushnil(state);
        return 1;
    }
    const std::optional<StableEntityId> source = entity_id_argument(state, 2, context);
    // The source must already be in the registry. An id just returned by another spawn is still
    // pending, so it cannot be cloned yet and gives nil.
    if (!source || !context->registry->contains(*source)) {
        lua_pushnil(state);
        return 1;
    }
    // Must come before the command is built below, because reading options may raise and the
    // command owns strings.
    const SpawnOptions options = read_spawn_options(state, *context);
    if (context->spawn_commands->size() >= script_limits::kMaxSpawnCommands) {
        lua_pushnil(state);
        return 1;
    }
    StableEntityId reserved;
    std::size_t attempts = 0;
    {
        LuaSpawnCommand command;
        command.source = *source;
        if (options.name) {
            command.name.assign(options.name, options.name_length);
        } else {
            // Falls back to the source's display name, and to "Spawn" if it has none.
            command.name = entity_display_name(*context->registry, *source).value_or("Spawn");
        }
        command.parent = options.parent;
        command.position = options.position.value;
        command.has_position = options.position.supplied;
        command.rotation_degrees = options.rotation.value;
        command.has_rotation = options.rotation.supplied;
        command.scale = options.scale.value;
        command.has_scale = options.scale.supplied;
        command.include_children = options.include_children;
        command.include_scripts = options.include_scripts;
        command.lifetime = options.lifetime;

        const std::string prefix = "/Runtime/" + sanitize_runtime_name(context->module_name) + "/" +
                                   sanitize_runtime_name(command.name) + "_";
        bool custom_path = options.path && options.path_length > 0;
        std::string candidate;
        // Looks for a path whose id is free. The counter advances on each attempt, also on the one
        // that tries a custom path. With the counter at 7 and the custom path taken, that attempt
        // uses up 8, and the next candidate is the prefix followed by 9.
        for (;;) {
            ++attempts;
            const std::uint64_t k = ++*context->spawn_counter;
            if (custom_path) {
                candidate.assign(options.path, options.path_length);
            } else {
                candidate = prefix + std::to_string(k);
            }
            reserved = make_stable_entity_id(candidate);
            if (!path_taken(*context, candidate, reserved)) {
                break;
            }
            // A custom path gets one try. Without this reset the loop would test the same taken
            // path forever.
            custom_path = false;
        }
        // Both reservations are made at once, so a later spawn that arrives at this path or id
        // sees it as taken.
        context->pending_spawns->insert(reserved);
        context->reserved_spawn_paths->insert(candidate);
        command.entity = reserved;
        // The candidate is moved from here, so it must already have been copied into the reserved
        // set.
        command.path = std::move(candidate);
        context->spawn_commands->push_back(std::move(command));
    }
    // Charged after the inner block has closed, because the charge may raise and the command's
    // strings must be destroyed by then.
    charge_visits(state, attempts);
    push_entity(state, reserved);
    return 1;
}

int world_destroy(lua_State* state) {
    LuaScriptContext* context = world_context(state);
    if (!context || !context->destroy_commands) {
        lua_pushboolean(state, 0);
        return 1;
    }
    const std::optional<StableEntityId> id = entity_id_argument(state, 2, context);
    if (!id) {
        lua_pushboolean(state, 0);
        return 1;
    }
    // Recursive by default, but only when the argument is really absent. world:destroy(e) counts
    // two arguments and is recursive, while world:destroy(e, nil) counts three and is not.
    const bool recursive = lua_gettop(state) < 3 || lua_toboolean(state, 3) != 0;
    const bool queued =
        push_capped(*context->destroy_commands, LuaDestroyCommand{*id, recursive}, script_limits::kMaxDestroyCommands);
    // False tells the script that the queue was at its cap and the request was dropped.
    lua_pushboolean(state, queued);
    return 1;
}

int world_destroy_after(lua_State* state) {
    LuaScriptContext* context = world_context(state);
    if (!context || !context->motion_commands) {
        return 0;
    }
    const std::optional<StableEntityId> id = entity_id_argument(state, 2, context);
    if (!id) {
        return 0;
    }
    // Negative delays become 0, so -3 is queued as 0.
    const float seconds = std::max(check_finite_float(state, 3), 0.0f);
    LuaMotionCommand command;
    command.kind = static_cast<std::uint32_t>(LuaMotionKind::destroy_after);
    command.entity = *id;
    // Motion commands share one record type, and for this kind the delay travels in third_scalar.
    // The command also counts toward the cap on motion commands.
    command.third_scalar = seconds;
    (void)push_capped(*context->motion_commands, command, script_limits::kMaxMotionCommands);
    return 0;
}

int world_is_alive(lua_State* state) {
    LuaScriptContext* context = world_context(state);
    if (!context || !context->registry) {
        lua_pushboolean(state, 0);
        return 1;
    }
    const std::optional<StableEntityId> id = entity_id_argument(state, 2, context);
    // An argument that names no entity reads as not alive instead of raising.
    lua_pushboolean(state, id && context_contains_entity(*context, *id));
    return 1;
}

}  // namespace tovel

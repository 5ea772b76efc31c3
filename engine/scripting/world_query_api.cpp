// World methods that run queries: view, query, query_count, query_first and
// has_component.

#include "engine/scripting/lua_handles.hpp"
#include "engine/scripting/lua_query.hpp"
#include "engine/scripting/lua_sandbox.hpp"
#include "engine/scripting/script_limits.hpp"
#include "engine/scripting/world_api.hpp"
#include "engine/scripting/world_api_support.hpp"

#include <algorithm>
#include <array>
#include <cstring>

extern "C" {
#include <lauxlib.h>
}

namespace tovel {
namespace {

// Answers script questions about which entities carry which components. A query table is first
// copied and checked with Lua calls that may raise, then the budget is charged, and after that a
// C++ query is built from the copy and run against the registry. The view method takes component
// names directly instead of a table and goes through the same sorted collection as query. Names
// must be known to the engine and declared by the script's schema, with "Entity" exempt from the
// declaration rule. The order of check, charge and build matters, because a Lua error jumps past
// C++ destructors.
constexpr std::array<const char*, 4> kQueryLists{"all", "any", "none", "groups"};

// Whitelist for world:view. A component outside these five can still be matched through query or
// has_component, but view refuses it by name.
bool is_view_readable(std::uint8_t component) {
    return component == known_component::script || component == known_component::audio_source ||
           component == known_component::runtime_transform || component == known_component::animation_playback ||
           component == known_component::runtime_uv_animation;
}

// "Entity" passes without a declaration. Any other name must appear in the script's schema, so a
// query cannot depend on a component that the schema leaves out.
void require_declared_component(lua_State* state, const LuaScriptContext& context, const char* name) {
    if (std::strcmp(name, "Entity") != 0 && !declared(context, name)) {
        luaL_error(state, "component '%s' was not declared in schema.reads or schema.writes", name);
    }
}

std::uint8_t check_known_component(lua_State* state, const char* name) {
    const std::optional<std::uint8_t> index = known_component_index(name);
    // luaL_error does not return, so the dereference below runs with a value present.
    if (!index) {
        luaL_error(state, "unknown component '%s'", name);
    }
    return *index;
}

// Copies the query table at argument 2 into a fresh plain table of plain
// arrays, raising every error of a malformed or undeclared query. Field reads
// may run the table's metamethods, so everything that can fail happens here,
// before any C++ object exists; the copy is then read with raw access only.
int normalize_query(lua_State* state, const LuaScriptContext& context) {
    luaL_checktype(state, 2, LUA_TTABLE);
    // Five hash slots: the four lists and include_disabled.
    lua_createtable(state, 0, 5);
    const int normalized = lua_gettop(state);
    // The stack inside this loop holds the source field and then the new array. The setfield at
    // the end pops the array into the copy and the pop removes the source, so every round starts
    // at the same height.
    for (const char* list : kQueryLists) {
        lua_getfield(state, 2, list);
        const int source = lua_gettop(state);
        lua_newtable(state);
        // A missing list is stored as an empty array, so later readers can take its length without
        // a nil check.
        if (!lua_isnil(state, source)) {
            if (!lua_istable(state, source)) {
                return luaL_error(state, "query.%s must be an array of strings", list);
            }
            const lua_Unsigned length = lua_rawlen(state, source);
            // The charge comes before the copy, so a huge list is paid for before the work starts.
            // Integer division makes a list shorter than the divisor cost nothing.
            charge_budget(state, static_cast<std::size_t>(length / script_limits::kTableElementsPerInstruction));
            for (lua_Unsigned i = 1; i <= length; ++i) {
                lua_rawgeti(state, source, static_cast<lua_Integer>(i));
                // A hole in the list reads as nil and raises here, so the copy has no gaps.
                luaL_argcheck(state, lua_type(state, -1) == LUA_TSTRING || lua_type(state, -1) == LUA_TNUMBER, 2,
                              "query lists must hold strings");
                // Called for its side effect: lua_tostring turns a number on the stack into a
                // string in place. A list entry 12 is therefore stored as "12", and the source
                // table keeps its number.
                lua_tostring(state, -1);
                lua_rawseti(state, -2, static_cast<lua_Integer>(i));
            }
        }
        lua_setfield(state, normalized, list);
        lua_pop(state, 1);
    }
    lua_getfield(state, 2, "include_disabled");
    // Just a real boolean true switches this on. A value such as 1 or "yes" is truthy in Lua but
    // is stored here as false.
    lua_pushboolean(state, lua_isboolean(state, -1) && lua_toboolean(state, -1));
    lua_setfield(state, normalized, "include_disabled");
    lua_pop(state, 1);
    // The groups list is left out because its entries are not checked as component names.
    for (const char* list : {"all", "any", "none"}) {
        lua_getfield(state, normalized, list);
        const lua_Unsigned length = lua_rawlen(state, -1);
        for (lua_Unsigned i = 1; i <= length; ++i) {
            lua_rawgeti(state, -1, static_cast<lua_Integer>(i));
            const char* name = lua_tostring(state, -1);
            // The known-name check runs first, so a misspelt component is reported as unknown
            // rather than as undeclared.
            check_known_component(state, name);
            require_declared_component(state, context, name);
            lua_pop(state, 1);
        }
        lua_pop(state, 1);
    }
    return normalized;
}

// Expects the table made by normalize_query. Its lists exist and hold strings, so nothing here
// needs a type check, and raw access keeps metamethods from running while the vectors and strings
// are alive.
LuaQuery query_from_normalized(lua_State* state, int normalized) {
    LuaQuery query;
    // The order must match kQueryLists, since both are indexed by the same counter. Swapping two
    // entries in one place alone would, for example, fill "none" from the "any" list.
    std::array<std::vector<std::string>*, 4> lists{&query.all, &query.any, &query.none, &query.groups};
    for (std::size_t l = 0; l < kQueryLists.size(); ++l) {
        lua_pushstring(state, kQueryLists[l]);
        lua_rawget(state, normalized);
        const lua_Unsigned length = lua_rawlen(state, -1);
        for (lua_Unsigned i = 1; i <= length; ++i) {
            lua_rawgeti(state, -1, static_cast<lua_Integer>(i));
            std::size_t size = 0;
            const char* text = lua_tolstring(state, -1, &size);
            // The explicit size keeps zero bytes inside a name.
            lists[l]->emplace_back(text, size);
            lua_pop(state, 1);
        }
        lua_pop(state, 1);
    }
    lua_pushliteral(state, "include_disabled");
    lua_rawget(state, normalized);
    query.include_disabled = lua_toboolean(state, -1) != 0;
    lua_pop(state, 1);
    return query;
}

// Native walks are charged to the budget by the size of the storage they
// may visit, so repeated queries over a large world end like a long loop.
void charge_walk(lua_State* state, const RuntimeRegistry& registry) {
    charge_budget(state, registry.entities_by_id.size() / script_limits::kTableElementsPerInstruction);
}

// Collects the ids completely before anything is handed to Lua, then sorts them, so scripts see
// ascending ids whatever order the walk produced. The callback returns true to keep the walk
// going.
std::vector<StableEntityId> sorted_matches(RuntimeRegistry& registry, const LuaQuery& query) {
    std::vector<StableEntityId> ids;
    execute_query(registry, query, [&](StableEntityId id) {
        ids.push_back(id);
        return true;
    });
    std::sort(ids.begin(), ids.end());
    return ids;
}

}  // namespace

int world_view(lua_State* state) {
    LuaScriptContext* context = world_context(state);
    RuntimeRegistry* registry = bound_registry(context);
    // Unlike query, query_count and query_first, which give an empty answer without a registry,
    // view raises.
    if (!registry) {
        return luaL_error(state, "world is not bound to a registry");
    }
    // Argument 1 is the world itself, so the names sit at positions 2 to count + 1. For
    // world:view("A", "B") the top is 3, count is 2 and the loop reads 2 and 3.
    const int count = lua_gettop(state) - 1;
    if (count < 1) {
        return luaL_error(state, "world:view requires at least one component name");
    }
    // The names as indices, kept in a Lua string so that no C++ buffer is
    // alive while a name check raises.
    luaL_Buffer names;
    luaL_buffinit(state, &names);
    for (int i = 2; i <= count + 1; ++i) {
        const char* name = luaL_checkstring(state, i);
        const std::optional<std::uint8_t> index = known_component_index(name);
        if (!index || !is_view_readable(*index)) {
            return luaL_error(state,
                              "component '%s' is not directly readable; use world:query/has_component for marker "
                              "components",
                              name);
        }
        require_declared_component(state, *context, name);
        // One byte per component index. An index of 0 is a valid byte in a Lua string, which is
        // why the length is read back with lua_tolstring below instead of being found by a
        // terminator.
        luaL_addchar(&names, static_cast<char>(*index));
    }
    luaL_pushresult(&names);
    charge_walk(state, *registry);
    std::size_t name_count = 0;
    // The pointer refers to the Lua string on top of the stack, which must stay there until the
    // iterator has been built from it.
    const auto* indices = reinterpret_cast<const std::uint8_t*>(lua_tolstring(state, -1, &name_count));
    LuaQuery query;
    for (std::size_t i = 0; i < name_count; ++i) {
        query.all.emplace_back(known_component_name(indices[i]));
    }
    bool pushed = false;
    {
        const std::vector<StableEntityId> ids = sorted_matches(*registry, query);
        pushed = push_view_iterator(state, ids, {indices, name_count});
    }
    return pushed ? 1 : lua_error(state);
}

int world_query(lua_State* state) {
    LuaScriptContext* context = world_context(state);
    RuntimeRegistry* registry = bound_registry(context);
    if (!registry) {
        // Without a registry the script gets an empty iterator, so a for loop over it runs zero
        // times. The query table is not checked in that case.
        return push_entity_iterator(state, {}) ? 1 : lua_error(state);
    }
    const int normalized = normalize_query(state, *context);
    charge_walk(state, *registry);
    bool pushed = false;
    {
        // The id vector lives in this inner block, so it is destroyed before lua_error can jump
        // out of the function.
        const std::vector<StableEntityId> ids = sorted_matches(*registry, query_from_normalized(state, normalized));
        pushed = push_entity_iterator(state, ids);
    }
    return pushed ? 1 : lua_error(state);
}

int world_query_count(lua_State* state) {
    LuaScriptContext* context = world_context(state);
    RuntimeRegistry* registry = bound_registry(context);
    if (!registry) {
        lua_pushinteger(state, 0);
        return 1;
    }
    const int normalized = normalize_query(state, *context);
    charge_walk(state, *registry);
    lua_Integer count = 0;
    // No ids are collected or sorted, since their order cannot change the count.
    execute_query(*registry, query_from_normalized(state, normalized), [&](StableEntityId) {
        ++count;
        return true;
    });
    lua_pushinteger(state, count);
    return 1;
}

int world_query_first(lua_State* state) {
    LuaScriptContext* context = world_context(state);
    RuntimeRegistry* registry = bound_registry(context);
    if (!registry) {
        lua_pushnil(state);
        return 1;
    }
    const int normalized = normalize_query(state, *context);
    charge_walk(state, *registry);
    std::optional<StableEntityId> first;
    execute_query(*registry, query_from_normalized(state, normalized), [&](StableEntityId id) {
        first = id;
        // Returning false ends the walk at the first match. The result is the first id
        // execute_query hands over, without the sort that query applies.
        return false;
    });
    if (first) {
        push_entity(state, *first);
    } else {
        lua_pushnil(state);
    }
    return 1;
}

int world_has_component(lua_State* state) {
    LuaScriptContext* context = world_context(state);
    RuntimeRegistry* registry = bound_registry(context);
    if (!registry) {
        lua_pushboolean(state, 0);
        return 1;
    }
    const std::optional<StableEntityId> id = entity_id_argument(state, 2, context);
    const char* name = luaL_checkstring(state, 3);
    // The name is checked even when the entity did not resolve, so a wrong or undeclared component
    // name raises instead of reading as false.
    const std::uint8_t component = check_known_component(state, name);
    require_declared_component(state, *context, name);
    lua_pushboolean(state, id && entity_has_component(*registry, *id, component));
    return 1;
}

}  // namespace tovel

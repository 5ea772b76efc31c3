/*
 * Turns Lua arguments into C++ values and back for the World methods, and enforces what a module's
 * schema declared. Lenient readers return a default or no value when the type is wrong, while the
 * check_ and require_ functions raise a Lua error. Numbers in vectors and option tables pass
 * through take_number, which tests that they are finite. The readers leave the stack height as
 * they found it; the push_ functions add one value.
 */
#include "engine/scripting/world_api_support.hpp"

#include "engine/scripting/lua_handles.hpp"
#include "engine/scripting/lua_sandbox.hpp"
#include "engine/scripting/script_limits.hpp"

#include <array>
#include <charconv>
#include <cmath>

extern "C" {
#include <lauxlib.h>
}

namespace tovel {
namespace {

// A name's position is its index, and the constants in known_component repeat some of them:
// "AudioSource" is the fifteenth entry, index 14. Reordering means changing those constants too. A
// list shorter than the count would still compile and leave empty names at the end.
constexpr std::array<std::string_view, kKnownComponentCount> kKnownComponents{
    "Entity",          "Name",          "Light",           "UiText",          "Parent",
    "Script",          "Camera",        "UiImage",         "UiCanvas",        "UiLayout",
    "UiVisual",        "MeshAsset",     "Transform",       "RigidBody",       "AudioSource",
    "RenderShape",     "MeshCollider",  "UiInteraction",   "RuntimeGroups",   "RuntimeDisabled",
    "MaterialBinding", "RuntimeLifetime", "RuntimeTransform", "AnimationPlayback", "RuntimeUvAnimation",
    "RuntimePhysicsControl",
};

// These names also appear in kKnownComponents; the lists are separate, so a new writable component
// goes in both.
constexpr std::array<std::string_view, 8> kWritableComponents{
    "UiText",           "UiLayout",          "AudioSource",        "UiInteraction",
    "RuntimeTransform", "AnimationPlayback", "RuntimeUvAnimation", "RuntimePhysicsControl",
};

constexpr std::size_t kMaxReportedWarnings = 256;

// Takes the number on top of the stack (a number or numeric string, as the
// conventions ask) into `out`, and pops it. A number that is not finite, or
// does not fit a float, raises the argument error for `argument`.
bool take_number(lua_State* state, int argument, float& out) {
    int is_number = 0;
    const lua_Number value = lua_tonumberx(state, -1, &is_number);
    // Popped before any return or error, so callers have nothing to clean up.
    lua_pop(state, 1);
    if (!is_number) {
        return false;
    }
    const auto narrowed = static_cast<float>(value);
    // 1e39 is finite as a Lua number but becomes infinity as a float, whose largest value is about
    // 3.4e38. `out` is written only after this test, so a failed read keeps the default.
    if (!std::isfinite(value) || !std::isfinite(narrowed)) {
        luaL_argerror(state, argument, "number must be finite");
    }
    out = narrowed;
    return true;
}

bool read_number_field(lua_State* state, int table, int argument, const char* field, float& out) {
    lua_getfield(state, table, field);
    return take_number(state, argument, out);
}

bool read_number_item(lua_State* state, int table, int argument, lua_Integer item, float& out) {
    lua_geti(state, table, item);
    return take_number(state, argument, out);
}

// `index` locates the table, while `argument` is the number an error names; they differ when the
// vector is a field of an option table.
Vec3Argument vec3_from_table(lua_State* state, int index, int argument, Vec3 defaults) {
    Vec3Argument result{defaults, false};
    if (lua_type(state, index) != LUA_TTABLE) {
        return result;
    }
    const int table = lua_absindex(state, index);
    for (int axis = 0; axis < 3; ++axis) {
        // A non-numeric entry leaves its axis at the default. {1, 2, 3, y = 5} gives (1, 5, 3),
        // because fields are read after items. One numeric entry sets `supplied`, which tells an
        // explicit zero vector from a missing one.
        result.supplied |= read_number_item(state, table, argument, axis + 1, result.value[axis]);
    }
    constexpr std::array<const char*, 3> kFields{"x", "y", "z"};
    for (int axis = 0; axis < 3; ++axis) {
        result.supplied |= read_number_field(state, table, argument, kFields[axis], result.value[axis]);
    }
    return result;
}

}  // namespace

std::optional<std::uint8_t> known_component_index(std::string_view name) {
    for (std::size_t i = 0; i < kKnownComponents.size(); ++i) {
        if (kKnownComponents[i] == name) {
            return static_cast<std::uint8_t>(i);
        }
    }
    return std::nullopt;
}

std::string_view known_component_name(std::uint8_t index) {
    return index < kKnownComponents.size() ? kKnownComponents[index] : std::string_view{};
}

bool is_known_component(std::string_view name) { return known_component_index(name).has_value(); }

bool is_writable_component(std::string_view name) {
    for (std::string_view writable : kWritableComponents) {
        if (writable == name) {
            return true;
        }
    }
    return false;
}

std::optional<StableEntityId> entity_id_argument(lua_State* state, int index, const LuaScriptContext* context) {
    if (const StableEntityId* id = test_entity(state, index)) {
        return *id;
    }
    // Only numbers of Lua's integer subtype are ids: 7 is id 7, while 7.0 and "7" are treated as
    // paths. The id is not checked against the registry, and a negative integer wraps to a large
    // unsigned one.
    if (lua_isinteger(state, index)) {
        return StableEntityId{static_cast<std::uint64_t>(lua_tointeger(state, index))};
    }
    const int type = lua_type(state, index);
    if (type != LUA_TSTRING && type != LUA_TNUMBER) {
        return std::nullopt;
    }
    if (!context || !context->registry) {
        return std::nullopt;
    }
    // A float is looked up by its text; convert a copy so that the argument
    // itself stays a number.
    lua_pushvalue(state, index);
    std::size_t length = 0;
    const char* text = lua_tolstring(state, -1, &length);
    // The text belongs to the pushed copy, so the lookup has to finish before the pop.
    std::optional<StableEntityId> id = context->registry->entity_id_for_path(std::string_view(text, length));
    lua_pop(state, 1);
    return id;
}

Vec3Argument table_vec3(lua_State* state, int index, Vec3 defaults) {
    return vec3_from_table(state, index, lua_absindex(state, index), defaults);
}

bool option_bool(lua_State* state, int table, const char* field) {
    if (lua_type(state, table) != LUA_TTABLE) {
        return false;
    }
    lua_getfield(state, table, field);
    // Only a real boolean true counts; 1 and "true" both read as false.
    const bool value = lua_type(state, -1) == LUA_TBOOLEAN && lua_toboolean(state, -1);
    lua_pop(state, 1);
    return value;
}

float option_number(lua_State* state, int table, const char* field, float fallback) {
    if (lua_type(state, table) != LUA_TTABLE) {
        return fallback;
    }
    float value = fallback;
    // The result can be ignored: a missing or non-numeric field leaves `value` at the fallback.
    read_number_field(state, table, lua_absindex(state, table), field, value);
    return value;
}

std::string option_string(lua_State* state, int table, const char* field, std::string fallback) {
    if (lua_type(state, table) != LUA_TTABLE) {
        return fallback;
    }
    lua_getfield(state, table, field);
    const int type = lua_type(state, -1);
    if (type == LUA_TSTRING || type == LUA_TNUMBER) {
        std::size_t length = 0;
        // Converts a number to a string in place, but only in the pushed copy and not in the
        // caller's table.
        const char* text = lua_tolstring(state, -1, &length);
        fallback.assign(text, length);
    }
    lua_pop(state, 1);
    return fallback;
}

Vec3Argument option_vec3(lua_State* state, int table, const char* field, Vec3 defaults) {
    if (lua_type(state, table) != LUA_TTABLE) {
        return {defaults, false};
    }
    const int argument = lua_absindex(state, table);
    lua_getfield(state, table, field);
    const Vec3Argument result = vec3_from_table(state, -1, argument, defaults);
    lua_pop(state, 1);
    return result;
}

std::optional<std::uint64_t> parse_u64(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first non-digit, so the end is compared as well: "42" gives 42,
    // "42a" stops early and gives no value, and 18446744073709551616, one past the maximum,
    // reports an error.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<LuaValue> read_state_value(lua_State* state, int index) {
    switch (lua_type(state, index)) {
        case LUA_TBOOLEAN:
            return LuaValue{lua_toboolean(state, index) != 0};
        case LUA_TNUMBER:
            return LuaValue{static_cast<double>(lua_tonumber(state, index))};
        case LUA_TSTRING: {
            int is_number = 0;
            // Lua's own conversion rules apply, so "10" is stored as the number 10 and "0x10" as
            // 16.
            const lua_Number number = lua_tonumberx(state, index, &is_number);
            if (is_number) {
                return LuaValue{static_cast<double>(number)};
            }
            std::size_t length = 0;
            const char* text = lua_tolstring(state, index, &length);
            return LuaValue{std::string(text, length)};
        }
        default:
            return std::nullopt;
    }
}

void push_lua_value(lua_State* state, const LuaValue& value) {
    if (const bool* flag = std::get_if<bool>(&value)) {
        lua_pushboolean(state, *flag);
    } else if (const double* number = std::get_if<double>(&value)) {
        // Stored numbers are doubles, so an integer 3 saved through read_state_value comes back as
        // the float 3.0.
        lua_pushnumber(state, *number);
    } else {
        // std::get throws for any other alternative, so a type added to LuaValue needs its own
        // branch above.
        const std::string& text = std::get<std::string>(value);
        lua_pushlstring(state, text.data(), text.size());
    }
}

lua_Number check_finite_number(lua_State* state, int index) {
    const lua_Number value = luaL_checknumber(state, index);
    if (!std::isfinite(value)) {
        luaL_argerror(state, index, "number must be finite");
    }
    return value;
}

float check_finite_float(lua_State* state, int index) {
    const auto value = static_cast<float>(check_finite_number(state, index));
    if (!std::isfinite(value)) {
        luaL_argerror(state, index, "number must be finite");
    }
    return value;
}

StableEntityId check_entity_handle(lua_State* state, int index) {
    // luaL_checkudata raises on a mismatch, so the pointer is not null here. Whether the entity
    // still exists is not checked.
    return *static_cast<const StableEntityId*>(luaL_checkudata(state, index, kEntityMetatable));
}

bool context_contains_entity(const LuaScriptContext& context, StableEntityId id) {
    // Counting pending_spawns lets a script queue commands for an entity it has just spawned.
    return (context.registry && context.registry->contains(id)) ||
           (context.pending_spawns && context.pending_spawns->contains(id));
}

void push_vec3_array(lua_State* state, const Vec3& value) {
    lua_createtable(state, 3, 0);
    for (int axis = 0; axis < 3; ++axis) {
        lua_pushnumber(state, value[axis]);
        lua_rawseti(state, -2, axis + 1);
    }
}

void charge_visits(lua_State* state, std::size_t visits) {
    // Integer division rounds down, so a walk with fewer visits than the divisor costs nothing.
    charge_budget(state, visits / script_limits::kTableElementsPerInstruction);
}

bool declared(const LuaScriptContext& context, std::string_view component) {
    const std::string key(component);
    // Declaring a component for writing also permits reading it.
    return context.readable_components.contains(key) || context.writable_components.contains(key);
}

void require_write(lua_State* state, const LuaScriptContext& context, const char* component) {
    if (!context.writable_components.contains(component)) {
        luaL_error(state, "%s was not declared in schema.writes", component);
    }
}

void require_read_or_write(lua_State* state, const LuaScriptContext& context, const char* component) {
    if (!declared(context, component)) {
        luaL_error(state, "%s was not declared in schema.reads or schema.writes", component);
    }
}

void report_runtime_warning(LuaScriptContext& context, std::string message) {
    if (!context.diagnostics) {
        return;
    }
    if (context.reported_warnings) {
        // The newline keeps module "a" with text "bc" apart from module "ab" with text "c". The
        // message is copied here because it is moved into the diagnostic below.
        std::string key = context.module_name + '\n' + message;
        if (context.reported_warnings->contains(key) ||
            context.reported_warnings->size() >= kMaxReportedWarnings) {
            return;
        }
        context.reported_warnings->insert(std::move(key));
    }
    append_diagnostic(*context.diagnostics, {kLuaDiagnosticWarning, context.module_name, std::move(message)});
}

}  // namespace tovel

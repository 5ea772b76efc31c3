/*
 * Runs a script's top-level chunk in a short-lived Lua state and turns the table it returns into a
 * list of properties. One Bounds object serves both the allocator, which caps memory, and the
 * count hook, which limits instructions and CPU time. The behavior() given to the script only
 * hands the declared properties back in a plain table, which a second protected call then walks.
 * Array entries come first in their own order, followed by keyed ones sorted by where their names
 * first appear in the source.
 */
#include "tools/usd_inspector/inspector/script_schema.hpp"

#include "engine/scripting/script_limits.hpp"
#include "libs/base/number_text.hpp"
#include "pipeline/reader/scene_loader.hpp"

#include <lua.hpp>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <set>

namespace tovel {
namespace {

// Must outlive the Lua state, because lua_close() still frees through the allocator that updates
// it.
struct Bounds {
    std::size_t used = 0;
    std::uint64_t instructions = 0;
    std::int64_t cpu_start = 0;
};

std::int64_t thread_cpu_nanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void* capped_allocate(void* user, void* block, std::size_t old_size, std::size_t new_size) {
    auto* bounds = static_cast<Bounds*>(user);
    // For a new block Lua passes a type tag in old_size, not a size, and counting it would spoil
    // the sum.
    if (block == nullptr) old_size = 0;
    if (new_size == 0) {
        std::free(block);
        bounds->used -= old_size;
        return nullptr;
    }
    // Tests the total as it would be after the change: with 100 bytes in use, growing a block from
    // 40 to 70 tests 130. A refusal leaves the old block and the count as they were.
    if (new_size > old_size && bounds->used - old_size + new_size > script_limits::kStateMemoryBytes) return nullptr;
    void* grown = std::realloc(block, new_size);
    if (grown != nullptr) bounds->used = bounds->used - old_size + new_size;
    return grown;
}

// Runs once per kHookInterval instructions, so each call adds that many. The Bounds come back as
// the allocator's user pointer, and the error unwinds to the enclosing lua_pcall().
void count_hook(lua_State* state, lua_Debug*) {
    Bounds* bounds = nullptr;
    lua_getallocf(state, reinterpret_cast<void**>(&bounds));
    bounds->instructions += script_limits::kHookInterval;
    if (bounds->instructions > script_limits::kBudgetRaiseAfter ||
        thread_cpu_nanoseconds() - bounds->cpu_start > script_limits::kCallCpuCeilingNanoseconds) {
        luaL_error(state, "script declaration exceeded its budget");
    }
}

// Texts of Lua values end at their first zero byte.
std::string lua_text(lua_State* state, int index) {
    const char* text = lua_tolstring(state, index, nullptr);
    return text == nullptr ? std::string() : std::string(text);
}

std::string lua_field_string(lua_State* state, int index, const char* field) {
    index = lua_absindex(state, index);
    lua_getfield(state, index, field);
    std::string out;
    if (lua_type(state, -1) == LUA_TSTRING || lua_type(state, -1) == LUA_TNUMBER) out = lua_text(state, -1);
    lua_pop(state, 1);
    return out;
}

// Makes sure the returned properties field is a table: an empty one takes its place when the
// second argument, or the properties in it, is not a table.
int schema_behavior(lua_State* state) {
    lua_createtable(state, 0, 2);
    lua_pushvalue(state, 1);
    lua_setfield(state, -2, "module");
    if (lua_type(state, 2) == LUA_TTABLE) {
        lua_getfield(state, 2, "properties");
        if (lua_type(state, -1) != LUA_TTABLE) {
            lua_pop(state, 1);
            lua_createtable(state, 0, 0);
        }
    } else {
        lua_createtable(state, 0, 0);
    }
    lua_setfield(state, -2, "properties");
    return 1;
}

std::optional<JsonProperty> lua_property_from_table(lua_State* state, int index, std::string name) {
    index = lua_absindex(state, index);
    if (name.empty()) name = lua_field_string(state, index, "name");
    if (name.empty()) return std::nullopt;
    const std::string type = lua_field_string(state, index, "type");
    std::string kind = lua_field_string(state, index, "kind");
    // An asset kind wins over type; otherwise a non-empty type replaces kind. Kind "asset:mesh"
    // with type "string" stays an asset, while kind "slider" with type "number" becomes "number".
    if (!kind.starts_with("asset:") && !type.empty()) kind = type;
    if (kind != "number" && kind != "string" && kind != "bool" && !kind.starts_with("asset:")) return std::nullopt;
    JsonProperty property;
    property.name = std::move(name);
    property.kind = kind;
    lua_getfield(state, index, "default");
    const int value_type = lua_type(state, -1);
    if (kind == "number") {
        int is_number = 0;
        const lua_Number number = lua_tonumberx(state, -1, &is_number);
        // A numeric string is accepted too, so "2.5" gives the same text as 2.5; a missing or
        // non-numeric default ends as "0".
        if (is_number != 0 && (value_type == LUA_TNUMBER || value_type == LUA_TSTRING)) property.value = general6_text(number);
        if (property.value.empty()) property.value = "0";
    } else if (kind == "bool") {
        if (value_type == LUA_TBOOLEAN) property.value = lua_toboolean(state, -1) != 0 ? "true" : "false";
    } else if (value_type == LUA_TSTRING || value_type == LUA_TNUMBER) {
        property.value = lua_text(state, -1);
    }
    lua_pop(state, 1);
    return property;
}

// lua_next() gives keys in no set order, so the source text decides. If both names are absent from
// it, for instance when built at run time, string order settles the tie and keeps the result
// repeatable.
bool name_before(std::string_view source, const std::string& a, const std::string& b) {
    const std::size_t pa = source.find(a);
    const std::size_t pb = source.find(b);
    if (pa != pb) return pa < pb;  // npos sorts last
    return a < b;
}

std::vector<JsonProperty> read_declarations(lua_State* state, std::string_view source) {
    std::vector<JsonProperty> result;
    if (lua_type(state, -1) != LUA_TTABLE) return result;
    lua_getfield(state, -1, "properties");
    if (lua_type(state, -1) != LUA_TTABLE) return result;
    const int properties = lua_gettop(state);
    std::set<std::string> array_names;
    const lua_Integer count = static_cast<lua_Integer>(lua_rawlen(state, properties));
    for (lua_Integer i = 1; i <= count; ++i) {
        lua_rawgeti(state, properties, i);
        if (lua_type(state, -1) == LUA_TTABLE) {
            if (auto property = lua_property_from_table(state, -1, {})) {
                array_names.insert(property->name);
                result.push_back(std::move(*property));
            }
        }
        lua_pop(state, 1);
    }
    std::vector<JsonProperty> keyed;
    lua_pushnil(state);
    while (lua_next(state, properties) != 0) {
        // The key's type is tested before lua_text(), since converting a number key in place would
        // confuse lua_next(). This also passes over the array entries read above.
        if (lua_type(state, -2) == LUA_TSTRING && lua_type(state, -1) == LUA_TTABLE) {
            const std::string key = lua_text(state, -2);
            // A name already declared in the array part hides the keyed entry of that name.
            if (!array_names.contains(key)) {
                if (auto property = lua_property_from_table(state, -1, key)) keyed.push_back(std::move(*property));
            }
        }
        lua_pop(state, 1);
    }
    std::sort(keyed.begin(), keyed.end(),
              [&](const JsonProperty& a, const JsonProperty& b) { return name_before(source, a.name, b.name); });
    result.insert(result.end(), keyed.begin(), keyed.end());
    return result;
}

int read_declarations_protected(lua_State* state) {
    auto* out = static_cast<std::vector<JsonProperty>*>(lua_touserdata(state, 1));
    const auto* source = static_cast<const std::string_view*>(lua_touserdata(state, 2));
    // Leaves the third argument, the chunk's result, on top, where read_declarations() expects it.
    lua_settop(state, 3);
    *out = read_declarations(state, *source);
    return 0;
}

}  // namespace

std::vector<JsonProperty> script_properties_from_source(const std::string& source_path) {
    const std::optional<std::string> text = read_source_text(source_path);
    if (!text) return {};
    std::string_view source = *text;
    Bounds bounds;
    lua_State* state = lua_newstate(capped_allocate, &bounds);
    if (state == nullptr) return {};
    std::vector<JsonProperty> result;
    bounds.cpu_start = thread_cpu_nanoseconds();
    // The count is not reset between the two protected calls, so running the chunk and reading its
    // result draw on one budget.
    lua_sethook(state, count_hook, LUA_MASKCOUNT, script_limits::kHookInterval);
    lua_createtable(state, 0, 1);
    lua_pushcfunction(state, schema_behavior);
    lua_setfield(state, -2, "behavior");
    lua_setglobal(state, "tovel");
    const std::string name = "@" + source_path;
    // Mode "t" accepts source text only and refuses precompiled chunks.
    if (luaL_loadbufferx(state, source.data(), source.size(), name.c_str(), "t") == LUA_OK &&
        lua_pcall(state, 0, 1, 0) == LUA_OK) {
        // Reading the result walks tables and may meet metamethods-free but
        // huge tables; it runs protected and under the same bounds.
        lua_pushcfunction(state, read_declarations_protected);
        lua_pushlightuserdata(state, &result);
        lua_pushlightuserdata(state, &source);
        // The chunk's result lies below the function and the two pointers just pushed, hence -4.
        lua_pushvalue(state, -4);
        if (lua_pcall(state, 3, 0, 0) != LUA_OK) result.clear();
    }
    lua_close(state);
    return result;
}

}  // namespace tovel

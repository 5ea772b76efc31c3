// Turning one cooked script asset into a running module: a fresh sandboxed
// state, the chunk run under the budget, the module contract, and the swap
// with the previous version of the same name.

#include "engine/core/binary/cooked_asset_compression.hpp"
#include "engine/scripting/lua_sandbox.hpp"
#include "engine/scripting/lua_script_impl.hpp"
#include "engine/scripting/script_limits.hpp"
#include "engine/scripting/world_api_support.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
}

namespace tovel {
namespace {

// Filled by the contract check, which runs as a protected call: nothing in
// here lives on the stack that a Lua error unwinds.
struct ContractCheck {
    // Both pointers borrow from the Module that `reload_module` is building, and the check writes
    // through them as it goes. A failed check can leave them half filled, which does no harm
    // because that Module is then dropped.
    LuaScriptContext* context = nullptr;
    LuaSystemSchedule* schedule = nullptr;
    std::vector<std::string> errors;
    std::vector<std::string> reads;
    std::vector<std::string> writes;
    LuaQuery query;
    // Changes only when the check finds no error. `luaL_ref` gives no negative number for a table,
    // so -2 cannot be mistaken for a real reference.
    int module_ref = -2;
};

// Stack slot 2 must hold the light userdata for the whole contract check, so helpers may push
// above it but must not remove or replace it.
ContractCheck& check_of(lua_State* state) { return *static_cast<ContractCheck*>(lua_touserdata(state, 2)); }

// For example, the name `Foo` with the `schema.reads` prefix and an empty `after` gives:
// schema.reads contains unknown component 'Foo'.
std::string quoted_message(const char* before, std::string_view name, const char* after) {
    std::string message(before);
    message += '\'';
    message += name;
    message += '\'';
    message += after;
    return message;
}

// Reads the array at the top of the stack into `out`: entries 1 to its raw
// length, strings or numbers. Returns false when an entry is neither.
bool read_name_array(lua_State* state, std::vector<std::string>& out) {
    // Kept as an absolute index, because each `lua_rawgeti` below pushes a value and would shift a
    // relative one.
    const int table = lua_gettop(state);
    const lua_Unsigned length = lua_rawlen(state, table);
    // Integer division: if one instruction covered 100 elements, a list of 250 would cost 2 and a
    // list of 99 nothing. The charge comes before the loop, so a long list is paid for before it
    // is walked.
    charge_budget(state, static_cast<std::size_t>(length / script_limits::kTableElementsPerInstruction));
    bool all_names = true;
    for (lua_Unsigned i = 1; i <= length; ++i) {
        // A raw read, so a metatable on the list cannot run script code here. A hole inside the
        // raw length reads as nil and counts as a bad entry.
        const int type = lua_rawgeti(state, table, static_cast<lua_Integer>(i));
        if (type == LUA_TSTRING || type == LUA_TNUMBER) {
            std::size_t size = 0;
            const char* text = lua_tolstring(state, -1, &size);
            // The host copy (and the error message quoting an unknown name)
            // is paid for like any string the script builds.
            charge_budget(state, size / script_limits::kAllocationBytesPerInstruction);
            // `lua_tolstring` turns a number into a string in the stack copy only, so the script's
            // table keeps its number and an entry 5 becomes the name "5". The text must be copied
            // before the pop below, since the pointer is only good while the value is on the
            // stack.
            out.emplace_back(text, size);
        } else {
            // The loop goes on after a bad entry, so `out` may hold the good names even when the
            // result is false. The caller records an error in that case, which blocks the module.
            all_names = false;
        }
        lua_pop(state, 1);
    }
    return all_names;
}

// Both schema lists are required: a missing field reads as nil and is reported, while an empty
// table is accepted and declares nothing.
void read_schema_list(lua_State* state, int schema, const char* field, std::vector<std::string>& out) {
    ContractCheck& check = check_of(state);
    lua_getfield(state, schema, field);
    if (!lua_istable(state, -1)) {
        check.errors.push_back(std::string("schema.") + field + " must be an array of component names");
    } else if (!read_name_array(state, out)) {
        check.errors.push_back(std::string("schema.") + field + " entries must be strings");
    }
    lua_pop(state, 1);
}

// Unlike the schema lists, a query list may be left out; nil leaves `out` empty and records no
// error.
void read_query_list(lua_State* state, int query, const char* field, std::vector<std::string>& out) {
    ContractCheck& check = check_of(state);
    lua_getfield(state, query, field);
    if (!lua_isnil(state, -1)) {
        if (!lua_istable(state, -1)) {
            check.errors.push_back(std::string("schedule.query.") + field + " must be an array of strings");
        } else if (!read_name_array(state, out)) {
            check.errors.push_back(std::string("schedule.query.") + field + " entries must be strings");
        }
    }
    lua_pop(state, 1);
}

// Needs the context's component sets to be filled already, so it must run after the schema lists
// are registered. `Entity` has to be a known name but needs no declaration.
void check_query_names(ContractCheck& check, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        if (!is_known_component(name)) {
            check.errors.push_back(quoted_message("schedule.query contains unknown component ", name, ""));
        } else if (name != "Entity" && !declared(*check.context, name)) {
            check.errors.push_back(quoted_message("schedule.query component ", name,
                                                  " was not declared in schema.reads or schema.writes"));
        }
    }
}

// The early returns leave values on the stack; `check_module_contract` clears them with
// `lua_settop` afterwards.
void read_system_schedule(lua_State* state, int module) {
    ContractCheck& check = check_of(state);
    lua_getfield(state, module, "schedule");
    const int schedule = lua_gettop(state);
    if (lua_isnil(state, schedule)) {
        return;
    }
    if (!lua_istable(state, schedule)) {
        check.errors.emplace_back("module.schedule must be a table");
        return;
    }
    lua_getfield(state, schedule, "interval");
    if (!lua_isnil(state, -1)) {
        int is_number = 0;
        // The flag tells a real 0 from a failed conversion, which also returns 0. Numeric strings
        // convert too, so "0.5" is taken as 0.5.
        const lua_Number interval = lua_tonumberx(state, -1, &is_number);
        if (!is_number) {
            check.errors.emplace_back("schedule.interval must be a number");
        } else if (!std::isfinite(interval) || interval < 0.0) {
            check.errors.emplace_back("schedule.interval must be a finite non-negative number");
        } else {
            check.schedule->interval_seconds = interval;
        }
    }
    lua_pop(state, 1);

    lua_getfield(state, schedule, "query");
    const int query = lua_gettop(state);
    if (lua_isnil(state, query)) {
        return;
    }
    if (!lua_istable(state, query)) {
        check.errors.emplace_back("schedule.query must be a table");
        return;
    }
    read_query_list(state, query, "all", check.query.all);
    read_query_list(state, query, "any", check.query.any);
    read_query_list(state, query, "none", check.query.none);
    read_query_list(state, query, "groups", check.query.groups);
    lua_getfield(state, query, "include_disabled");
    // Strict on type: 0 or "true" is an error although Lua would treat either as true. Nil keeps
    // the default.
    if (lua_isboolean(state, -1)) {
        check.query.include_disabled = lua_toboolean(state, -1) != 0;
    } else if (!lua_isnil(state, -1)) {
        check.errors.emplace_back("schedule.query.include_disabled must be a boolean");
    }
    lua_pop(state, 1);
    // `groups` is left out here, as its entries are not looked up as component names.
    check_query_names(check, check.query.all);
    check_query_names(check, check.query.any);
    check_query_names(check, check.query.none);
    check.schedule->query = check.query;
}

// Arguments: the chunk's result, the ContractCheck. Field reads may run
// metamethods of the module table, so this runs under the budget.
int check_module_contract(lua_State* state) {
    // Problems are collected rather than raised, so one load can report several at once. Only a
    // result or schema that is not a table ends the check early, since nothing further could be
    // read from it.
    ContractCheck& check = check_of(state);
    if (!lua_istable(state, 1)) {
        check.errors.emplace_back("module must return a table");
        return 0;
    }
    lua_getfield(state, 1, "schema");
    const int schema = lua_gettop(state);
    if (!lua_istable(state, schema)) {
        check.errors.emplace_back("module.schema must be a table");
        return 0;
    }
    read_schema_list(state, schema, "reads", check.reads);
    read_schema_list(state, schema, "writes", check.writes);
    for (const std::string& name : check.reads) {
        if (is_known_component(name)) {
            check.context->readable_components.insert(name);
        } else {
            check.errors.push_back(quoted_message("schema.reads contains unknown component ", name, ""));
        }
    }
    for (const std::string& name : check.writes) {
        if (!is_known_component(name)) {
            check.errors.push_back(quoted_message("schema.writes contains unknown component ", name, ""));
        } else if (is_writable_component(name)) {
            check.context->writable_components.insert(name);
        } else {
            check.errors.push_back(quoted_message("component ", name, " is not writable from scripts"));
        }
    }
    // Comes after both loops above, because the query names are checked against the components
    // they registered.
    read_system_schedule(state, 1);
    // Drops whatever the schema and schedule readers left behind, keeping the module table in slot
    // 1 and the check in slot 2.
    lua_settop(state, 2);
    lua_getfield(state, 1, "update");
    if (!lua_isfunction(state, -1)) {
        check.errors.emplace_back("module.update must be a function");
    }
    if (check.errors.empty()) {
        // `luaL_ref` pops what it stores, so it gets a copy. The registry entry keeps the module
        // table alive once this call's stack is gone.
        lua_pushvalue(state, 1);
        check.module_ref = luaL_ref(state, LUA_REGISTRYINDEX);
    }
    return 0;
}

// The leading `=` makes Lua show the rest as it stands in messages, so a module `door` is reported
// as `door:12:` rather than as a quoted piece of source.
std::string chunk_name(const std::string& module_name) { return "=" + module_name; }

}  // namespace

// Everything is built in a local Module, and `modules` is touched only after the contract check
// passes. A version that fails before that leaves the previous one in place.
void LuaScriptSystem::Impl::reload_module(RuntimeRegistry& registry, const LuaAssetTable& assets,
                                          const std::string& name, StableAssetId asset_id,
                                          const CookedAssetBlob& asset) {
    Module module;
    module.name = name;
    module.asset_id = asset_id;
    module.content_hash = asset.content_hash;
    LuaScriptContext& context = *module.context;
    bind_context(context, &registry, &assets);
    context.module_name = name;
    // Each reload starts from the same value, so the module's random sequence begins again.
    context.random_state = 1;

    std::vector<std::string> errors;
    const auto fail = [&] {
        // Only the last ones would stay in the ring anyway; appending the
        // rest one by one would shift the whole ring for each.
        const std::size_t skipped = errors.size() - std::min(errors.size(), script_limits::kMaxDiagnostics);
        // With a limit of 3 and 5 errors, `skipped` is 2 and entries 2 to 4 are appended, in their
        // original order.
        for (std::size_t i = skipped; i < errors.size(); ++i) {
            append_error(diagnostics, name, std::move(errors[i]));
        }
        failed_content_hashes.insert(asset.content_hash);
    };

    lua_State* state = new_sandboxed_state(&context);
    if (!state) {
        errors.emplace_back("could not create Lua state");
        return fail();
    }
    // The module owns the state from here on, so every later return releases it.
    module.lua_state.reset(state);

    std::vector<std::byte> source;
    try {
        source = decompress_cooked_asset_payload(asset);
    } catch (const std::exception& error) {
        errors.emplace_back(error.what());
        return fail();
    }
    // Armed before compiling, so that the module's own source costs what
    // compiling it with `load` would cost; a spent budget raises at the
    // chunk's first instruction.
    arm_budget(state, context);
    const std::int64_t compile_start = thread_cpu_time_ns();
    // Mode "t" accepts source text only; a precompiled chunk is refused with an ordinary load
    // error.
    if (luaL_loadbufferx(state, reinterpret_cast<const char*>(source.data()), source.size(),
                         chunk_name(name).c_str(), "t") != LUA_OK) {
        disarm_budget(state);
        errors.push_back(error_text(state, &context));
        return fail();
    }
    charge_compile(state, source.size(), thread_cpu_time_ns() - compile_start);
    source = {};

    // Asks for exactly one result, so a chunk that returns nothing yields nil and is reported by
    // the contract check.
    if (lua_pcall(state, 0, 1, 0) != LUA_OK) {
        disarm_budget(state);
        errors.push_back(error_text(state, &context));
        return fail();
    }
    ContractCheck check;
    check.context = &context;
    check.schedule = &module.schedule;
    lua_pushcfunction(state, check_module_contract);
    // Moves the function below the chunk's result, so that the result becomes argument 1 and the
    // check, pushed next, argument 2.
    lua_insert(state, -2);
    lua_pushlightuserdata(state, &check);
    const bool checked = lua_pcall(state, 2, 0, 0) == LUA_OK;
    // The chunk and the contract check share the one budget armed above; it is lifted here whether
    // or not the check raised.
    disarm_budget(state);
    if (!checked) {
        // Errors collected before the raise are kept, with the Lua error added last.
        check.errors.push_back(error_text(state, &context));
        lua_pop(state, 1);
    }
    if (!check.errors.empty()) {
        errors = std::move(check.errors);
        return fail();
    }
    module.module_ref = check.module_ref;

    if (const auto previous = modules.find(name); previous != modules.end()) {
        Module& old = previous->second;
        // The old module shuts down before the new one's `init` runs, so the two do not overlap. A
        // failed shutdown only has its error object popped and does not stop the swap.
        if (call_module_function(old.lua_state.get(), *old.context, old.module_ref, "shutdown", 0.0f, false) ==
            LuaCallResult::failed) {
            lua_pop(old.lua_state.get(), 1);
        }
        modules.erase(previous);
    }
    // A failing `init` does not go through `fail`: the module is still installed, and its content
    // hash is not added to the failed ones here.
    if (call_module_function(state, context, module.module_ref, "init", 0.0f, false) == LuaCallResult::failed) {
        lua_pop(state, 1);
    }
    // The context is heap-held, so the extra space stays right after the move.
    modules.insert_or_assign(name, std::move(module));
}

}  // namespace tovel

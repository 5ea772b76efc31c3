#pragma once

// The sandbox every module's Lua state lives in, and the one way the engine
// enters a module.
//
// A sandboxed state has a capped allocator, only the base (without dofile,
// loadfile, require and collectgarbage), table, string and math libraries,
// text-only `load`, no `string.dump`, a `setmetatable` that refuses
// finalizers, protected calls that cannot swallow the budget error, bounded
// table and string functions, and print and warn routed to diagnostics.

#include "engine/scripting/lua_script_impl.hpp"
#include "engine/scripting/script_limits.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" {
#include <lua.h>
}

namespace tovel {

inline constexpr const char* kBudgetExceededMessage = "script exceeded instruction budget";

// The context the state's extra space points at, or null.
[[nodiscard]] LuaScriptContext* script_context(lua_State* state);
void set_script_context(lua_State* state, LuaScriptContext* context);

// A new sandboxed state whose extra space points at `context`, with the
// handle metatables, the `tovel` table and the prelude; null when the state
// cannot be made. `memory_limit` is the most the state may hold.
[[nodiscard]] lua_State* new_sandboxed_state(LuaScriptContext* context,
                                             std::size_t memory_limit = script_limits::kStateMemoryBytes);

// Bytes the state holds now.
[[nodiscard]] std::size_t state_memory_in_use(lua_State* state);

// Starts a fresh budget for one call into the module, and ends it. The count
// hook runs every 10,000 instructions for the whole call; a spent budget
// keeps raising at every instruction.
void arm_budget(lua_State* state, LuaScriptContext& context);
void disarm_budget(lua_State* state);

// Charges work done inside a C function to the budget of the current call;
// raises the budget error when the budget is spent. Outside a budgeted call it
// does nothing.
void charge_budget(lua_State* state, std::size_t instructions);

// Raises the budget error when the call is over its CPU ceiling.
void check_cpu_ceiling(lua_State* state);

// Charges compiling `text_bytes` of source that took `cpu_ns` to the current
// call without raising: a spent budget raises at the call's next
// instruction. For host code outside a protected call (module loading).
void charge_compile(lua_State* state, std::size_t text_bytes, std::int64_t cpu_ns);

// CPU time of the calling thread.
[[nodiscard]] std::int64_t thread_cpu_time_ns();

// Raises the budget error and keeps it raised at every following instruction.
[[noreturn]] void raise_budget_error(lua_State* state);

enum class LuaCallResult { ok, missing, failed };

// Calls the module function `name` with a World handle (and dt for
// "update") under a fresh budget. A missing function is `ok` when not
// required. On `failed` the error value is on top of the stack.
[[nodiscard]] LuaCallResult call_module_function(lua_State* state, LuaScriptContext& context, int module_ref,
                                                 const char* name, float dt, bool required);

// Runs `body` with its `argument` as a protected call under the current
// budget settings: used for host work that pushes values or runs script code
// (metamethods), so that no error escapes into the host. On failure the error
// value is on top of the stack.
[[nodiscard]] bool protected_host_call(lua_State* state, lua_CFunction body, void* argument);

// The text of the error value on top of the stack; never runs script code.
// A spent budget always reads as the budget message; a value that is neither
// a string nor a number gets a fixed text.
[[nodiscard]] std::string error_text(lua_State* state, const LuaScriptContext* context);

}  // namespace tovel

#include "engine/scripting/lua_sandbox.hpp"

#include "engine/scripting/lua_bounded_library.hpp"
#include "engine/scripting/lua_handles.hpp"
#include "engine/scripting/lua_prelude.hpp"
#include "engine/scripting/script_limits.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <time.h>

extern "C" {
#include <lauxlib.h>
#include <lualib.h>
}

namespace tovel {
namespace {

using namespace script_limits;

// Registry key of the preallocated budget message, so that raising it never
// needs memory (the budget may end in the middle of an allocation failure).
const char kBudgetMessageKey = 0;

// Owned by the state: made before it and freed after lua_close.
struct StateAllocator {
    std::size_t used = 0;
    std::size_t limit = 0;
    lua_State* state = nullptr;
    LuaScriptContext* context = nullptr;
    // Allocation is charged to the budget only inside a budgeted call.
    bool charging = false;
    std::size_t uncharged_bytes = 0;
    // Monotonic time when the current budgeted call was armed. Wall time
    // bounds the thread's CPU time from above, so the CPU clock (a system
    // call) is read only once a call has run longer than the ceiling.
    std::int64_t call_wall_start_ns = 0;
    // Thread CPU time at the first ceiling check of the call; reading it at
    // every arm would cost more than many short calls themselves.
    std::int64_t call_cpu_start_ns = 0;
    bool cpu_clock_started = false;
    // When (coarse monotonic clock) charge_budget last checked the ceiling.
    std::int64_t last_check_wall_ns = 0;
    // Instructions between two calls of the count hook in this call.
    int hook_interval = script_limits::kHookInterval;
    // Set for good once the state made a long string (see kLongStringBytes).
    bool long_strings = false;
    // Text compiled by `load` during the current call.
    std::size_t load_bytes = 0;
    // The VM stack block, told apart from other blocks by how Lua moves it:
    // it is the first plain block the state allocates, and Lua moves it by
    // allocating the new block and then, as its very next use of the
    // allocator, freeing the old one (some builds resize it in place
    // instead). `fresh` is the plain block allocated by the last call, if
    // that call was one.
    void* stack = nullptr;
    std::size_t stack_bytes = 0;
    bool stack_seen = false;
    void* fresh = nullptr;
    std::size_t fresh_bytes = 0;
};

// Lua's stack block: its slots plus a few spare ones, 16 bytes each.
constexpr std::size_t kStackSlotBytes = 16;
constexpr std::size_t kSpareStackSlots = 5;

std::size_t stack_slots(std::size_t bytes) {
    return bytes / kStackSlotBytes > kSpareStackSlots ? bytes / kStackSlotBytes - kSpareStackSlots : 0;
}

// Whether a new plain block of `bytes` is the stack doubling past its cap:
// the stack grows by doubling, save when one C function asks for more room
// at once, which the result caps keep below the stack cap.
bool stack_growth_over_cap(const StateAllocator& allocator, std::size_t bytes) {
    if (!allocator.stack_seen || bytes % kStackSlotBytes != 0) {
        return false;
    }
    const std::size_t slots = stack_slots(bytes);
    return slots > kMaxStackSlots && slots == 2 * stack_slots(allocator.stack_bytes);
}

// A single charged call may do milliseconds of work (next over a huge emptied
// table rescans it), and a script chooses which of its calls are expensive:
// after a run of cheap calls it can make the next ones expensive, so no count
// of calls between two checks (fixed, or sized by what the last calls cost)
// bounds the time between them. charge_budget checks the ceiling once this
// much time passed since its last check instead, so a call overruns it by at
// most this plus the one charged call that crossed it.
constexpr std::int64_t kCheckSpacingNanoseconds = script_limits::kCallCpuCeilingNanoseconds / 64;

std::int64_t clock_ns(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

std::int64_t thread_cpu_ns() { return clock_ns(CLOCK_THREAD_CPUTIME_ID); }
// The coarse clock: it needs no system call, and its tick of a few
// milliseconds only moves the moment the CPU clock is first read.
std::int64_t wall_ns() { return clock_ns(CLOCK_MONOTONIC_COARSE); }

void instruction_hook(lua_State* state, lua_Debug*);

// Whether charge_budget should check the ceiling now. The coarse monotonic
// clock is read on every charge: it needs no system call (a few nanoseconds,
// less than the thread CPU clock's microsecond by far), and its tick of a
// few milliseconds only widens the spacing by as much. The first charge of a
// call checks, which starts the call's CPU clock.
bool ceiling_check_due(StateAllocator& allocator) {
    const std::int64_t now = clock_ns(CLOCK_MONOTONIC_COARSE);
    if (allocator.cpu_clock_started && now - allocator.last_check_wall_ns < kCheckSpacingNanoseconds) {
        return false;
    }
    allocator.last_check_wall_ns = now;
    return true;
}

void mark_budget_spent(lua_State* state, LuaScriptContext& context) {
    context.budget_exhausted = true;
    // From now on every instruction raises, so no handler, message handler or
    // __close function can keep running.
    lua_sethook(state, instruction_hook, LUA_MASKCOUNT, 1);
}

bool over_cpu_ceiling(StateAllocator& allocator);

// Adds to the call's count from inside the allocator, which must not raise:
// a spent budget raises at the next instruction instead.
void charge_from_allocator(StateAllocator& allocator, std::size_t instructions, bool check_ceiling) {
    LuaScriptContext& context = *allocator.context;
    const std::uint64_t total = std::uint64_t{context.instructions_used} + instructions;
    context.instructions_used =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(total, std::numeric_limits<std::uint32_t>::max()));
    if (!context.budget_exhausted &&
        (context.instructions_used > kBudgetInstructions ||
         (check_ceiling && over_cpu_ceiling(allocator)))) {
        mark_budget_spent(allocator.state, context);
    }
}

// Before failing an allocation, Lua collects the whole heap; a script that
// retries refused allocations in a protected loop would otherwise spend
// unbounded time collecting.
void* refuse(StateAllocator& allocator) {
    if (allocator.charging && allocator.context) {
        charge_from_allocator(allocator, allocator.used / kRefusedAllocationBytesPerInstruction + 1, true);
    }
    return nullptr;
}

void use_long_string_hook(StateAllocator& allocator) {
    allocator.long_strings = true;
    const LuaScriptContext* context = allocator.context;
    if (allocator.charging && context && !context->budget_exhausted &&
        allocator.hook_interval != kLongStringHookInterval) {
        allocator.hook_interval = kLongStringHookInterval;
        lua_sethook(allocator.state, instruction_hook, LUA_MASKCOUNT, kLongStringHookInterval);
    }
}

bool budget_spent(const StateAllocator& allocator) {
    return allocator.charging && allocator.context && allocator.context->budget_exhausted;
}

void* capped_alloc(void* user, void* block, std::size_t old_size, std::size_t new_size) {
    auto& allocator = *static_cast<StateAllocator*>(user);
    const std::size_t previous = block ? old_size : 0;
    void* const fresh = allocator.fresh;
    allocator.fresh = nullptr;
    if (new_size == 0) {
        if (block && block == allocator.stack) {
            allocator.stack = fresh;
            allocator.stack_bytes = fresh ? allocator.fresh_bytes : 0;
        }
        std::free(block);
        allocator.used -= previous;
        return nullptr;
    }
    // For a new object Lua passes its type in old_size; a plain block (a
    // vector, a buffer, the stack) has 0 there.
    const bool new_plain_block = !block && old_size == 0;
    // Strings are capped here, where every way of building one
    // (concatenation, string.rep, table.concat, gsub, format) ends.
    const bool new_string = !block && old_size == LUA_TSTRING;
    if (new_string && new_size > kMaxStringBytes + 64) {
        return refuse(allocator);
    }
    if (new_size > previous && new_size - previous > allocator.limit - allocator.used) {
        return refuse(allocator);
    }
    // Once the budget is spent no C function may keep growing anything: the
    // budget error comes at the next instruction, which a loop inside one C
    // function would otherwise never reach.
    if (new_size > previous && budget_spent(allocator)) {
        return refuse(allocator);
    }
    const bool stack_block = block && block == allocator.stack;
    if ((new_plain_block && stack_growth_over_cap(allocator, new_size)) ||
        (stack_block && new_size > previous && stack_slots(new_size) > kMaxStackSlots)) {
        return refuse(allocator);
    }
    void* resized = std::realloc(block, new_size);
    if (!resized) {
        return refuse(allocator);
    }
    allocator.used = allocator.used - previous + new_size;
    if (stack_block) {
        allocator.stack = resized;
        allocator.stack_bytes = new_size;
    } else if (new_plain_block && !allocator.stack_seen) {
        allocator.stack_seen = true;
        allocator.stack = resized;
        allocator.stack_bytes = new_size;
    } else if (new_plain_block) {
        allocator.fresh = resized;
        allocator.fresh_bytes = new_size;
    }
    if (new_string && new_size >= kLongStringBytes && !allocator.long_strings) {
        use_long_string_hook(allocator);
    }
    if (allocator.charging && new_size > previous && allocator.context) {
        allocator.uncharged_bytes += new_size - previous;
        if (allocator.uncharged_bytes >= kAllocationBytesPerInstruction) {
            const std::size_t instructions = allocator.uncharged_bytes / kAllocationBytesPerInstruction;
            allocator.uncharged_bytes %= kAllocationBytesPerInstruction;
            charge_from_allocator(allocator, instructions, ceiling_check_due(allocator));
        }
    }
    return resized;
}

StateAllocator* allocator_of(lua_State* state) {
    void* user = nullptr;
    lua_getallocf(state, &user);
    return static_cast<StateAllocator*>(user);
}

void push_budget_message(lua_State* state) {
    lua_rawgetp(state, LUA_REGISTRYINDEX, &kBudgetMessageKey);
}

// The safety net behind the instruction count: see kCallCpuCeilingNanoseconds.
bool over_cpu_ceiling(StateAllocator& allocator) {
    if (!allocator.charging) {
        return false;
    }
    if (!allocator.cpu_clock_started) {
        allocator.cpu_clock_started = true;
        allocator.call_cpu_start_ns = thread_cpu_ns();
        return false;
    }
    if (wall_ns() - allocator.call_wall_start_ns <= kCallCpuCeilingNanoseconds) {
        return false;
    }
    return thread_cpu_ns() - allocator.call_cpu_start_ns > kCallCpuCeilingNanoseconds;
}

void instruction_hook(lua_State* state, lua_Debug*) {
    LuaScriptContext* context = script_context(state);
    if (!context) {
        return;
    }
    if (context->budget_exhausted) {
        push_budget_message(state);
        lua_error(state);
    }
    StateAllocator& allocator = *allocator_of(state);
    const auto interval = static_cast<std::uint32_t>(allocator.hook_interval);
    const std::uint32_t before = context->instructions_used;
    context->instructions_used = before > std::numeric_limits<std::uint32_t>::max() - interval
                                     ? std::numeric_limits<std::uint32_t>::max()
                                     : before + interval;
    if (before > kBudgetRaiseAfter || over_cpu_ceiling(allocator)) {
        raise_budget_error(state);
    }
}

// pcall and xpcall of the sandbox: as the standard ones, except that a spent
// budget passes through them.
int finish_protected_call(lua_State* state, int status, int extra) {
    const LuaScriptContext* context = script_context(state);
    if (context && context->budget_exhausted) {
        push_budget_message(state);
        return lua_error(state);
    }
    if (status != LUA_OK) {
        lua_pushboolean(state, 0);
        lua_pushvalue(state, -2);
        return 2;
    }
    return lua_gettop(state) - extra;
}

int sandbox_pcall(lua_State* state) {
    luaL_checkany(state, 1);
    lua_pushboolean(state, 1);
    lua_insert(state, 1);
    const int status = lua_pcall(state, lua_gettop(state) - 2, LUA_MULTRET, 0);
    return finish_protected_call(state, status, 0);
}

// The budget error is raised from the count hook, and Lua calls the message
// handler before unwinding, while hooks are still off: a looping handler
// would then run unbounded. The handler is skipped for a spent budget.
int guarded_message_handler(lua_State* state) {
    const LuaScriptContext* context = script_context(state);
    if (context && context->budget_exhausted) {
        return 1;
    }
    lua_pushvalue(state, lua_upvalueindex(1));
    lua_insert(state, 1);
    lua_call(state, lua_gettop(state) - 1, 1);
    return 1;
}

int sandbox_xpcall(lua_State* state) {
    const int count = lua_gettop(state);
    luaL_checktype(state, 2, LUA_TFUNCTION);
    lua_pushvalue(state, 2);
    lua_pushcclosure(state, guarded_message_handler, 1);
    lua_replace(state, 2);
    lua_pushboolean(state, 1);
    lua_pushvalue(state, 1);
    lua_rotate(state, 3, 2);
    const int status = lua_pcall(state, count - 2, LUA_MULTRET, 2);
    return finish_protected_call(state, status, 2);
}

// Counts text that `load` compiles against the per-call bound, and pays for
// its length: lexing blank text or a long comment allocates nothing, so the
// allocator would not charge it.
void charge_chunk_text(lua_State* state, int index) {
    std::size_t length = 0;
    lua_tolstring(state, index, &length);
    StateAllocator& allocator = *allocator_of(state);
    if (allocator.charging) {
        allocator.load_bytes += length;
        if (allocator.load_bytes > kMaxLoadBytesPerCall) {
            luaL_error(state, "load may compile at most %d bytes of text per call",
                       static_cast<int>(kMaxLoadBytesPerCall));
        }
    }
    charge_budget(state, length / kAllocationBytesPerInstruction);
}

// Calls the script's reader kept as upvalue 1 and charges the piece it gives.
int charged_reader(lua_State* state) {
    lua_settop(state, 0);
    lua_pushvalue(state, lua_upvalueindex(1));
    lua_call(state, 0, 1);
    if (lua_type(state, 1) == LUA_TSTRING) {
        charge_chunk_text(state, 1);
    }
    return 1;
}

std::size_t compile_instructions(std::int64_t cpu_ns) {
    return cpu_ns > 0 ? static_cast<std::size_t>(cpu_ns / kCompileNanosecondsPerInstruction) : 0;
}

// Text chunks only: precompiled chunks bypass the bytecode checks the
// compiler guarantees and can corrupt the VM. The compiler runs without the
// count hook and its cost is not linear in the text, so its measured time is
// charged and the ceiling checked after every compile.
int sandbox_load(lua_State* state) {
    if (lua_type(state, 1) == LUA_TSTRING) {
        charge_chunk_text(state, 1);
    } else if (lua_type(state, 1) == LUA_TFUNCTION) {
        lua_pushvalue(state, 1);
        lua_pushcclosure(state, charged_reader, 1);
        lua_replace(state, 1);
    }
    const int count = lua_gettop(state);
    lua_settop(state, std::max(count, 4));
    lua_pushliteral(state, "t");
    lua_replace(state, 3);
    if (count < 4) {
        lua_settop(state, 3);  // an absent environment stays absent
    }
    const std::int64_t start = thread_cpu_ns();
    const int results = call_original(state);
    charge_budget(state, compile_instructions(thread_cpu_ns() - start));
    check_cpu_ceiling(state);
    return results;
}

// A finalizer would run in lua_close, where no budget hook is armed.
int sandbox_setmetatable(lua_State* state) {
    if (lua_type(state, 2) == LUA_TTABLE) {
        lua_pushliteral(state, "__gc");
        const int type = lua_rawget(state, 2);
        lua_pop(state, 1);
        if (type != LUA_TNIL) {
            return luaL_error(state, "metatables with __gc are not allowed");
        }
    }
    return call_original(state);
}

void report_output(lua_State* state, std::string text) {
    LuaScriptContext* context = script_context(state);
    if (!context || !context->diagnostics) {
        return;
    }
    ++context->output_lines;
    if (context->output_lines > kMaxOutputLinesPerCall) {
        if (context->output_lines == kMaxOutputLinesPerCall + 1) {
            append_diagnostic(*context->diagnostics,
                              {kLuaDiagnosticWarning, context->module_name,
                               "further print and warn output of this call was dropped"});
        }
        return;
    }
    if (text.size() > kMaxOutputLineBytes) {
        text.resize(kMaxOutputLineBytes);
    }
    append_diagnostic(*context->diagnostics, {kLuaDiagnosticWarning, context->module_name, std::move(text)});
}

bool output_allowed(lua_State* state) {
    const LuaScriptContext* context = script_context(state);
    return context && context->diagnostics && context->output_lines <= kMaxOutputLinesPerCall;
}

int sandbox_print(lua_State* state) {
    if (!output_allowed(state)) {
        report_output(state, {});
        return 0;
    }
    // Built in a Lua buffer: __tostring may raise, and a Lua error would
    // skip the destructor of a C++ string.
    const int count = lua_gettop(state);
    luaL_Buffer line;
    luaL_buffinit(state, &line);
    for (int i = 1; i <= count && luaL_bufflen(&line) <= kMaxOutputLineBytes; ++i) {
        if (i > 1) {
            luaL_addchar(&line, '\t');
        }
        std::size_t length = 0;
        const char* piece = luaL_tolstring(state, i, &length);
        const std::size_t room = kMaxOutputLineBytes + 1 - std::min(luaL_bufflen(&line), kMaxOutputLineBytes + 1);
        if (length > room) {
            lua_pushlstring(state, piece, room);
            lua_remove(state, -2);
        }
        luaL_addvalue(&line);
    }
    luaL_pushresult(&line);
    std::size_t length = 0;
    const char* text = lua_tolstring(state, -1, &length);
    report_output(state, std::string(text, std::min(length, kMaxOutputLineBytes)));
    return 0;
}

int sandbox_warn(lua_State* state) {
    const int count = lua_gettop(state);
    luaL_checkstring(state, 1);
    for (int i = 2; i <= count; ++i) {
        luaL_checkstring(state, i);
    }
    std::size_t first_length = 0;
    const char* first = lua_tolstring(state, 1, &first_length);
    if (count == 1 && first_length > 0 && first[0] == '@') {
        return 0;  // control message
    }
    if (!output_allowed(state)) {
        report_output(state, {});
        return 0;
    }
    std::string text;
    for (int i = 1; i <= count && text.size() <= kMaxOutputLineBytes; ++i) {
        std::size_t length = 0;
        const char* piece = lua_tolstring(state, i, &length);
        text.append(piece, std::min(length, kMaxOutputLineBytes + 1));
    }
    report_output(state, std::move(text));
    return 0;
}

// One call of next may walk every empty slot of a table that was filled and
// emptied again, so it checks the CPU ceiling like any charged C function;
// pairs returns this wrapper as its iterator.
int bounded_next(lua_State* state) {
    charge_budget(state, 0);
    return call_original(state);
}

int bounded_pairs(lua_State* state) {
    luaL_checkany(state, 1);
    if (luaL_getmetafield(state, 1, "__pairs") != LUA_TNIL) {
        lua_pushvalue(state, 1);
        lua_call(state, 1, 3);
        return 3;
    }
    lua_pushvalue(state, lua_upvalueindex(1));
    lua_pushvalue(state, 1);
    lua_pushnil(state);
    return 3;
}

int build_sandbox(lua_State* state) {
    luaL_requiref(state, "_G", luaopen_base, 1);
    luaL_requiref(state, LUA_TABLIBNAME, luaopen_table, 1);
    luaL_requiref(state, LUA_STRLIBNAME, luaopen_string, 1);
    luaL_requiref(state, LUA_MATHLIBNAME, luaopen_math, 1);
    lua_settop(state, 0);

    lua_pushstring(state, kBudgetExceededMessage);
    lua_rawsetp(state, LUA_REGISTRYINDEX, &kBudgetMessageKey);

    lua_pushglobaltable(state);
    const int globals = lua_gettop(state);
    for (const char* removed : {"dofile", "loadfile", "require", "collectgarbage"}) {
        lua_pushnil(state);
        lua_setfield(state, globals, removed);
    }
    lua_pushcfunction(state, sandbox_pcall);
    lua_setfield(state, globals, "pcall");
    lua_pushcfunction(state, sandbox_xpcall);
    lua_setfield(state, globals, "xpcall");
    lua_pushcfunction(state, sandbox_print);
    lua_setfield(state, globals, "print");
    lua_pushcfunction(state, sandbox_warn);
    lua_setfield(state, globals, "warn");
    wrap_library_field(state, globals, "load", sandbox_load);
    wrap_library_field(state, globals, "setmetatable", sandbox_setmetatable);
    wrap_library_field(state, globals, "next", bounded_next);
    lua_getfield(state, globals, "next");
    lua_pushcclosure(state, bounded_pairs, 1);
    lua_setfield(state, globals, "pairs");

    lua_getfield(state, globals, LUA_STRLIBNAME);
    const int strings = lua_gettop(state);
    lua_pushnil(state);
    lua_setfield(state, strings, "dump");
    install_bounded_string_functions(state, strings);

    lua_getfield(state, globals, LUA_TABLIBNAME);
    install_bounded_table_functions(state, lua_gettop(state));
    lua_settop(state, 0);

    register_handle_metatables(state);
    open_tovel_table(state);
    return 0;
}

struct HostCall {
    lua_CFunction body;
    void* argument;
};

int run_host_call(lua_State* state) {
    auto* call = static_cast<HostCall*>(lua_touserdata(state, 1));
    lua_settop(state, 0);
    lua_pushlightuserdata(state, call->argument);
    return call->body(state);
}

struct ModuleCall {
    int module_ref;
    const char* name;
    float dt;
    bool required;
    bool missing = false;
};

int run_module_function(lua_State* state) {
    auto& call = *static_cast<ModuleCall*>(lua_touserdata(state, 1));
    lua_settop(state, 0);
    lua_rawgeti(state, LUA_REGISTRYINDEX, call.module_ref);
    if (lua_type(state, 1) != LUA_TTABLE) {
        call.missing = true;
        return 0;
    }
    lua_getfield(state, 1, call.name);
    if (lua_type(state, 2) != LUA_TFUNCTION) {
        call.missing = true;
        return 0;
    }
    push_world(state);
    int arguments = 1;
    if (std::strcmp(call.name, "update") == 0) {
        lua_pushnumber(state, call.dt);
        ++arguments;
    }
    lua_call(state, arguments, 0);
    return 0;
}

}  // namespace

void wrap_library_field(lua_State* state, int library, const char* name, lua_CFunction wrapper) {
    lua_getfield(state, library, name);
    lua_pushcclosure(state, wrapper, 1);
    lua_setfield(state, library, name);
}

std::size_t charge_of(double instructions) {
    return instructions >= 4.0e9 ? std::numeric_limits<std::uint32_t>::max() : static_cast<std::size_t>(instructions);
}

int call_original(lua_State* state) {
    const int count = lua_gettop(state);
    lua_pushvalue(state, lua_upvalueindex(1));
    lua_insert(state, 1);
    lua_call(state, count, LUA_MULTRET);
    return lua_gettop(state);
}

LuaScriptContext* script_context(lua_State* state) {
    return *static_cast<LuaScriptContext**>(lua_getextraspace(state));
}

void set_script_context(lua_State* state, LuaScriptContext* context) {
    *static_cast<LuaScriptContext**>(lua_getextraspace(state)) = context;
    if (StateAllocator* allocator = allocator_of(state)) {
        allocator->context = context;
    }
}

void LuaStateDeleter::operator()(lua_State* state) const noexcept {
    if (!state) {
        return;
    }
    StateAllocator* allocator = allocator_of(state);
    // Only engine finalizers (C iterators) can run here: scripts cannot
    // install any.
    lua_sethook(state, nullptr, 0, 0);
    allocator->charging = false;
    lua_close(state);
    delete allocator;
}

lua_State* new_sandboxed_state(LuaScriptContext* context, std::size_t memory_limit) {
    auto* allocator = new StateAllocator;
    allocator->limit = memory_limit;
    lua_State* state = lua_newstate(capped_alloc, allocator);
    if (!state) {
        delete allocator;
        return nullptr;
    }
    allocator->state = state;
    *static_cast<LuaScriptContext**>(lua_getextraspace(state)) = nullptr;
    lua_pushcfunction(state, build_sandbox);
    if (lua_pcall(state, 0, 0, 0) != LUA_OK) {
        LuaStateDeleter{}(state);
        return nullptr;
    }
    set_script_context(state, context);
    // The prelude is the engine's own code; a failure (only possible when
    // memory runs out) leaves the builders missing, which the module's chunk
    // then reports itself.
    if (luaL_loadbufferx(state, kLuaPrelude, std::strlen(kLuaPrelude), "=prelude", "t") != LUA_OK ||
        lua_pcall(state, 0, 0, 0) != LUA_OK) {
        lua_pop(state, 1);
    }
    return state;
}

std::size_t state_memory_in_use(lua_State* state) { return allocator_of(state)->used; }

void arm_budget(lua_State* state, LuaScriptContext& context) {
    context.instructions_used = 0;
    context.budget_exhausted = false;
    context.output_lines = 0;
    StateAllocator* allocator = allocator_of(state);
    allocator->charging = true;
    allocator->uncharged_bytes = 0;
    allocator->load_bytes = 0;
    allocator->call_wall_start_ns = wall_ns();
    allocator->cpu_clock_started = false;
    allocator->last_check_wall_ns = 0;
    allocator->hook_interval = allocator->long_strings ? kLongStringHookInterval : kHookInterval;
    // Armed from the call's first instruction: the budget is a count of VM
    // instructions, so a call passes or fails the same way on every machine
    // and on every replay. The CPU ceiling only ends calls whose single
    // instructions do unbounded work, which no ordinary script does.
    lua_sethook(state, instruction_hook, LUA_MASKCOUNT, allocator->hook_interval);
}

void disarm_budget(lua_State* state) {
    lua_sethook(state, nullptr, 0, 0);
    allocator_of(state)->charging = false;
}

void charge_budget(lua_State* state, std::size_t instructions) {
    LuaScriptContext* context = script_context(state);
    StateAllocator* allocator = allocator_of(state);
    if (!context || !allocator->charging) {
        return;
    }
    const std::uint64_t total = std::uint64_t{context->instructions_used} + instructions;
    context->instructions_used =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(total, std::numeric_limits<std::uint32_t>::max()));
    const bool read_clock = ceiling_check_due(*allocator);
    if (context->budget_exhausted || context->instructions_used > kBudgetInstructions ||
        (read_clock && over_cpu_ceiling(*allocator))) {
        raise_budget_error(state);
    }
}

void check_cpu_ceiling(lua_State* state) {
    const LuaScriptContext* context = script_context(state);
    if (context && (context->budget_exhausted || over_cpu_ceiling(*allocator_of(state)))) {
        raise_budget_error(state);
    }
}

void charge_compile(lua_State* state, std::size_t text_bytes, std::int64_t cpu_ns) {
    StateAllocator& allocator = *allocator_of(state);
    if (!allocator.charging || !allocator.context) {
        return;
    }
    charge_from_allocator(allocator, text_bytes / kAllocationBytesPerInstruction + compile_instructions(cpu_ns),
                          true);
}

std::int64_t thread_cpu_time_ns() { return thread_cpu_ns(); }

void raise_budget_error(lua_State* state) {
    if (LuaScriptContext* context = script_context(state)) {
        mark_budget_spent(state, *context);
    }
    push_budget_message(state);
    lua_error(state);
    std::abort();  // lua_error does not return
}

bool protected_host_call(lua_State* state, lua_CFunction body, void* argument) {
    HostCall call{body, argument};
    lua_pushcfunction(state, run_host_call);
    lua_pushlightuserdata(state, &call);
    return lua_pcall(state, 1, 0, 0) == LUA_OK;
}

LuaCallResult call_module_function(lua_State* state, LuaScriptContext& context, int module_ref, const char* name,
                                   float dt, bool required) {
    ModuleCall call{module_ref, name, dt, required};
    arm_budget(state, context);
    lua_pushcfunction(state, run_module_function);
    lua_pushlightuserdata(state, &call);
    const int status = lua_pcall(state, 1, 0, 0);
    disarm_budget(state);
    if (status != LUA_OK) {
        return LuaCallResult::failed;
    }
    if (call.missing) {
        return required ? LuaCallResult::missing : LuaCallResult::ok;
    }
    return LuaCallResult::ok;
}

std::string error_text(lua_State* state, const LuaScriptContext* context) {
    if (context && context->budget_exhausted) {
        return kBudgetExceededMessage;
    }
    switch (lua_type(state, -1)) {
        case LUA_TSTRING: {
            std::size_t length = 0;
            const char* text = lua_tolstring(state, -1, &length);
            return std::string(text, length);
        }
        case LUA_TNUMBER: {
            // Formatted here: converting in place would allocate in the state.
            if (lua_isinteger(state, -1)) {
                return std::to_string(lua_tointeger(state, -1));
            }
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "%.14g", lua_tonumber(state, -1));
            return buffer;
        }
        default:
            return "script raised an error value that is not a string";
    }
}

}  // namespace tovel

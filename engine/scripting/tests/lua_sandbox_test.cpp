// Each test here is an attack a hostile project script could make; on a
// plain Lua state it would escape, hang the host or exhaust its memory.

#include "engine/scripting/lua_handles.hpp"
#include "engine/scripting/lua_sandbox.hpp"
#include "engine/scripting/script_limits.hpp"
#include "engine/scripting/tests/script_test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>

extern "C" {
#include <lauxlib.h>
}

namespace tovel {
namespace {

using test::ScriptWorld;
using test::system_module;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Runs `body` as one update and returns the diagnostics it produced. Every
// attack ends within the CPU ceiling of the tick and a tenth (counted in the
// thread's CPU time, which the ceiling itself measures).
std::vector<std::string> run_update(const std::string& body, const std::string& options = "{}") {
    ScriptWorld world;
    world.add_module("m", system_module(body, options));
    world.load();
    const std::int64_t spent = test::tick_cpu_ns(world);
    EXPECT_LT(spent, script_limits::kCallCpuCeilingNanoseconds * 11 / 10)
        << "the update ran " << spent / 1'000'000 << " ms of CPU time";
    return world.messages();
}

constexpr const char* kBudget = "script exceeded instruction budget";

struct AttackCase {
    const char* label;
    const char* body;
    const char* message;  // the one diagnostic expected, as a substring
};

class SandboxAttack : public ::testing::TestWithParam<AttackCase> {};

TEST_P(SandboxAttack, FailsWithItsError) {
    const std::vector<std::string> messages = run_update(GetParam().body);
    ASSERT_EQ(messages.size(), 1u) << ::testing::PrintToString(messages);
    EXPECT_THAT(messages[0], HasSubstr(GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(
    Attacks, SandboxAttack,
    ::testing::Values(
        AttackCase{"pcall_swallows_budget", "while true do pcall(function() while true do end end) end", kBudget},
        AttackCase{"xpcall_swallows_budget",
                   "while true do xpcall(function() while true do end end, function(e) return e end) end", kBudget},
        AttackCase{"looping_message_handler",
                   "while true do xpcall(function() error('x') end, function() while true do end end) end", kBudget},
        AttackCase{"load_reader_swallows_budget",
                   "while true do load(function() while true do end end) end", kBudget},
        // Compiling text is work inside a C function: blank text allocates
        // nothing, so only its length can pay for it.
        AttackCase{"repeated_long_loads", "local src = string.rep(' ', 250000) for i = 1, 60 do load(src) end",
                   "load may compile at most"},
        AttackCase{"repeated_long_reader_loads",
                   "local src = string.rep(' ', 250000)\n"
                   "for i = 1, 60 do local given = false\n"
                   "  assert(load(function() if given then return nil end given = true return src end)) end",
                   "load may compile at most"},
        AttackCase{"close_handler_loops",
                   "local guard <close> = setmetatable({}, { __close = function() while true do end end })\n"
                   "while true do end",
                   kBudget},
        AttackCase{"finalizer", "setmetatable({}, { __gc = function() while true do end end })",
                   "metatables with __gc are not allowed"},
        AttackCase{"rep_too_large", "string.rep('x', 1e9)", "string.rep result is too large"},
        AttackCase{"rep_of_empty_string", "string.rep('', 1e15)", "string.rep result is too large"},
        AttackCase{"concat_operator_too_large",
                   "local s = string.rep('x', 200000) local t = s .. s", "not enough memory"},
        AttackCase{"table_concat_too_large",
                   "local t = {} for i = 1, 3 do t[i] = string.rep('x', 100000) end table.concat(t)",
                   "not enough memory"},
        AttackCase{"table_concat_long_range",
                   "table.concat(setmetatable({}, { __index = rawlen }), '', 1, 1e12)", kBudget},
        AttackCase{"table_move_long_range", "table.move({}, 1, 1e12, 2)", kBudget},
        AttackCase{"table_insert_claimed_length",
                   "table.insert(setmetatable({}, { __len = function() return 1e12 end }), 1, 'x')", kBudget},
        AttackCase{"table_sort_claimed_length",
                   "table.sort(setmetatable({}, { __len = function() return 2^31 - 2 end, __index = rawlen }))",
                   kBudget},
        AttackCase{"backtracking_pattern",
                   "string.find(string.rep('a', 30), string.rep('a?', 30) .. string.rep('a', 30))", kBudget},
        // A back reference compares a whole capture at every try: one more
        // factor of the subject length than its quantifier alone.
        AttackCase{"backreference_pattern",
                   "string.find(string.rep('a', 5000) .. 'b', '(a*)%1%1%1%1%1%1%1c')", kBudget},
        AttackCase{"backreference_gsub", "string.gsub(string.rep('a', 5000), '(a-)%1%1%1%1%1%1%1c', '')", kBudget},
        AttackCase{"pattern_subject_too_long", "string.match(string.rep('x', 70000), 'y')",
                   "string pattern subject is too long"},
        AttackCase{"repeated_long_matches",
                   "local s = string.rep('a', 60000) while true do s:find('a*b') end", kBudget},
        AttackCase{"repeated_long_string_building",
                   "local s = string.rep('a', 200000) while true do local u = s:upper() end", kBudget},
        // Each comparison runs over the whole strings and charges nothing, so
        // only the count hook can end this loop.
        AttackCase{"slow_instructions",
                   "local a = string.rep('x', 250000) local b = string.rep('x', 249999) .. 'x'\n"
                   "while true do local same = a == b end",
                   kBudget},
        AttackCase{"non_finite_state_value", "world:state_set('x', 0/0)", "number must be finite"},
        AttackCase{"non_finite_state_amount", "world:state_add('x', math.huge)", "number must be finite"},
        AttackCase{"method_on_wrong_handle", "local state_get = world.state_get state_get({}, 'x')",
                   "tovel.World expected"}),
    [](const ::testing::TestParamInfo<AttackCase>& info) { return std::string(info.param.label); });

// The budget counts VM instructions, not time: an empty numeric for loop is
// one instruction per turn, and these calls all end long before a
// millisecond of CPU time has passed. The same call must get the same answer
// on every tick (and on every machine and replay).
struct BudgetCase {
    const char* label;
    const char* body;
    bool passes;
};

class SandboxBudget : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(SandboxBudget, DependsOnlyOnTheInstructionCount) {
    ScriptWorld world;
    world.add_module("m", system_module(GetParam().body));
    world.load();
    ASSERT_TRUE(world.messages().empty()) << ::testing::PrintToString(world.messages());
    constexpr int kTicks = 20;
    for (int i = 0; i < kTicks; ++i) {
        world.tick();
    }
    const std::vector<std::string> messages = world.messages();
    if (GetParam().passes) {
        EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    } else {
        EXPECT_EQ(messages, std::vector<std::string>(kTicks, kBudget));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Calls, SandboxBudget,
    ::testing::Values(BudgetCase{"loop_of_100000", "for i = 1, 100000 do end", true},
                      BudgetCase{"loop_of_105000", "for i = 1, 105000 do end", true},
                      BudgetCase{"loop_of_115000", "for i = 1, 115000 do end", false},
                      BudgetCase{"loop_of_200000", "for i = 1, 200000 do end", false},
                      BudgetCase{"pcall_around_loop_of_200000",
                                 "pcall(function() for i = 1, 200000 do end end)", false}),
    [](const ::testing::TestParamInfo<BudgetCase>& info) { return std::string(info.param.label); });

// A few operations do work proportional to their data in one instruction,
// which the instruction count cannot see. Each attack runs its loop until the
// budget error, once on large data and once on small data; the small run ends
// on the instruction count, so on large data the call must end after far
// fewer turns, i.e. on the CPU ceiling and not after minutes.
struct SlowInstructionCase {
    const char* label;
    const char* large_setup;  // defines `prepare(phase)`, run on the first ticks
    const char* small_setup;
    int prepare_ticks;
    const char* turn;  // one turn of the attack loop
};

void PrintTo(const SlowInstructionCase& attack, std::ostream* out) { *out << attack.label; }

// Turns of `turn` the call completed before the budget error ended it.
long turns_before_budget_error(const SlowInstructionCase& attack, const char* setup) {
    const std::string n = std::to_string(attack.prepare_ticks);
    ScriptWorld world;
    world.add_module("m", std::string(setup) +
                              "\nlocal turns, phase = 0, 0\n"
                              "return tovel.system('m', {}, function(world, dt)\n"
                              "  phase = phase + 1\n"
                              "  if phase <= " + n + " then prepare(phase)\n"
                              "  elseif phase == " + n + " + 1 then\n"
                              "    while true do " + attack.turn + " turns = turns + 1 end\n"
                              "  else error('turns ' .. turns) end\n"
                              "end)\n");
    world.load();
    for (int i = 0; i < attack.prepare_ticks + 2; ++i) {
        const std::int64_t spent = test::tick_cpu_ns(world);
        EXPECT_LT(spent, script_limits::kCallCpuCeilingNanoseconds * 11 / 10)
            << "tick " << i << " ran " << spent / 1'000'000 << " ms of CPU time";
    }
    const std::vector<std::string> messages = world.messages();
    EXPECT_EQ(messages.size(), 2u) << ::testing::PrintToString(messages);
    if (messages.size() != 2) {
        return -1;
    }
    EXPECT_EQ(messages[0], kBudget);
    const std::size_t at = messages[1].find("turns ");
    EXPECT_NE(at, std::string::npos) << messages[1];
    return at == std::string::npos ? -1 : std::stol(messages[1].substr(at + 6));
}

class SandboxSlowInstruction : public ::testing::TestWithParam<SlowInstructionCase> {};

TEST_P(SandboxSlowInstruction, EndsWithTheBudgetErrorLongBeforeTheCount) {
    const long small = turns_before_budget_error(GetParam(), GetParam().small_setup);
    const long large = turns_before_budget_error(GetParam(), GetParam().large_setup);
    ASSERT_GT(small, 1000);
    ASSERT_GE(large, 0);
#if !defined(__SANITIZE_ADDRESS__)
    // Checked builds have a ceiling above what the string attacks take in
    // all, so there they only show that the call ends with the budget error.
    EXPECT_LT(large, small / 2) << "the call ran as long as the instruction count allows";
#endif
}

// A table of `size` slots filled over four ticks (table.move from a proxy
// whose __index is a C function costs no instructions per element) and
// emptied on the fifth: next then rescans every empty slot.
#define TOVEL_EMPTIED_TABLE(size)                                                 \
    "local big, size = {}, " size "\n"                                             \
    "local filler = setmetatable({}, { __index = rawlen })\n"                      \
    "function prepare(phase)\n"                                                    \
    "  if phase <= 4 then local first = (phase - 1) * size // 4 + 1\n"             \
    "    table.move(filler, first, first + size // 4 - 1, first, big)\n"           \
    "  else table.move({}, 1, size, 1, big) end\n"                                 \
    "end\n"

// "1" and "0" after `spaces` blanks: every conversion scans all of them.
#define TOVEL_NUMERIC_STRING(spaces)                                                  \
    "local s, z = string.rep(' ', " spaces ") .. '1', string.rep(' ', " spaces ") .. '0'\n" \
    "function prepare() end\n"

INSTANTIATE_TEST_SUITE_P(
    Attacks, SandboxSlowInstruction,
    ::testing::Values(
        SlowInstructionCase{"next_over_emptied_table", TOVEL_EMPTIED_TABLE("2^20"), TOVEL_EMPTIED_TABLE("16"), 5,
                            "next(big)"},
        SlowInstructionCase{"pairs_over_emptied_table", TOVEL_EMPTIED_TABLE("2^20"), TOVEL_EMPTIED_TABLE("16"), 5,
                            "for k in pairs(big) do end"},
        // Each turn converts the string several times in one instruction.
        SlowInstructionCase{"for_loop_bounds_from_long_strings", TOVEL_NUMERIC_STRING("250000"),
                            TOVEL_NUMERIC_STRING("0"), 0, "for i = s, z, s do end"},
        SlowInstructionCase{"arithmetic_on_long_strings", TOVEL_NUMERIC_STRING("250000"),
                            TOVEL_NUMERIC_STRING("0"), 0, "local x = s + s"},
        SlowInstructionCase{"math_on_long_strings", TOVEL_NUMERIC_STRING("250000"), TOVEL_NUMERIC_STRING("0"),
                            0, "local x = math.fmod(s, s)"},
        SlowInstructionCase{"tonumber_of_long_strings", TOVEL_NUMERIC_STRING("250000"),
                            TOVEL_NUMERIC_STRING("0"), 0, "local x, y = tonumber(s), tonumber(z)"}),
    [](const ::testing::TestParamInfo<SlowInstructionCase>& info) { return std::string(info.param.label); });

#undef TOVEL_EMPTIED_TABLE
#undef TOVEL_NUMERIC_STRING

// Every next over a table of over a million slots that was filled and
// emptied rescans all of them, about a millisecond a call. The ceiling must
// end such a loop soon after it passes, whether every call is expensive or a
// script mixes runs of cheap calls in (so a check spaced by the cost of the
// calls before it would let a run of expensive ones through unchecked).
// Counted in the thread's CPU time (what the ceiling measures), so the
// margin holds on a loaded machine too.
struct EmptiedTableLoopCase {
    const char* label;
    const char* loop_body;
};

class SandboxEmptiedTableLoop : public ::testing::TestWithParam<EmptiedTableLoopCase> {};

TEST_P(SandboxEmptiedTableLoop, StopsNearTheCeiling) {
    // 2^20 slots in the array part, filled over four ticks, and 2^18 in the
    // hash part, over three more (the budget pays for each growth: these are
    // about the largest a call can afford); then all are emptied.
    ScriptWorld world;
    world.add_module("m", std::string("local big, size, phase = {}, 2^20, 0\n"
                                      "local small = { 1 }\n"
                                      "local filler = setmetatable({}, { __index = rawlen })\n"
                                      "return tovel.system('m', {}, function(world, dt)\n"
                                      "  phase = phase + 1\n"
                                      "  if phase <= 4 then local first = (phase - 1) * size // 4 + 1\n"
                                      "    table.move(filler, first, first + size // 4 - 1, first, big)\n"
                                      "  elseif phase <= 7 then local last = -(2^(phase + 10) // 1) + 1\n"
                                      "    if phase == 5 then last = -1 end\n"
                                      "    local first = -(2^(phase + 11) // 1)\n"
                                      "    table.move(filler, 1, last - first + 1, first, big)\n"
                                      "  elseif phase == 8 then table.move({}, -size // 4, 0, -size // 4, big)\n"
                                      "  elseif phase == 9 then table.move({}, 1, size, 1, big)\n"
                                      "  else while true do ") +
                                      GetParam().loop_body + " end end\nend)\n");
    world.load();
    for (int i = 0; i < 9; ++i) {
        world.tick();
        ASSERT_TRUE(world.messages().empty()) << "tick " << i << ::testing::PrintToString(world.messages());
    }
    auto thread_cpu_ns = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
    };
    const std::int64_t before = thread_cpu_ns();
    world.tick();
    const std::int64_t spent = thread_cpu_ns() - before;
    EXPECT_THAT(world.messages(), ElementsAre(kBudget));
    // The check comes a few milliseconds after the ceiling at most (its
    // spacing, the clock's tick, the call that crossed it).
    EXPECT_LT(spent, script_limits::kCallCpuCeilingNanoseconds * 11 / 10)
        << "the loop ran " << spent / 1'000'000 << " ms of CPU time";
}

INSTANTIATE_TEST_SUITE_P(
    Attacks, SandboxEmptiedTableLoop,
    ::testing::Values(EmptiedTableLoopCase{"every_call_expensive", "next(big)"},
                      EmptiedTableLoopCase{"cheap_runs_between_expensive_runs",
                                           "for i = 1, 7 do next(small) end for i = 1, 82 do next(big) end"},
                      EmptiedTableLoopCase{"long_cheap_runs_between_expensive_runs",
                                           "for i = 1, 64 do next(small) end for i = 1, 64 do next(big) end"}),
    [](const ::testing::TestParamInfo<EmptiedTableLoopCase>& info) { return std::string(info.param.label); });

TEST(Sandbox, ChunkInitAndUpdateShareOneBudgetRule) {
    // Top level and init each run 200,000 instructions: the load fails at
    // the chunk, and a module that only loops in init still loads (init
    // failures are not reported) but never runs its init to the end.
    ScriptWorld world;
    world.add_module("chunk", "for i = 1, 200000 do end\nreturn tovel.system('chunk', function() end)");
    world.add_module("init", "local M = tovel.system('init', function(world) world:state_set('updated', 1) end)\n"
                             "function M.init(world) for i = 1, 200000 do end world:state_set('init_done', 1) end\n"
                             "return M");
    world.load();
    EXPECT_THAT(world.messages(), ElementsAre(kBudget));
    world.tick();
    EXPECT_EQ(world.value("init_done"), nullptr);
    EXPECT_EQ(world.number("updated"), 1.0);
}

struct ResultCase {
    const char* label;
    const char* expression;  // stored with state_set('out', ...)
    const char* expected;
};

class SandboxSurface : public ::testing::TestWithParam<ResultCase> {};

TEST_P(SandboxSurface, Answers) {
    ScriptWorld world;
    world.add_module("m", system_module(std::string("world:state_set('out', 'v:' .. tostring(") + GetParam().expression + "))"));
    world.load();
    world.tick();
    ASSERT_TRUE(world.messages().empty()) << ::testing::PrintToString(world.messages());
    // Prefixed, so that numeric answers are not stored as numbers.
    EXPECT_EQ(world.text("out"), std::string("v:") + GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Globals, SandboxSurface,
    ::testing::Values(
        ResultCase{"no_dump", "string.dump", "nil"},
        ResultCase{"no_io", "io", "nil"},
        ResultCase{"no_os", "os", "nil"},
        ResultCase{"no_debug", "debug", "nil"},
        ResultCase{"no_package", "package", "nil"},
        ResultCase{"no_coroutine", "coroutine", "nil"},
        ResultCase{"no_require", "require", "nil"},
        ResultCase{"no_dofile", "dofile", "nil"},
        ResultCase{"no_loadfile", "loadfile", "nil"},
        ResultCase{"no_collectgarbage", "collectgarbage", "nil"},
        ResultCase{"binary_load_refused", "select(2, load('\\27Lua'))",
                   "attempt to load a binary chunk (mode is 't')"},
        ResultCase{"binary_mode_request_refused", "select(2, load('\\27Lua', 'x', 'b'))",
                   "attempt to load a binary chunk (mode is 't')"},
        ResultCase{"text_load_works", "load('return 40 + 2')()", "42"},
        ResultCase{"load_with_env", "load('return y', 'c', 't', { y = 'env' })()", "env"},
        ResultCase{"pcall_catches_errors", "select(2, pcall(error, 'plain'))", "plain"},
        ResultCase{"pcall_returns_results", "select(3, pcall(function() return 1, 2 end))", "2"},
        ResultCase{"world_metatable_hidden", "getmetatable(world)", "false"},
        ResultCase{"gsub_still_works", "('hello world'):gsub('o', '0')", "hell0 w0rld"},
        ResultCase{"backreference_still_works", "('say hello hello'):match('(%a+) %1')", "hello"},
        ResultCase{"concat_still_works", "table.concat({ 'a', 'b', 'c' }, '-')", "a-b-c"},
        ResultCase{"rep_still_works", "('ab'):rep(3, ',')", "ab,ab,ab"},
        ResultCase{"sort_still_works", "(function() local t = { 3, 1, 2 } table.sort(t) return table.concat(t) end)()",
                   "123"}),
    [](const ::testing::TestParamInfo<ResultCase>& info) { return std::string(info.param.label); });

TEST(Sandbox, StateMemoryIsCappedWithoutTouchingTheHost) {
    LuaScriptContext context;
    lua_State* state = new_sandboxed_state(&context, std::size_t{4} << 20);
    ASSERT_NE(state, nullptr);
    ASSERT_EQ(luaL_loadstring(state, "local t = {} for i = 1, 1e8 do t[i] = { i } end"), LUA_OK);
    // No budget is armed here, so only the allocator can stop the loop.
    EXPECT_EQ(lua_pcall(state, 0, 0, 0), LUA_ERRMEM);
    EXPECT_STREQ(lua_tostring(state, -1), "not enough memory");
    EXPECT_LE(state_memory_in_use(state), std::size_t{4} << 20);
    LuaStateDeleter{}(state);
}

TEST(Sandbox, PrintAndWarnBecomeRateLimitedWarnings) {
    ScriptWorld world;
    world.add_module("m", system_module("for i = 1, 100 do print('line', i, nil) end warn('@on') warn('a', 'b')"));
    world.load();
    ::testing::internal::CaptureStdout();
    world.tick();
    world.tick();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    const std::vector<LuaScriptDiagnostic>& diagnostics = world.scripts.diagnostics();
    ASSERT_EQ(diagnostics.size(), 18u);  // per tick: eight lines and one note
    EXPECT_EQ(diagnostics[0].message, "line\t1\tnil");
    EXPECT_EQ(diagnostics[0].severity, kLuaDiagnosticWarning);
    EXPECT_EQ(diagnostics[7].message, "line\t8\tnil");
    EXPECT_EQ(diagnostics[8].message, "further print and warn output of this call was dropped");
}

TEST(Sandbox, PrintTruncatesLongLinesAndSurvivesFailingToString) {
    ScriptWorld world;
    world.add_module("m", system_module(
                              "print(string.rep('x', 200000), string.rep('y', 200000))\n"
                              "for i = 1, 1000 do pcall(print, setmetatable({}, { __tostring = function() error('no') end })) end"));
    world.load();
    world.tick();
    const std::vector<std::string> messages = world.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], std::string(1024, 'x'));
}

TEST(Sandbox, ErrorValueWithLoopingToStringIsReportedWithFixedText) {
    const std::vector<std::string> messages =
        run_update("error(setmetatable({}, { __tostring = function() while true do end end }))");
    EXPECT_THAT(messages, ElementsAre("script raised an error value that is not a string"));
}

TEST(Sandbox, QueuesAndStateAreCapped) {
    ScriptWorld world;
    world.add_module("m", system_module("local queued = 0\n"
                                        "for i = 1, 1100 do if world:emit('e') then queued = queued + 1 end end\n"
                                        "world:state_set('queued', queued)\n"
                                        "for i = 1, 5000 do world:state_set('k' .. i, i) end"));
    world.load();
    world.tick();
    EXPECT_EQ(world.number("queued"), 1024.0);
    ASSERT_EQ(world.messages().size(), 1u);
    EXPECT_THAT(world.messages()[0], HasSubstr("too many state values"));
    EXPECT_EQ(world.impl().world_values.size(), 4096u);
}

// Bytes of keys and strings the native state holds on the host side.
std::size_t native_state_bytes(LuaScriptSystem::Impl& impl) {
    const auto value_bytes = [](const LuaValueMap& values) {
        std::size_t bytes = 0;
        for (const auto& [key, value] : values) {
            bytes += key.size() + (std::holds_alternative<std::string>(value) ? std::get<std::string>(value).size() : 0);
        }
        return bytes;
    };
    std::size_t bytes = value_bytes(impl.world_values);
    for (const auto& [id, values] : impl.entity_values) {
        bytes += value_bytes(values);
    }
    for (const auto& [key, timer] : impl.timers) {
        bytes += key.size();
    }
    return bytes;
}

struct StateBytesCase {
    const char* label;
    const char* store;  // runs 30 times a tick with `big` (200,000 bytes) and a fresh `i`
    const char* message;
};

class SandboxStateBytes : public ::testing::TestWithParam<StateBytesCase> {};

// The counts of values and timers are capped, but each may hold a string of
// the longest size a script can build: without a cap on their bytes a few
// ticks would hold gigabytes of host memory.
TEST_P(SandboxStateBytes, LongStringsAreCappedInTotal) {
    ScriptWorld world;
    world.add_entity("/World/Box");
    world.add_module("m", system_module(std::string("local big = string.rep('x', 200000)\n"
                                                    "local tick = world:state_add('tick')\n"
                                                    "for n = 1, 30 do local i = tick * 100 + n\n") +
                                        GetParam().store + "\nend"));
    world.load();
    for (int tick = 0; tick < 8; ++tick) {
        world.tick();
    }
    EXPECT_LE(native_state_bytes(world.impl()), script_limits::kMaxStateBytes);
    const std::vector<std::string> messages = world.messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_THAT(messages, ::testing::Each(HasSubstr(GetParam().message)));
}

INSTANTIATE_TEST_SUITE_P(
    Stores, SandboxStateBytes,
    ::testing::Values(StateBytesCase{"world_values", "world:state_set('k' .. i, big)", "too many state values"},
                      StateBytesCase{"world_keys", "world:state_set(big .. i, true)", "too many state values"},
                      StateBytesCase{"entity_values", "world:entity_state_set('/World/Box', 'k' .. i, big)",
                                     "too many entity state values"},
                      StateBytesCase{"timer_keys", "world:after(big .. i, 1)", "too many timers"}),
    [](const ::testing::TestParamInfo<StateBytesCase>& info) { return std::string(info.param.label); });

TEST(Sandbox, StateBytesAreFreedByRemovalAndRecountedOnRestore) {
    ScriptWorld world;
    world.add_module("m", system_module("local big = string.rep('x', 200000)\n"
                                        "for i = 1, 70 do world:state_set('k' .. i, big) end\n"
                                        "for i = 1, 70 do world:state_set('k' .. i, nil) end"));
    world.load();
    for (int tick = 0; tick < 3; ++tick) {
        world.tick();
    }
    EXPECT_TRUE(world.messages().empty()) << ::testing::PrintToString(world.messages());
    // A restored state full of long strings leaves no room for more.
    LuaNativeState full = world.scripts.capture_native_state();
    for (int i = 0; i < 80; ++i) {
        full.world_values["global:r" + std::to_string(i)] = std::string(200000, 'y');
    }
    world.scripts.restore_native_state(full);
    world.tick();
    EXPECT_THAT(world.messages(), ElementsAre(HasSubstr("too many state values")));
}

// The contract check copies every schema name to the host and reports each
// unknown one: long names and long lists are work the budget pays for, and
// the report stays within the diagnostics ring.
TEST(Sandbox, ContractCheckOfHostileSchemaListsIsBounded) {
    struct Case {
        const char* reads;  // expression of the schema's reads list
        std::vector<std::string> messages;
    };
    const std::vector<Case> cases{
        {"(function() local t, big = {}, string.rep('x', 200000) for i = 1, 500 do t[i] = big end return t end)()",
         {kBudget}},
        {"table.move(setmetatable({}, { __index = rawlen }), 1, 250000, 1, {})",
         std::vector<std::string>(1024, "schema.reads contains unknown component '0'")},
    };
    for (const Case& c : cases) {
        ScriptWorld world;
        world.add_module("m", std::string("return { schema = { reads = ") + c.reads + ", writes = {} }, update = function() end }");
        world.load();
        EXPECT_EQ(world.messages(), c.messages) << c.reads;
        EXPECT_TRUE(world.impl().modules.empty());
    }
}

TEST(Sandbox, DiagnosticsAreABoundedRing) {
    ScriptWorld world;
    world.add_module("m", system_module("error('tick ' .. world:state_add('n'))"));
    world.load();
    for (int i = 0; i < 1100; ++i) {
        world.tick();
    }
    const std::vector<std::string> messages = world.messages();
    ASSERT_EQ(messages.size(), 1024u);
    EXPECT_THAT(messages.front(), HasSubstr("tick 77"));
    EXPECT_THAT(messages.back(), HasSubstr("tick 1100"));
}

TEST(Sandbox, KeptComponentHandlesResolveAgainAndReportWhenTheComponentIsGone) {
    ScriptWorld world;
    const StableEntityId box = world.add_entity("/World/Box");
    world.add_transform(box);
    world.add_module("m", "local kept\n"
                          "return tovel.system('m', { reads = { 'RuntimeTransform' }, writes = { 'RuntimeTransform' } },"
                          " function(world)\n"
                          "  if not kept then for e, t in world:view('RuntimeTransform') do kept = t end end\n"
                          "  kept.translation_x = kept.translation_x + 1\n"
                          "end)");
    world.load();
    world.tick();
    world.tick();
    EXPECT_FLOAT_EQ(world.registry.try_get<RuntimeTransform>(box)->translation[0], 2.0f);
    world.registry.destroy_entity(box);
    world.tick();
    EXPECT_THAT(world.messages(), ElementsAre(HasSubstr("RuntimeTransform component is no longer valid")));
}

TEST(Sandbox, WorldHandleKeptFromInitStillWorksAfterTheModuleMoved) {
    ScriptWorld world;
    world.add_module("m", "local kept\n"
                          "local M = tovel.system('m', function() kept:state_add('n') end)\n"
                          "function M.init(world) kept = world end\nreturn M");
    world.add_module("other", system_module(""));  // more modules, so the map rehashes
    world.load();
    world.tick();
    world.tick();
    EXPECT_EQ(world.number("n"), 2.0);
}

TEST(Sandbox, IteratorReleaseIsIdempotent) {
    LuaScriptContext context;
    lua_State* state = new_sandboxed_state(&context);
    ASSERT_NE(state, nullptr);
    const std::vector<StableEntityId> ids{StableEntityId{7}, StableEntityId{9}};
    ASSERT_TRUE(push_entity_iterator(state, ids));
    const int iterator = lua_gettop(state);
    ASSERT_NE(lua_getupvalue(state, iterator, 1), nullptr);
    ASSERT_EQ(luaL_getmetafield(state, -1, "__gc"), LUA_TFUNCTION);
    for (int call = 0; call < 2; ++call) {
        lua_pushvalue(state, -1);
        lua_pushvalue(state, -3);
        ASSERT_EQ(lua_pcall(state, 1, 0, 0), LUA_OK);
    }
    lua_pushvalue(state, iterator);
    ASSERT_EQ(lua_pcall(state, 0, 1, 0), LUA_OK);
    EXPECT_TRUE(lua_isnil(state, -1));
    LuaStateDeleter{}(state);
}

}  // namespace
}  // namespace tovel

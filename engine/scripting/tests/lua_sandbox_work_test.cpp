// Work that happens inside one VM instruction or outside the count hook:
// refused allocations, compiling text, ordering long strings, bytes held
// outside the Lua state, and compiling a module's own source. Each must end
// in a script error or normal progress, never in seconds of uncounted work
// or unbounded host memory.

#include "engine/scripting/lua_sandbox.hpp"
#include "engine/scripting/script_limits.hpp"
#include "engine/scripting/tests/script_test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

extern "C" {
#include <lauxlib.h>
}

namespace tovel {
namespace {

using ::testing::HasSubstr;

class SandboxWork : public test::ScriptWorld, public ::testing::Test {};

TEST_F(SandboxWork, RefusedAllocationsAreChargedByTheLiveHeap) {
    // About 24 MB of live strings, built over several ticks, then a loop
    // that keeps retrying a concatenation the string cap refuses. Every
    // refusal makes Lua collect the whole heap before it fails.
    add_module("m", "local keep = {}\n"
                    "return tovel.system('m', function(world)\n"
                    "  if #keep < 120 then\n"
                    "    for i = 1, 4 do keep[#keep + 1] = string.rep(string.char(#keep % 256), 200000) end\n"
                    "    return\n"
                    "  end\n"
                    "  local n = 0\n"
                    "  while true do\n"
                    "    n = n + 1\n"
                    "    world:state_set('refusals', n)\n"
                    "    pcall(function() return keep[1] .. keep[2] end)\n"
                    "  end\n"
                    "end)");
    load();
    for (int i = 0; i < 30; ++i) {
        tick();
    }
    ASSERT_TRUE(messages().empty()) << messages().front();
    tick();
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_THAT(messages().front(), HasSubstr("script exceeded instruction budget"));
    EXPECT_LE(number("refusals"), 2.0);
}

TEST_F(SandboxWork, CompilingManyJumpsToOneLabelEndsWithinAFewLoads) {
    // The compiler's cost grows faster than the text here; before its time
    // was charged, hundreds of these loads ran in one call.
    add_module("m", "local text = string.rep('goto l ', 4000) .. '::l::'\n"
                    "return tovel.system('m', function(world)\n"
                    "  local n = 0\n"
                    "  while true do\n"
                    "    n = n + 1\n"
                    "    world:state_set('loads', n)\n"
                    "    assert(load(text))\n"
                    "  end\n"
                    "end)");
    load();
    tick();
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_LE(number("loads"), 3.0);
}

TEST_F(SandboxWork, LoadCompilesABoundedAmountOfTextPerCall) {
    add_module("m", "local text = 'return ' .. string.rep(' ', 28000) .. '1'\n"
                    "return tovel.system('m', function(world)\n"
                    "  local n = 0\n"
                    "  while true do\n"
                    "    n = n + 1\n"
                    "    world:state_set('loads', n)\n"
                    "    assert(load(text))\n"
                    "  end\n"
                    "end)");
    load();
    tick();
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_THAT(messages().front(), HasSubstr("load may compile at most"));
    EXPECT_EQ(number("loads"), 3.0);
    // The bound is per call: the next update compiles again.
    tick();
    EXPECT_EQ(number("loads"), 3.0);
    EXPECT_EQ(messages().size(), 2u);
}

TEST_F(SandboxWork, LoadThroughAReaderIsBoundedToo) {
    add_module("m", "local piece = string.rep(' ', 30000)\n"
                    "return tovel.system('m', function(world)\n"
                    "  local calls = 0\n"
                    "  local f, message = load(function() calls = calls + 1 if calls < 10 then return piece end end)\n"
                    "  world:state_set('message', tostring(message))\n"
                    "end)");
    load();
    tick();
    EXPECT_THAT(text("message"), HasSubstr("load may compile at most"));
}

TEST(SandboxWorkHook, LongStringsMakeTheCountHookFireOften) {
    LuaScriptContext context;
    lua_State* state = new_sandboxed_state(&context);
    ASSERT_NE(state, nullptr);
    arm_budget(state, context);
    EXPECT_EQ(lua_gethookcount(state), script_limits::kHookInterval);
    ASSERT_EQ(luaL_dostring(state, "short = string.rep('a', 100)"), LUA_OK);
    EXPECT_EQ(lua_gethookcount(state), script_limits::kHookInterval);
    // Ordering two long strings is one instruction that walks both, so once
    // a state holds long strings the ceiling is checked every few
    // instructions.
    ASSERT_EQ(luaL_dostring(state, "long = string.rep('\\0', 4096)"), LUA_OK);
    EXPECT_EQ(lua_gethookcount(state), script_limits::kLongStringHookInterval);
    disarm_budget(state);
    arm_budget(state, context);
    EXPECT_EQ(lua_gethookcount(state), script_limits::kLongStringHookInterval);
    disarm_budget(state);
    LuaStateDeleter{}(state);
}

TEST_F(SandboxWork, OrderingLongStringsStillEndsWithTheBudgetError) {
    add_module("m", "local a = string.rep('\\0', 200000) .. 'a'\n"
                    "local b = string.rep('\\0', 200000) .. 'b'\n"
                    "return tovel.system('m', function(world)\n"
                    "  while true do local _ = a < b end\n"
                    "end)");
    load();
    tick();
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_THAT(messages().front(), HasSubstr("script exceeded instruction budget"));
}

TEST_F(SandboxWork, QueuedEventBytesAreCappedPerTick) {
    add_module("m", test::system_module("local value = string.rep('v', 250000)\n"
                                        "local sent = 0\n"
                                        "for i = 1, 1024 do if world:emit('big', value) then sent = sent + 1 end end\n"
                                        "world:state_set('sent', sent)\n"
                                        "world:state_set('small', world:emit('small', 1))"));
    load();
    tick();
    ASSERT_TRUE(messages().empty()) << messages().front();
    const double sent = number("sent");
    EXPECT_EQ(sent, static_cast<double>(script_limits::kMaxPendingEventBytes / 250000));
    // A small event still fits under the cap.
    EXPECT_TRUE(std::get<bool>(*value("small")));
    std::size_t bytes = 0;
    for (const LuaEvent& event : impl().pending_events) {
        bytes += event_bytes(event.name, event.value);
    }
    EXPECT_LE(bytes, script_limits::kMaxPendingEventBytes);
    // The next tick delivers them and starts a fresh allowance.
    tick();
    EXPECT_EQ(number("sent"), sent);
}

TEST_F(SandboxWork, LongDiagnosticsAreCutAndTheRingIsBoundedInBytes) {
    add_module("m", test::system_module("error(string.rep('e', 250000), 0)"));
    load();
    for (int i = 0; i < 300; ++i) {
        tick();
    }
    const std::vector<LuaScriptDiagnostic>& diagnostics = scripts.diagnostics();
    ASSERT_FALSE(diagnostics.empty());
    std::size_t total = 0;
    for (const LuaScriptDiagnostic& diagnostic : diagnostics) {
        EXPECT_LE(diagnostic.message.size(), script_limits::kMaxDiagnosticMessageBytes);
        EXPECT_TRUE(diagnostic.message.ends_with(kTruncatedDiagnosticMarker));
        total += diagnostic.message.size() + diagnostic.module.size();
    }
    EXPECT_LE(total, script_limits::kMaxDiagnosticBytes);
    EXPECT_LT(diagnostics.size(), 300u);
}

TEST_F(SandboxWork, CompilingAModuleIsChargedToItsFirstCall) {
    // 9 MB of comment costs about 70,000 instructions to compile; the chunk
    // then runs about 60,000 more. Either alone fits the budget.
    std::string source = "--" + std::string(9u << 20, 'c') + "\n";
    source += "for i = 1, 60000 do end\nreturn tovel.system('m', function(world) end)";
    add_module("m", source);
    load();
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_THAT(messages().front(), HasSubstr("script exceeded instruction budget"));

    assets.clear();
    add_module("m", "for i = 1, 60000 do end\nreturn tovel.system('m', function(world) end)");
    load();
    EXPECT_TRUE(messages().empty()) << messages().front();
}

}  // namespace
}  // namespace tovel

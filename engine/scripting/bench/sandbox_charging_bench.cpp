// What the sandbox's charging costs and how closely its CPU ceiling holds:
//   - the world API workload (world:time() calls beside small table sorts,
//     inserts and removes, concatenations and pattern finds) under the
//     charging as it is, against the same workload under the earlier
//     charging (the count hook every 10,000 instructions and the library's
//     own table functions behind a charge of the length read once); the
//     goal is a ratio of at most 1.05;
//   - each attack of the sandbox tests' ceiling list, run for one update:
//     the CPU time it took against the ceiling (goal: at most 1.10).

#include "engine/scripting/lua_bounded_library.hpp"
#include "engine/scripting/lua_handles.hpp"
#include "engine/scripting/lua_sandbox.hpp"
#include "engine/scripting/script_limits.hpp"
#include "engine/scripting/tests/ceiling_attacks.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lualib.h>
}

namespace tovel {
namespace {

constexpr int kEarlierHookInterval = 10'000;

// The earlier wrappers: the length read once, charged, and the library's
// function called, which reads it again.
int earlier_length_charge(lua_State* state) {
    const double length = lua_type(state, 1) == LUA_TTABLE ? static_cast<double>(luaL_len(state, 1)) : 0.0;
    charge_budget(state, static_cast<std::size_t>((length + 1.0) / script_limits::kTableElementsPerInstruction));
    return call_original(state);
}

int earlier_sort_charge(lua_State* state) {
    const double length = lua_type(state, 1) == LUA_TTABLE ? static_cast<double>(luaL_len(state, 1)) : 0.0;
    charge_budget(state, static_cast<std::size_t>(length * std::log2(length + 2.0) /
                                                  script_limits::kTableElementsPerInstruction));
    return call_original(state);
}

void use_earlier_table_functions(lua_State* state) {
    luaL_requiref(state, "library_table", luaopen_table, 0);
    const int library = lua_gettop(state);
    lua_getglobal(state, "table");
    const int tables = lua_gettop(state);
    for (const char* name : {"insert", "remove", "concat", "unpack", "sort"}) {
        lua_getfield(state, library, name);
        lua_pushcclosure(state, name[0] == 's' ? earlier_sort_charge : earlier_length_charge, 1);
        lua_setfield(state, tables, name);
    }
    lua_settop(state, 0);
}

struct Module {
    std::unique_ptr<LuaScriptContext> context = std::make_unique<LuaScriptContext>();
    std::unique_ptr<lua_State, LuaStateDeleter> state;
    int module_ref = LUA_NOREF;
    bool earlier = false;

    Module(const std::string& setup, const std::string& update_body, bool earlier_charging = false)
        : earlier(earlier_charging) {
        state.reset(new_sandboxed_state(context.get()));
        if (earlier) {
            use_earlier_table_functions(state.get());
        }
        const std::string source = setup +
                                   "\nlocal M = { schema = { reads = {}, writes = {} } }\n"
                                   "function M.update(world, dt)\n" +
                                   update_body + "\nend\nreturn M\n";
        if (luaL_loadbufferx(state.get(), source.data(), source.size(), "=bench", "t") != LUA_OK ||
            lua_pcall(state.get(), 0, 1, 0) != LUA_OK) {
            std::abort();
        }
        module_ref = luaL_ref(state.get(), LUA_REGISTRYINDEX);
    }

    // One update; false when it failed.
    bool update() {
        lua_State* s = state.get();
        arm_budget(s, *context);
        if (earlier) {
            lua_sethook(s, lua_gethook(s), LUA_MASKCOUNT, kEarlierHookInterval);
        }
        lua_rawgeti(s, LUA_REGISTRYINDEX, module_ref);
        lua_getfield(s, -1, "update");
        lua_remove(s, -2);
        push_world(s);
        lua_pushnumber(s, 0.016);
        const bool ok = lua_pcall(s, 2, 0, 0) == LUA_OK;
        disarm_budget(s);
        lua_settop(s, 0);
        return ok;
    }

    double update_ns() {
        const std::int64_t start = thread_cpu_time_ns();
        if (!update()) {
            std::abort();
        }
        return static_cast<double>(thread_cpu_time_ns() - start);
    }
};

constexpr const char* kWorkload =
    "for i = 1, 400 do\n"
    "  local t = { world:time(), 5, 3, 9, i, 7, 2, 8 }\n"
    "  table.sort(t)\n"
    "  table.insert(t, 1, world:time())\n"
    "  table.remove(t)\n"
    "  local s = table.concat(t, ',', 2, 4)\n"
    "  local _ = s:find('%d+', 1)\n"
    "end";

void BM_ChargingAgainstEarlierCharging(benchmark::State& run) {
    Module current("", kWorkload);
    Module earlier("", kWorkload, true);
    double current_ns = 0.0;
    double earlier_ns = 0.0;
    for (auto _ : run) {
        current_ns += current.update_ns();
        earlier_ns += earlier.update_ns();
    }
    const double iterations = static_cast<double>(run.iterations());
    run.counters["current_us"] = current_ns / iterations / 1000.0;
    run.counters["earlier_us"] = earlier_ns / iterations / 1000.0;
    run.counters["ratio"] = current_ns / earlier_ns;
}
BENCHMARK(BM_ChargingAgainstEarlierCharging)->Unit(benchmark::kMicrosecond);

// CPU time of one attacking update over the ceiling, per attack.
void BM_CeilingAccuracy(benchmark::State& run) {
    const test::CeilingAttack& attack = test::ceiling_attacks()[static_cast<std::size_t>(run.range(0))];
    run.SetLabel(attack.label);
    Module module(attack.setup, attack.body);
    double worst = 0.0;
    for (auto _ : run) {
        const std::int64_t start = thread_cpu_time_ns();
        if (module.update()) {
            std::abort();  // an attack never finishes
        }
        const double ratio = static_cast<double>(thread_cpu_time_ns() - start) /
                             static_cast<double>(script_limits::kCallCpuCeilingNanoseconds);
        worst = std::max(worst, ratio);
    }
    run.counters["cpu_over_ceiling"] = worst;
}
BENCHMARK(BM_CeilingAccuracy)
    ->DenseRange(0, static_cast<int>(test::ceiling_attacks().size()) - 1)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovel

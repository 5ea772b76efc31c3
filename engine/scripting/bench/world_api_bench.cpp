// Two costs of the scripting API, each measured against its reference in the
// same run and reported as both figures and their ratio:
//   - a World method call (world:time()) against a call of a local Lua
//     function, 5,000 of each in one update under the count hook; the goal
//     is at most 3 times;
//   - the static script checks of a generated 1 MiB behaviour script against
//     compiling the same text with luaL_loadbufferx; the goal is at most 3
//     times;
//   - the world API workload (world:time() calls beside small table sorts,
//     inserts and removes, concatenations and pattern finds) under the
//     sandbox's charging as it is, against the same workload under the
//     earlier charging (the count hook every 10,000 instructions and the
//     library's own table functions behind a charge of the length read
//     once); the goal is a ratio of at most 1.05;
//   - each attack of the sandbox tests' ceiling list, run for one update:
//     the CPU time it took over the ceiling (goal: at most 1.10).

#include "engine/scripting/lua_bounded_library.hpp"
#include "engine/scripting/lua_handles.hpp"
#include "engine/scripting/lua_sandbox.hpp"
#include "engine/scripting/lua_script_contract.hpp"
#include "engine/scripting/script_limits.hpp"
#include "engine/scripting/tests/ceiling_attacks.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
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

// Thread CPU time: the machine may be shared, and wall time would count the
// moments this thread waited.
struct Clock {
    struct time_point {
        std::int64_t ns;
        std::chrono::nanoseconds operator-(const time_point& other) const { return std::chrono::nanoseconds(ns - other.ns); }
    };
    static time_point now() { return {thread_cpu_time_ns()}; }
};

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

constexpr const char* kPlain = "local function plain() return 0 end";

// Runs two modules' updates in turn, so both see the same machine load, and
// reports each one's mean update time and the first's over the second's.
void paired_update_ratio(benchmark::State& run, Module& first, const char* first_counter, Module& second,
                         const char* second_counter) {
    double first_ns = 0.0;
    double second_ns = 0.0;
    for (auto _ : run) {
        first_ns += first.update_ns();
        second_ns += second.update_ns();
    }
    const double iterations = static_cast<double>(run.iterations());
    run.counters[first_counter] = first_ns / iterations / 1000.0;
    run.counters[second_counter] = second_ns / iterations / 1000.0;
    run.counters["ratio"] = first_ns / second_ns;
}

void BM_WorldTimeAgainstLocalFunction(benchmark::State& run) {
    Module world_calls(kPlain, "for i = 1, 5000 do world:time() end");
    Module local_calls(kPlain, "for i = 1, 5000 do plain() end");
    paired_update_ratio(run, world_calls, "world_time_us", local_calls, "local_function_us");
}
BENCHMARK(BM_WorldTimeAgainstLocalFunction)->Unit(benchmark::kMicrosecond);

std::string behaviour_script(std::size_t bytes) {
    std::string source = "return tovel.behavior('big', { writes = { 'UiText', 'RuntimeTransform' } },\n"
                         "function(world, entity, dt, script)\n";
    for (std::size_t n = 0; source.size() < bytes; ++n) {
        const std::string k = std::to_string(n);
        source += "  do local input" + k + " = world:input()\n"
                  "  local t" + k + " = world:get_transform(entity)\n"
                  "  if input" + k + ".move_x > 0 and t" + k + ".position[1] < " + k + " then\n"
                  "    world:translate(entity, input" + k + ".move_x * dt, 0, 0) -- step right\n"
                  "    world:ui_set_text(entity, \"moved " + k + "\")\n"
                  "  end end\n";
    }
    return source + "end)\n";
}

void BM_ContractCheckAgainstCompile(benchmark::State& run) {
    const std::string source = behaviour_script(std::size_t{1} << 20);
    double validate_ns = 0.0;
    double compile_ns = 0.0;
    std::size_t findings = 0;
    for (auto _ : run) {
        auto start = Clock::now();
        findings += validate_lua_script_contract(source).size();
        validate_ns += std::chrono::duration<double, std::nano>(Clock::now() - start).count();

        lua_State* state = luaL_newstate();
        start = Clock::now();
        if (luaL_loadbufferx(state, source.data(), source.size(), "=bench", "t") != LUA_OK) {
            std::abort();
        }
        compile_ns += std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        lua_close(state);
    }
    benchmark::DoNotOptimize(findings);
    const double iterations = static_cast<double>(run.iterations());
    run.counters["validate_ms"] = validate_ns / iterations / 1e6;
    run.counters["compile_ms"] = compile_ns / iterations / 1e6;
    run.counters["ratio"] = validate_ns / compile_ns;
}
BENCHMARK(BM_ContractCheckAgainstCompile)->Unit(benchmark::kMillisecond);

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
    paired_update_ratio(run, current, "current_us", earlier, "earlier_us");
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

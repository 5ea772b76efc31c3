// Two costs of the scripting API, each measured against its reference in the
// same run and reported as both figures and their ratio:
//   - a World method call (world:time()) against a call of a local Lua
//     function, 5,000 of each in one update under the count hook; the goal
//     is at most 3 times;
//   - the static script checks of a generated 1 MiB behaviour script against
//     compiling the same text with luaL_loadbufferx; the goal is at most 3
//     times.

#include "engine/scripting/lua_sandbox.hpp"
#include "engine/scripting/lua_script_contract.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

extern "C" {
#include <lauxlib.h>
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

struct Module {
    std::unique_ptr<LuaScriptContext> context = std::make_unique<LuaScriptContext>();
    std::unique_ptr<lua_State, LuaStateDeleter> state;
    int module_ref = LUA_NOREF;

    explicit Module(const std::string& update_body) {
        state.reset(new_sandboxed_state(context.get()));
        const std::string source = "local M = { schema = { reads = {}, writes = {} } }\n"
                                   "local function plain() return 0 end\n"
                                   "function M.update(world, dt)\n" +
                                   update_body + "\nend\nreturn M\n";
        if (luaL_loadbufferx(state.get(), source.data(), source.size(), "=bench", "t") != LUA_OK ||
            lua_pcall(state.get(), 0, 1, 0) != LUA_OK) {
            std::abort();
        }
        module_ref = luaL_ref(state.get(), LUA_REGISTRYINDEX);
    }

    double update_ns() {
        const auto start = Clock::now();
        if (call_module_function(state.get(), *context, module_ref, "update", 0.016f, true) != LuaCallResult::ok) {
            std::abort();
        }
        return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    }
};

void BM_WorldTimeAgainstLocalFunction(benchmark::State& run) {
    Module world_calls("for i = 1, 5000 do world:time() end");
    Module local_calls("for i = 1, 5000 do plain() end");
    double world_ns = 0.0;
    double local_ns = 0.0;
    for (auto _ : run) {
        world_ns += world_calls.update_ns();
        local_ns += local_calls.update_ns();
    }
    const double iterations = static_cast<double>(run.iterations());
    run.counters["world_time_us"] = world_ns / iterations / 1000.0;
    run.counters["local_function_us"] = local_ns / iterations / 1000.0;
    run.counters["ratio"] = world_ns / local_ns;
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

}  // namespace
}  // namespace tovel

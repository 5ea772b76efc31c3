// The cost of the instruction budget: 100 modules, each running an update of
// 1,000 simple statements, called with the budget hook armed (as every tick
// does) and, for comparison, as a plain protected call without it.
//
// With Lua 5.4 any count hook, whatever its interval, sends the VM through
// its per-instruction trap check, so the gap between the two is the real
// price of a deterministic budget on this Lua build.

#include "engine/scripting/lua_handles.hpp"
#include "engine/scripting/lua_sandbox.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
}

namespace tovel {
namespace {

constexpr int kModules = 100;
constexpr int kStatements = 1000;

std::string module_source() {
    std::string source = "local M = { schema = { reads = {}, writes = {} } }\n"
                         "local total, scale = 0, 3\n"
                         "function M.update(world, dt)\n";
    for (int i = 0; i < kStatements; ++i) {
        source += (i % 2 == 0) ? "  total = total + scale\n" : "  scale = (scale * 7 + 1) % 1000\n";
    }
    source += "end\nreturn M\n";
    return source;
}

struct LoadedModule {
    std::unique_ptr<LuaScriptContext> context = std::make_unique<LuaScriptContext>();
    std::unique_ptr<lua_State, LuaStateDeleter> state;
    int module_ref = LUA_NOREF;
};

std::vector<LoadedModule> load_modules() {
    const std::string source = module_source();
    std::vector<LoadedModule> modules(kModules);
    for (LoadedModule& module : modules) {
        module.state.reset(new_sandboxed_state(module.context.get()));
        lua_State* state = module.state.get();
        if (luaL_loadbufferx(state, source.data(), source.size(), "=bench", "t") != LUA_OK ||
            lua_pcall(state, 0, 1, 0) != LUA_OK) {
            std::abort();
        }
        module.module_ref = luaL_ref(state, LUA_REGISTRYINDEX);
    }
    return modules;
}

// The same steps as call_module_function, without the budget.
int call_update(lua_State* state) {
    const auto module_ref = static_cast<int>(reinterpret_cast<std::intptr_t>(lua_touserdata(state, 1)));
    lua_settop(state, 0);
    lua_rawgeti(state, LUA_REGISTRYINDEX, module_ref);
    lua_getfield(state, 1, "update");
    push_world(state);
    lua_pushnumber(state, 0.016f);
    lua_call(state, 2, 0);
    return 0;
}

void BM_ModulesWithBudgetHook(benchmark::State& run) {
    std::vector<LoadedModule> modules = load_modules();
    for (auto _ : run) {
        for (LoadedModule& module : modules) {
            if (call_module_function(module.state.get(), *module.context, module.module_ref, "update", 0.016f, true) !=
                LuaCallResult::ok) {
                run.SkipWithError("update failed");
                return;
            }
        }
    }
    run.SetItemsProcessed(run.iterations() * kModules * kStatements);
}
BENCHMARK(BM_ModulesWithBudgetHook)->Unit(benchmark::kMicrosecond);

void BM_ModulesWithoutHook(benchmark::State& run) {
    std::vector<LoadedModule> modules = load_modules();
    for (auto _ : run) {
        for (LoadedModule& module : modules) {
            lua_State* state = module.state.get();
            lua_pushcfunction(state, call_update);
            lua_pushlightuserdata(state, reinterpret_cast<void*>(static_cast<std::intptr_t>(module.module_ref)));
            if (lua_pcall(state, 1, 0, 0) != LUA_OK) {
                run.SkipWithError("update failed");
                return;
            }
        }
    }
    run.SetItemsProcessed(run.iterations() * kModules * kStatements);
}
BENCHMARK(BM_ModulesWithoutHook)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tovel

// A PerformanceTraceScope with no capture armed, against a relaxed atomic
// load, each in the same kind of loop. Reports both costs per iteration and
// their ratio, which should stay at or below 2 ("scope/load").

#include "engine/state/performance_trace.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLoop = 1 << 20;
std::atomic<bool> g_flag{false};

void BM_DisabledScopeVsRelaxedLoad(benchmark::State& state) {
    double scope_seconds = 0, load_seconds = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        for (int i = 0; i < kLoop; ++i) {
            tovel::runtime::PerformanceTraceScope scope("simulation", "bench");
            benchmark::ClobberMemory();
        }
        scope_seconds += std::chrono::duration<double>(Clock::now() - start).count();
        start = Clock::now();
        for (int i = 0; i < kLoop; ++i) {
            benchmark::DoNotOptimize(g_flag.load(std::memory_order_relaxed));
            benchmark::ClobberMemory();
        }
        load_seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    const double runs = static_cast<double>(state.iterations()) * kLoop;
    state.counters["scope_ns"] = scope_seconds / runs * 1e9;
    state.counters["load_ns"] = load_seconds / runs * 1e9;
    state.counters["scope/load"] = scope_seconds / load_seconds;
}
BENCHMARK(BM_DisabledScopeVsRelaxedLoad);

}  // namespace

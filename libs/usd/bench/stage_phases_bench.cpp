// Time per phase of composing a stage on the benchmark inputs (see
// bench_inputs.hpp): opening it with every payload loaded, walking every
// composed prim (instance proxies included), flattening it to one layer,
// and writing that layer as text.
//
//   build/libs/usd/bench/tovel_usd_bench --benchmark_filter=Stage

#include <benchmark/benchmark.h>

#include <string>

#include "libs/usd/bench/bench_inputs.hpp"
#include "libs/usd/usd/prim_range.hpp"
#include "libs/usd/usd/stage.hpp"

namespace tovel::usd::bench {
namespace {

// On failure the benchmark is already marked as skipped and the result is null, so callers must
// return at once without touching the stage.
UsdStageRefPtr open_stage(benchmark::State& state, const BenchInput& in) {
    UsdStageRefPtr stage = UsdStage::Open(in.root.string(), UsdStage::LoadAll);
    if (!stage) state.SkipWithError(UsdStage::GetOpenError().c_str());
    return stage;
}

void Open(benchmark::State& state, const std::string& name) {
    BenchInput in = input(name);
    for (auto _ : state) {
        UsdStageRefPtr stage = open_stage(state, in);
        if (!stage) return;
        // The stage has to be released explicitly while the clock is stopped; left to the end of
        // the loop body, its destructor would run after timing resumes.
        state.PauseTiming();
        stage.reset();  // freeing is not opening
        state.ResumeTiming();
    }
}

void Compose(benchmark::State& state, const std::string& name) {
    BenchInput in = input(name);
    // Opening is done before the loop, so the time covers the walk alone.
    UsdStageRefPtr stage = open_stage(state, in);
    if (!stage) return;
    std::size_t prims = 0;
    for (auto _ : state) {
        // Starting from zero on each pass makes the counter the size of one walk, not the sum over
        // the iterations.
        prims = 0;
        for (const UsdPrim& prim : UsdPrimRange::Stage(stage, UsdTraverseInstanceProxies(UsdPrimAllPrimsPredicate))) {
            benchmark::DoNotOptimize(prim);
            ++prims;
        }
    }
    state.counters["prims"] = double(prims);
}

void Flatten(benchmark::State& state, const std::string& name) {
    BenchInput in = input(name);
    UsdStageRefPtr stage = open_stage(state, in);
    if (!stage) return;
    for (auto _ : state) {
        // Unlike in Open, the result is dropped inside the timed part, so releasing the flat layer
        // counts too.
        SdfLayerRefPtr flat = stage->Flatten();
        benchmark::DoNotOptimize(flat.get());
    }
}

void Write(benchmark::State& state, const std::string& name) {
    BenchInput in = input(name);
    UsdStageRefPtr stage = open_stage(state, in);
    if (!stage) return;
    // The flattening is made once, outside the loop, and each pass serialises the same layer.
    SdfLayerRefPtr flat = stage->Flatten();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = flat->ExportToString();
        bytes += text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(std::int64_t(bytes));
}

// The initialiser registers the benchmarks during static initialisation, before main runs them.
// Here input_names() must therefore not depend on globals of another source file that may not be
// constructed yet. The inputs themselves are requested only when a benchmark runs.
const bool registered = [] {
    for (const auto& name : input_names()) {
        using Phase = void (*)(benchmark::State&, const std::string&);
        // A new phase needs this same signature and an entry here; it then runs on every input
        // under a name such as Stage/Open/ followed by the input's name.
        const std::pair<const char*, Phase> phases[] = {{"Open", Open}, {"Compose", Compose}, {"Flatten", Flatten},
                                                        {"Write", Write}};
        for (const auto& [phase, run] : phases)
            benchmark::RegisterBenchmark(("Stage/" + std::string(phase) + "/" + name).c_str(), run, name)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3);
    }
    return true;
}();

}  // namespace
}  // namespace tovel::usd::bench

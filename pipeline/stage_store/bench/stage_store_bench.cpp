// One component edit, save included, against re-opening the stage.
//
// A generated scene of 10,000 entities (each with its component scope, a
// Transform and a RenderShape) lives in Layers/base.usda under a root whose
// strongest sublayer is an empty edit layer. The benchmark applies 1,000
// SetProperty edits of Transform translation to distinct entities, each
// written to the edit layer and made durable (a record in the layer's edit
// log; the layer file is written whole at a flush), and times re-opening the stage
// (cache invalidated, stage opened, every prim visited) in the same run.
// Goals: a median edit under 8 ms, and the 1,000 edits within the time of
// 50 re-opens. A second benchmark makes 6,000 such edits, each to an entity
// of its own, and compares the last with the 2nd; it also times the flush
// that writes the grown layer whole once, after the edits.

#include "pipeline/stage_cache/editable_stage_cache.hpp"
#include "pipeline/stage_store/usd_stage_store.hpp"

#include "libs/usd/usd/prim_range.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace tovel {
namespace {

constexpr int kReopens = 2;

std::filesystem::path write_scene(int entities) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tovel_stage_store_bench_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "Layers");
    std::ofstream(folder / "Layers/edit.usda") << "#usda 1.0\n";
    std::ofstream base(folder / "Layers/base.usda");
    base << "#usda 1.0\n\ndef Xform \"World\"\n{\n";
    for (int i = 0; i < entities; ++i) {
        base << "    def Xform \"E" << i << "\"\n    {\n        bool tovel:entity = 1\n"
             << "        def Scope \"TovelComponents\"\n        {\n"
             << "            def Scope \"Transform\"\n            {\n"
             << "                token tovel:componentType = \"Transform\"\n"
             << "                double3 tovel:translation = (0, 0, 0)\n            }\n"
             << "            def Scope \"RenderShape\"\n            {\n"
             << "                token tovel:componentType = \"RenderShape\"\n"
             << "                token tovel:shape = \"cube\"\n            }\n"
             << "        }\n    }\n";
    }
    base << "}\n";
    base.close();
    std::ofstream(folder / "scene.usda") << "#usda 1.0\n(\n    subLayers = [@Layers/edit.usda@, @Layers/base.usda@]\n)\n";
    // A benchmark run before this one left its stage of the same path in
    // the cache: this scene is a new one.
    invalidate_editable_stage_cache((folder / "scene.usda").string());
    return folder;
}

double milliseconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// `edits` Transform translation edits, the i-th to entity `entity(i)`, each
// written to the edit layer and made durable: milliseconds of each.
template <typename EntityOf>
std::vector<double> timed_translation_edits(benchmark::State& state, const UsdStageStore& store,
                                            const std::string& scene, int edits, EntityOf entity) {
    std::vector<double> edit_ms;
    ComponentOperation edit;
    edit.kind = ComponentOperation::Kind::SetProperty;
    edit.component_type = "Transform";
    edit.property_name = "translation";
    for (int i = 0; i < edits; ++i) {
        edit.entity_path = "/World/E" + std::to_string(entity(i));
        edit.number_values = {double(i), 1.0, 2.0};
        const auto start = std::chrono::steady_clock::now();
        if (!store.apply_component_operation(scene, edit, "Layers/edit.usda")) state.SkipWithError("edit refused");
        edit_ms.push_back(milliseconds_since(start));
    }
    return edit_ms;
}

// Arguments: entities, edits.
void BM_ComponentEditAgainstReopen(benchmark::State& state) {
    const int entities = static_cast<int>(state.range(0));
    const int edits = static_cast<int>(state.range(1));
    const std::filesystem::path folder = write_scene(entities);
    const std::string scene = (folder / "scene.usda").string();
    const UsdStageStore store;
    for (auto _ : state) {
        std::vector<double> reopen_ms;
        for (int i = 0; i < kReopens; ++i) {
            invalidate_editable_stage_cache(scene);
            const auto start = std::chrono::steady_clock::now();
            const usd::UsdStageRefPtr stage = editable_stage_for_scene(scene);
            std::size_t prims = 0;
            for (const usd::UsdPrim& prim : stage->Traverse()) prims += prim ? 1 : 0;
            benchmark::DoNotOptimize(prims);
            reopen_ms.push_back(milliseconds_since(start));
        }
        std::vector<double> edit_ms =
            timed_translation_edits(state, store, scene, edits, [&](int i) { return i * (entities / edits); });
        double total_edits = 0.0;
        for (const double ms : edit_ms) total_edits += ms;
        std::sort(edit_ms.begin(), edit_ms.end());
        std::sort(reopen_ms.begin(), reopen_ms.end());
        const double reopen = reopen_ms[reopen_ms.size() / 2];
        state.counters["edit_median_ms"] = edit_ms[edit_ms.size() / 2];
        state.counters["reopen_median_ms"] = reopen;
        state.counters["edits_total_ms"] = total_edits;
        // The goal: 1,000 edits within 50 re-opens.
        state.counters["edits_total_in_reopens"] = total_edits / reopen;
        state.counters["edits_per_reopen"] = reopen / edit_ms[edit_ms.size() / 2];
    }
    std::filesystem::remove_all(folder);
}
// The goal's size first; a small scene for a quick look.
BENCHMARK(BM_ComponentEditAgainstReopen)->Args({10000, 1000})->Args({1000, 100})->Iterations(1)->Unit(benchmark::kMillisecond);

// The median of `window` edit times from `from` (0-based).
double window_median(const std::vector<double>& ms, std::size_t from, std::size_t window) {
    std::vector<double> part(ms.begin() + static_cast<std::ptrdiff_t>(from),
                             ms.begin() + static_cast<std::ptrdiff_t>(from + window));
    std::sort(part.begin(), part.end());
    return part[part.size() / 2];
}

// Arguments: edits. Each edit sets a property of an entity no edit touched
// before, so the edit layer gains a spec each time and grows with the
// session; the cost of an edit must not grow with it. Reported: the 2nd and
// the last edit (each the median of the ten edits from there, against the
// machine's noise) and their ratio, goal at most 2.
void BM_DistinctEditAgainstTheSecond(benchmark::State& state) {
    const int edits = static_cast<int>(state.range(0));
    const std::filesystem::path folder = write_scene(edits);
    const std::string scene = (folder / "scene.usda").string();
    const UsdStageStore store;
    constexpr std::size_t kWindow = 10;
    for (auto _ : state) {
        const std::vector<double> edit_ms =
            timed_translation_edits(state, store, scene, edits, [](int i) { return i; });
        const double second = window_median(edit_ms, 1, kWindow);
        const double last = window_median(edit_ms, edit_ms.size() - kWindow, kWindow);
        state.counters["edit_2nd_ms"] = second;
        state.counters["edit_last_ms"] = last;
        state.counters["last_over_2nd"] = last / second;
        const auto flush_start = std::chrono::steady_clock::now();
        if (!store.flush_edits(scene)) state.SkipWithError("flush failed");
        state.counters["flush_ms"] = milliseconds_since(flush_start);
        state.counters["edit_layer_bytes"] =
            static_cast<double>(std::filesystem::file_size(folder / "Layers/edit.usda"));
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_DistinctEditAgainstTheSecond)->Arg(6000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovel

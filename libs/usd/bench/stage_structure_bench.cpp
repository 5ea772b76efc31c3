// Structural edits on a stage of 50,000 prims against the same edits on a
// stage of 500: a prim added, given a reference and removed, and a variant
// selection switched, each followed by the read that brings the stage up to
// date. The stage composes again only what the edit reaches, so the ratio
// stays near 1 however large the stage; a stage recomposing as a whole would
// show the size ratio (100). The first round on each stage is timed apart.
//
//   build/libs/usd/bench/tovel_usd_bench --benchmark_filter=StageStructuralEdit

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "libs/usd/usd/stage.hpp"

namespace tovel::usd::bench {
namespace {

constexpr int kChildrenPerGroup = 100;

// /World/G<g>/P<p>: groups of kChildrenPerGroup prims, and one prim with a
// variant set.
struct StructureScene {
    UsdStageRefPtr stage;
    int added = 0;

    explicit StructureScene(int prims) {
        std::string text = "#usda 1.0\ndef Xform \"World\"\n{\n";
        text += "    def \"V\" (variantSets = \"look\" variants = { string look = \"a\" }) {\n"
                "        variantSet \"look\" = { \"a\" { def \"InA\" {} } \"b\" { def \"InB\" {} } }\n    }\n";
        for (int g = 0; g < prims / kChildrenPerGroup; ++g) {
            text += "    def Xform \"G" + std::to_string(g) + "\"\n    {\n";
            for (int p = 0; p < kChildrenPerGroup; ++p)
                text += "        def Xform \"P" + std::to_string(p) + "\" { double3 xformOp:translate = (0, 0, 0) }\n";
            text += "    }\n";
        }
        text += "}\n";
        SdfLayerRefPtr root = SdfLayer::CreateAnonymous("structure.usda");
        root->ImportFromString(text);
        stage = UsdStage::Open(root);
    }

    // One round of structural edits, each read back; the time it took.
    double edit_round() {
        auto start = std::chrono::steady_clock::now();
        SdfPath path("/World/G0/Added" + std::to_string(++added));
        UsdPrim prim = stage->DefinePrim(path, TfToken("Xform"));
        benchmark::DoNotOptimize(stage->GetPrimAtPath(path).IsValid());
        prim.GetReferences().AddReference(SdfReference("", SdfPath("/World/G0/P1")));
        benchmark::DoNotOptimize(stage->GetPrimAtPath(path).GetChildren().size());
        UsdPrim v = stage->GetPrimAtPath(SdfPath("/World/V"));
        v.GetVariantSet("look").SetVariantSelection(added % 2 ? "b" : "a");
        benchmark::DoNotOptimize(stage->GetPrimAtPath(SdfPath("/World/V")).GetChildren().size());
        stage->RemovePrim(path);
        benchmark::DoNotOptimize(stage->GetPrimAtPath(path).IsValid());
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

void StageStructuralEditLargeOverSmall(benchmark::State& state) {
    StructureScene small(500), large(50000);
    // The first change a stage processes also builds the cache's record of
    // which index read what (composing a stage as a whole leaves it out):
    // a one-time cost, shown apart.
    double first_small = small.edit_round(), first_large = large.edit_round();
    double small_seconds = 0, large_seconds = 0;
    std::int64_t rounds = 0;
    for (auto _ : state) {
        small_seconds += small.edit_round();
        large_seconds += large.edit_round();
        ++rounds;
    }
    state.counters["small_us"] = 1e6 * small_seconds / double(rounds);
    state.counters["large_us"] = 1e6 * large_seconds / double(rounds);
    state.counters["ratio"] = large_seconds / small_seconds;
    state.counters["first_small_ms"] = 1e3 * first_small;
    state.counters["first_large_ms"] = 1e3 * first_large;
    state.counters["whole_recompositions"] = double(large.stage->GetRecomposeCounts().whole);
}
BENCHMARK(StageStructuralEditLargeOverSmall)->Iterations(200)->Unit(benchmark::kMicrosecond);

// A prim added under a parent that already has `siblings` children, and the
// read that finds it: the parent lists its children again, so this is what
// a wide parent makes every add cost.
double add_beside(int siblings, int adds) {
    std::string text = "#usda 1.0\ndef Xform \"World\"\n{\n";
    for (int p = 0; p < siblings; ++p) text += "    def Xform \"P" + std::to_string(p) + "\" {}\n";
    text += "}\n";
    SdfLayerRefPtr root = SdfLayer::CreateAnonymous("wide.usda");
    root->ImportFromString(text);
    UsdStageRefPtr stage = UsdStage::Open(root);
    // The first change builds the cache's record of reads; not counted.
    stage->DefinePrim(SdfPath("/World/First"), TfToken("Xform"));
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < adds; ++i) {
        const SdfPath path("/World/Added" + std::to_string(i));
        stage->DefinePrim(path, TfToken("Xform"));
        benchmark::DoNotOptimize(stage->GetPrimAtPath(path).IsValid());
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / adds;
}

// Microseconds per add beside 100 and beside 10,000 siblings, and their ratio.
void StageAddBesideManySiblings(benchmark::State& state) {
    double narrow = 0, wide = 0;
    for (auto _ : state) {
        narrow = add_beside(100, 200);
        wide = add_beside(10000, 200);
    }
    state.counters["beside_100_us"] = 1e6 * narrow;
    state.counters["beside_10000_us"] = 1e6 * wide;
    state.counters["ratio"] = wide / narrow;
}
BENCHMARK(StageAddBesideManySiblings)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovel::usd::bench

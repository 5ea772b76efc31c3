// Structural edits on a stage of 50,000 prims against the same edits on a
// stage of 500: a prim added, given a reference and removed, and a variant
// selection switched, each followed by the read that brings the stage up to
// date; and a prim that other prims target renamed or moved to another
// parent through the namespace editor. The stage composes again only what
// the edit reaches, and the editor finds the paths to fix without reading
// the whole layer, so the ratio stays near 1 however large the stage; a
// stage recomposing as a whole would show the size ratio (100). The first
// round on each stage is timed apart.
//
//   build/libs/usd/bench/tovel_usd_bench --benchmark_filter='StageStructuralEdit|StageNamespaceEdit'
//
// StageStructuralEditWithValueClips and StageStructuralEditWithRelocates run
// the structural rounds on stages where one prim takes its values from a
// value clip, and where the root layer relocates prims.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "libs/usd/usd/namespace_editor.hpp"
#include "libs/usd/usd/stage.hpp"

namespace tovel::usd::bench {
namespace {

constexpr int kChildrenPerGroup = 100;

// /World/G<g>/P<p>: groups of kChildrenPerGroup prims, and one prim with a
// variant set. The first prim of a few groups targets /World/G0/P5, the prim
// the namespace edits move, as material bindings and aim constraints would.
struct StructureScene {
    UsdStageRefPtr stage;
    int added = 0;
    SdfPath moved{"/World/G0/P5"};
    SdfPath pointer{"/World/G1/P0.aims"};
    SdfLayerRefPtr clip;

    // With `clips`, one prim takes its values from a value clip, as an
    // animation cache would; with `relocates`, the root layer moves one
    // prim of each of a few groups to a new name.
    enum class Extra { none, clips, relocates };
    explicit StructureScene(int prims, Extra extra = Extra::none) {
        std::string text = "#usda 1.0\n";
        if (extra == Extra::relocates) {
            text += "(\n    relocates = {";
            for (int g = 1; g <= 4; ++g)
                text += " </World/G" + std::to_string(g) + "/P9> : </World/G" + std::to_string(g) + "/Moved9>,";
            text.back() = ' ';
            text += "}\n)\n";
        }
        text += "def Xform \"World\"\n{\n";
        if (extra == Extra::clips) {
            clip = SdfLayer::CreateAnonymous("clip.usda");
            clip->ImportFromString("#usda 1.0\nover \"M\" { double v.timeSamples = { 0: 1, 10: 2 } }\n");
            text += "    def \"Animated\" (clips = { dictionary default = { asset[] assetPaths = [@" +
                    clip->GetIdentifier() + "@] string primPath = \"/M\" double2[] active = [(0, 0)] } }) {}\n";
        }
        text += "    def \"V\" (variantSets = \"look\" variants = { string look = \"a\" }) {\n"
                "        variantSet \"look\" = { \"a\" { def \"InA\" {} } \"b\" { def \"InB\" {} } }\n    }\n";
        for (int g = 0; g < prims / kChildrenPerGroup; ++g) {
            text += "    def Xform \"G" + std::to_string(g) + "\"\n    {\n";
            for (int p = 0; p < kChildrenPerGroup; ++p) {
                const bool points = p == 0 && g >= 1 && g <= 4;
                text += "        def Xform \"P" + std::to_string(p) + "\" { double3 xformOp:translate = (0, 0, 0)" +
                        (points ? " rel aims = [</World/G0/P5>, </World/G0/P5/Child>] }\n" : " }\n");
            }
            text += "    }\n";
        }
        text += "}\n";
        SdfLayerRefPtr root = SdfLayer::CreateAnonymous("structure.usda");
        if (!root->ImportFromString(text)) throw std::runtime_error("the scene's text does not read");
        stage = UsdStage::Open(root);
        if (extra == Extra::relocates && !stage->GetPrimAtPath(SdfPath("/World/G1/Moved9")))
            throw std::runtime_error("the relocated prim is not at its new path");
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

    // The moved prim goes to `to`, and the stage is read back: the prim at
    // its new path and a relationship that targets it.
    double move_round(const SdfPath& to) {
        const auto start = std::chrono::steady_clock::now();
        UsdNamespaceEditor editor(stage);
        editor.MovePrimAtPath(moved, to);
        if (!editor.ApplyEdits()) throw std::runtime_error("the namespace edit was refused");
        moved = to;
        benchmark::DoNotOptimize(stage->GetPrimAtPath(moved).IsValid());
        SdfPathVector targets;
        stage->GetRelationshipAtPath(pointer).GetTargets(&targets);
        if (targets.empty() || targets.front() != moved) throw std::runtime_error("the target did not follow");
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // Renamed back and forth between two names.
    double rename_round() { return move_round(moved.ReplaceName(TfToken(moved.GetName() == "P5" ? "Renamed" : "P5"))); }
    // Moved back and forth between two groups (named anew in the second,
    // which has a P5 of its own).
    double reparent_round() {
        const bool home = moved.GetParentPath().GetName() == "G0";
        return move_round(SdfPath(home ? "/World/G2/Moved" : "/World/G0/P5"));
    }
};

// Edit rounds on two scenes in turn: the seconds of each one's first round
// and the mean of the rest. The first change a stage processes also builds
// the cache's record of which index read what (composing a stage as a whole
// leaves it out): a one-time cost, shown apart.
struct RoundTimes {
    double first_a = 0, first_b = 0, mean_a = 0, mean_b = 0;
};
template <class RoundA, class RoundB>
RoundTimes time_rounds(benchmark::State& state, RoundA round_a, RoundB round_b) {
    RoundTimes out;
    out.first_a = round_a();
    out.first_b = round_b();
    std::int64_t rounds = 0;
    for (auto _ : state) {
        out.mean_a += round_a();
        out.mean_b += round_b();
        ++rounds;
    }
    out.mean_a /= double(rounds);
    out.mean_b /= double(rounds);
    return out;
}

// `round` on 500 prims and on 50,000, and the ratio. The first namespace
// edit of a layer also builds the layer's index of which fields name which
// paths: a one-time cost, timed apart on the large stage before its rounds
// (first_large_index_ms) when `index_first`.
void large_over_small(benchmark::State& state, double (StructureScene::*round)(), bool index_first = false,
                      StructureScene::Extra extra = StructureScene::Extra::none) {
    StructureScene small(500, extra), large(50000, extra);
    if (index_first) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(large.stage->GetRootLayer()->GetData().FieldsNamingAtOrBelow(large.moved).size());
        state.counters["first_large_index_ms"] =
            1e3 * std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const RoundTimes times = time_rounds(state, [&] { return (small.*round)(); }, [&] { return (large.*round)(); });
    state.counters["small_us"] = 1e6 * times.mean_a;
    state.counters["large_us"] = 1e6 * times.mean_b;
    state.counters["ratio"] = times.mean_b / times.mean_a;
    state.counters["first_small_ms"] = 1e3 * times.first_a;
    state.counters["first_large_ms"] = 1e3 * times.first_b;
    state.counters["whole_recompositions"] = double(large.stage->GetRecomposeCounts().whole);
}

void StageStructuralEditLargeOverSmall(benchmark::State& state) {
    large_over_small(state, &StructureScene::edit_round);
}
BENCHMARK(StageStructuralEditLargeOverSmall)->Iterations(200)->Unit(benchmark::kMicrosecond);

// The same rounds on stages where a prim reads value clips.
void StageStructuralEditWithValueClipsLargeOverSmall(benchmark::State& state) {
    large_over_small(state, &StructureScene::edit_round, false, StructureScene::Extra::clips);
}
BENCHMARK(StageStructuralEditWithValueClipsLargeOverSmall)->Iterations(200)->Unit(benchmark::kMicrosecond);

// The same rounds on stages whose root layer relocates prims.
void StageStructuralEditWithRelocatesLargeOverSmall(benchmark::State& state) {
    large_over_small(state, &StructureScene::edit_round, false, StructureScene::Extra::relocates);
}
BENCHMARK(StageStructuralEditWithRelocatesLargeOverSmall)->Iterations(200)->Unit(benchmark::kMicrosecond);

void StageNamespaceEditRenameLargeOverSmall(benchmark::State& state) {
    large_over_small(state, &StructureScene::rename_round, true);
}
BENCHMARK(StageNamespaceEditRenameLargeOverSmall)->Iterations(200)->Unit(benchmark::kMicrosecond);

void StageNamespaceEditReparentLargeOverSmall(benchmark::State& state) {
    large_over_small(state, &StructureScene::reparent_round, true);
}
BENCHMARK(StageNamespaceEditReparentLargeOverSmall)->Iterations(200)->Unit(benchmark::kMicrosecond);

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

// `count` prims of /World referencing one asset layer, as instances or as
// plain references, and edits of the asset read back through the last
// referencing prim. Instances share one prototype, so an edit below the
// asset's root composes its prims once; plain references compose their
// copies each.
struct SharedAssetScene {
    SdfLayerRefPtr asset = SdfLayer::CreateAnonymous("asset.usda");
    UsdStageRefPtr stage;
    SdfPath last;
    int added = 0;

    SharedAssetScene(int count, bool instanced) {
        std::string text = "#usda 1.0\n(defaultPrim = \"Asset\")\ndef Xform \"Asset\"\n{\n";
        for (int p = 0; p < 20; ++p) text += "    def Xform \"Part" + std::to_string(p) + "\" { double size = 1 }\n";
        text += "}\n";
        asset->ImportFromString(text);
        text = "#usda 1.0\ndef Xform \"World\"\n{\n";
        for (int i = 0; i < count; ++i)
            text += std::string("    def \"Copy") + std::to_string(i) + "\" (" + (instanced ? "instanceable = true " : "") +
                    "references = @" + asset->GetIdentifier() + "@) {}\n";
        text += "}\n";
        SdfLayerRefPtr root = SdfLayer::CreateAnonymous("shared.usda");
        root->ImportFromString(text);
        stage = UsdStage::Open(root);
        last = SdfPath("/World/Copy" + std::to_string(count - 1));
    }

    // A new kind at the asset's root prim, which every referencing prim
    // composes again (instances keep their prototype), read back.
    double root_round() {
        const auto start = std::chrono::steady_clock::now();
        asset->SetField(SdfPath("/Asset"), SdfFieldKeys().Kind, VtValue(TfToken(++added % 2 ? "component" : "group")));
        benchmark::DoNotOptimize(stage->GetPrimAtPath(last.AppendChild(TfToken("Part0"))).IsValid());
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    // A prim added below the asset's root and removed.
    double edit_round() {
        const auto start = std::chrono::steady_clock::now();
        const TfToken name("Added" + std::to_string(++added));
        const SdfPath in_asset = SdfPath("/Asset").AppendChild(name);
        asset->CreateSpec(in_asset, SdfSpecType::Prim);
        asset->SetField(in_asset, SdfFieldKeys().Specifier, VtValue(SdfSpecifier::Def));
        benchmark::DoNotOptimize(stage->GetPrimAtPath(last.AppendChild(name)).IsValid());
        asset->DeleteSpec(in_asset);
        benchmark::DoNotOptimize(stage->GetPrimAtPath(last.AppendChild(name)).IsValid());
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

// Microseconds per `round` on 1,000 instances of the asset and on 1,000
// plain references to it, their ratio, and the whole recompositions the
// edits made on each stage (none: both compose in place).
void instanced_over_plain(benchmark::State& state, double (SharedAssetScene::*round)()) {
    SharedAssetScene instanced(1000, true), plain(1000, false);
    const RoundTimes times =
        time_rounds(state, [&] { return (instanced.*round)(); }, [&] { return (plain.*round)(); });
    state.counters["instanced_us"] = 1e6 * times.mean_a;
    state.counters["plain_us"] = 1e6 * times.mean_b;
    state.counters["plain_over_instanced"] = times.mean_b / times.mean_a;
    // Opening each stage was one.
    state.counters["instanced_whole"] = double(instanced.stage->GetRecomposeCounts().whole - 1);
    state.counters["plain_whole"] = double(plain.stage->GetRecomposeCounts().whole - 1);
}

void StageStructuralEditOfAnInstancedAsset(benchmark::State& state) {
    instanced_over_plain(state, &SharedAssetScene::edit_round);
}
BENCHMARK(StageStructuralEditOfAnInstancedAsset)->Iterations(50)->Unit(benchmark::kMicrosecond);

// A new kind at the asset's root prim: every instance composes again, and
// the prototype is built again from the first.
void StageStructuralEditOfAnInstancedAssetsRoot(benchmark::State& state) {
    instanced_over_plain(state, &SharedAssetScene::root_round);
}
BENCHMARK(StageStructuralEditOfAnInstancedAssetsRoot)->Iterations(50)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tovel::usd::bench

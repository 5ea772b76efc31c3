// The local stage mirror on a 51,111-prim stage six levels deep (/World, then
// ten children per prim for four levels and four below the last), beside the
// floor: copying that stage's flat details and node tree once. Insert (an
// add under a prim at level five), move (renaming a level-two prim with its
// 5,111-prim subtree) and remove (the same subtree) are each timed without
// the copy they start from. The goal for each is at most 3 times the floor;
// all times are printed.

#include <benchmark/benchmark.h>

#include <string>

#include "apps/usd_editor/model/edits/local_stage_mirror.hpp"

namespace tovel::editor {
namespace {

StageInspection makeStage() {
    StageInspection stage;
    stage.layers.resize(2);
    stage.layers[0].identifier = "root";
    stage.layers[1].identifier = "sub";
    const auto prim = [&](const std::string& path, const std::string& parent) {
        UsdPrimDetail detail;
        detail.path = path;
        detail.name = path.substr(path.rfind('/') + 1);
        detail.parent = parent;
        detail.typeName = "Xform";
        detail.entityPath = path;
        detail.badges = {"entity"};
        stage.prims.push_back(detail);
        UsdPrimNode node;
        node.path = path;
        node.name = detail.name;
        node.parent = parent;
        node.typeName = "Xform";
        node.definingLayer = "root";
        return node;
    };
    // Builds level by level, children before they are moved into parents.
    const auto level = [&](UsdPrimNode& parent, int count, const std::string& letter, auto&& below) -> void {
        for (int i = 0; i < count; ++i) {
            UsdPrimNode child = prim(parent.path + "/" + letter + std::to_string(i), parent.path);
            below(child);
            parent.children.push_back(std::move(child));
        }
    };
    UsdPrimNode world = prim("/World", "/");
    level(world, 10, "A", [&](UsdPrimNode& a) {
        level(a, 10, "B", [&](UsdPrimNode& b) {
            level(b, 10, "C", [&](UsdPrimNode& c) {
                level(c, 10, "D", [&](UsdPrimNode& d) { level(d, 4, "E", [](UsdPrimNode&) {}); });
            });
        });
    });
    stage.rootPrims.push_back(std::move(world));
    return stage;
}

const StageInspection& stage() {
    static const StageInspection made = makeStage();
    return made;
}

void BM_CopyStage(benchmark::State& state) {
    stage();
    for (auto _ : state) {
        std::vector<UsdPrimDetail> prims = stage().prims;
        std::vector<UsdPrimNode> tree = stage().rootPrims;
        benchmark::DoNotOptimize(prims);
        benchmark::DoNotOptimize(tree);
    }
    state.counters["prims"] = static_cast<double>(stage().prims.size());
}
BENCHMARK(BM_CopyStage)->Iterations(5)->Unit(benchmark::kMillisecond);

template <typename Change>
void timeChange(benchmark::State& state, Change change) {
    stage();
    for (auto _ : state) {
        state.PauseTiming();
        StageInspection copy = stage();
        state.ResumeTiming();
        benchmark::DoNotOptimize(change(copy));
        state.PauseTiming();
        copy = {};  // destruction is not part of the change
        state.ResumeTiming();
    }
}

void BM_InsertPrim(benchmark::State& state) {
    PrimAtomicOperation operation;
    operation.kind = PrimOperationKind::add;
    operation.parentPath = "/World/A9/B9/C9/D9";
    operation.primName = "New";
    operation.primitiveKind = "cube";
    timeChange(state, [&](StageInspection& copy) { return insertPrimInLocalStage(copy, operation, "sub"); });
}
BENCHMARK(BM_InsertPrim)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_MovePrim(benchmark::State& state) {
    timeChange(state, [](StageInspection& copy) { return movePrimInLocalStage(copy, "/World/A5", "/World", "Moved"); });
}
BENCHMARK(BM_MovePrim)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_RemovePrim(benchmark::State& state) {
    timeChange(state, [](StageInspection& copy) { return removePrimFromLocalStage(copy, "/World/A5"); });
}
BENCHMARK(BM_RemovePrim)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovel::editor

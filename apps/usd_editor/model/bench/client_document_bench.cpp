// makeSnapshot over 10,000 prims five levels deep with 2,000 project and 2,000
// stage assets, beside the floor: copying the same prims, tree nodes and
// assets into hash maps by path. The goal is at most 4 times the floor; both
// times are printed as counters.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <unordered_map>

#include "apps/usd_editor/model/document/client_document_snapshot.hpp"

namespace tovel::editor {
namespace {

struct Inputs {
    StageInspection stage;
    std::vector<ProjectAssetItem> projectAssets;
};

// `roots` roots, each with 10 children, 10 grandchildren, then 10 at level
// four (1,000 nodes a root over four levels below the roots' parent = five
// levels deep), and `assets` stage and project assets.
Inputs makeInputs(int roots = 10, int assets = 2000) {
    Inputs inputs;
    auto addPrim = [&](const std::string& path) {
        UsdPrimDetail detail;
        detail.path = path;
        detail.name = path.substr(path.rfind('/') + 1);
        detail.entityPath = path;
        inputs.stage.prims.push_back(detail);
        UsdPrimNode node;
        node.path = path;
        node.name = detail.name;
        return node;
    };
    for (int a = 0; a < roots; ++a) {
        UsdPrimNode root = addPrim("/R" + std::to_string(a));
        for (int b = 0; b < 10; ++b) {
            UsdPrimNode one = addPrim(root.path + "/A" + std::to_string(b));
            for (int c = 0; c < 10; ++c) {
                UsdPrimNode two = addPrim(one.path + "/B" + std::to_string(c));
                for (int d = 0; d < 10; ++d) two.children.push_back(addPrim(two.path + "/C" + std::to_string(d)));
                one.children.push_back(std::move(two));
            }
            root.children.push_back(std::move(one));
        }
        inputs.stage.rootPrims.push_back(std::move(root));
    }
    for (int i = 0; i < assets; ++i) {
        UsdAsset asset;
        asset.id = static_cast<std::uint64_t>(i + 1);
        asset.path = "/World/TovelAssets/asset" + std::to_string(i);
        asset.name = "asset" + std::to_string(i) + ".fbx";
        asset.kind = i % 10 == 0 ? "material" : "mesh";
        asset.source = "./Assets/Folder" + std::to_string(i % 20) + "/asset" + std::to_string(i) + ".fbx";
        asset.hasBoundsMetadata = true;
        inputs.stage.assets.push_back(asset);
        ProjectAssetItem item;
        item.path = "Assets/Folder" + std::to_string(i % 20) + "/asset" + std::to_string(i) + ".fbx";
        item.name = "asset" + std::to_string(i) + ".fbx";
        item.folder = "Assets/Folder" + std::to_string(i % 20);
        item.kind = "Mesh";
        inputs.projectAssets.push_back(item);
    }
    return inputs;
}

const Inputs& inputs() {
    static const Inputs made = makeInputs();
    return made;
}

void BM_CopyIntoHashMaps(benchmark::State& state) {
    inputs();  // built before the timed loop
    for (auto _ : state) {
        TextMap<UsdPrimDetail> prims;
        TextMap<UsdPrimNode> nodes;
        TextMap<UsdAsset> stageAssets;
        TextMap<ProjectAssetItem> projectAssets;
        prims.reserve(inputs().stage.prims.size());
        for (const auto& prim : inputs().stage.prims) prims.emplace(prim.path, prim);
        std::vector<const UsdPrimNode*> stack;
        for (const auto& root : inputs().stage.rootPrims) stack.push_back(&root);
        while (!stack.empty()) {
            const UsdPrimNode* node = stack.back();
            stack.pop_back();
            nodes.emplace(node->path, *node);
            for (const auto& child : node->children) stack.push_back(&child);
        }
        for (const auto& asset : inputs().stage.assets) stageAssets.emplace(asset.path, asset);
        for (const auto& item : inputs().projectAssets) projectAssets.emplace(item.path, item);
        benchmark::DoNotOptimize(prims);
        benchmark::DoNotOptimize(nodes);
    }
}
BENCHMARK(BM_CopyIntoHashMaps)->Iterations(1)->Unit(benchmark::kMillisecond);

// The builder owns its input and hands it over: the copy is made outside the
// timed part, the snapshot's own tables and its destruction inside it.
void BM_MakeSnapshot(benchmark::State& state) {
    inputs();
    for (auto _ : state) {
        state.PauseTiming();
        StageInspection stage = inputs().stage;
        std::vector<ProjectAssetItem> assets = inputs().projectAssets;
        state.ResumeTiming();
        benchmark::DoNotOptimize(makeSnapshot(std::move(stage), std::move(assets)));
    }
}
BENCHMARK(BM_MakeSnapshot)->Iterations(1)->Unit(benchmark::kMillisecond);

// A file added to the project (an asset imported) while the stage is the
// one shown, on 55,550 prims with 200 assets: the project's part and what
// the stage's assets decide are indexed again, the prims' tables and the
// hierarchy brought over. It should cost what the assets cost, not the
// prims ("vs_build" is its time over a whole build's, "build_ms").
void BM_ProjectChangeBroughtOver(benchmark::State& state) {
    static const Inputs large = makeInputs(50, 200);
    const EditorClientDocumentSnapshot shown = makeSnapshot(large.stage, large.projectAssets);
    double brought = 0;
    double built = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<ProjectAssetItem> assets = large.projectAssets;
        ProjectAssetItem imported;
        imported.path = "Assets/Imported/rock.fbx";
        imported.name = "rock.fbx";
        imported.folder = "Assets/Imported";
        imported.kind = "Mesh";
        assets.push_back(imported);
        StageInspection stage = shown.stage;
        StageInspection fresh = shown.stage;
        std::vector<ProjectAssetItem> freshAssets = assets;
        auto started = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(makeSnapshot(std::move(fresh), std::move(freshAssets)));
        built += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        state.ResumeTiming();
        started = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(withStageAndProject(shown, std::move(stage), std::move(assets)));
        brought += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    }
    state.counters["build_ms"] = built / static_cast<double>(state.iterations());
    state.counters["vs_build"] = brought / built;
}
BENCHMARK(BM_ProjectChangeBroughtOver)->Iterations(5)->Unit(benchmark::kMillisecond);


}  // namespace
}  // namespace tovel::editor

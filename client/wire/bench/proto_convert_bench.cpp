// Conversion of a large scene in both directions: a runtime reads every
// snapshot of its update stream through from_proto, so its cost adds to the
// time a scene takes to appear.

#include "client/wire/proto_convert.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// The proportions stay the same at both benchmark sizes: 1000 entities give 10 groups and 100
// assets with 4096 zero bytes each, 20000 give 200 groups and 2000 assets.
tovel::CookedSceneSnapshot large_snapshot(int entities) {
    tovel::CookedSceneSnapshot snapshot;
    snapshot.revision = 1;
    for (int i = 0; i < entities; ++i) {
        tovel::CookedEntity entity;
        entity.entity_path = "/World/Group" + std::to_string(i / 100) + "/Item" + std::to_string(i);
        entity.entity_id = tovel::make_stable_entity_id(entity.entity_path);
        // The parent is a plain counter, so entity 250 gets parent 3; it is not the id that
        // make_stable_entity_id would derive from a group path.
        entity.parent_id = tovel::StableEntityId{static_cast<std::uint64_t>(i / 100 + 1)};
        entity.components = {{tovel::make_component_type_id("Transform"), std::vector<std::byte>(40)},
                             {tovel::make_component_type_id("RenderShape"), std::vector<std::byte>(64)}};
        snapshot.entities.push_back(std::move(entity));
    }
    for (int i = 0; i < entities / 10; ++i) {
        tovel::CookedAssetBlob asset;
        asset.asset_id = tovel::StableAssetId{static_cast<std::uint64_t>(i + 1)};
        asset.kind = tovel::AssetKind::mesh;
        asset.name = "Mesh" + std::to_string(i);
        asset.compressed_payload.resize(4096);
        tovel::DerivedArtifactDescriptor descriptor;
        descriptor.logical_asset_id = asset.asset_id;
        descriptor.runtime_requirements = {"mesh.index-u32", "mesh.vertex-layout.packed-world-lit-v2"};
        // Holding mesh metadata sends each descriptor through the GPU mesh branch, so the nested
        // conversion is measured too.
        descriptor.metadata = tovel::GpuMeshArtifactMetadata{};
        asset.representations.push_back(descriptor);
        snapshot.assets.push_back(std::move(asset));
    }
    return snapshot;
}

void BM_SnapshotToProto(benchmark::State& state) {
    const auto snapshot = large_snapshot(static_cast<int>(state.range(0)));
    // The snapshot is built before the loop, so only to_proto is timed, including its UTF-8 walk
    // over the finished message.
    for (auto _ : state) benchmark::DoNotOptimize(tovel::transport::to_proto(snapshot));
    // Items are entities, so the reported rate spreads the cost of the assets over them.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SnapshotToProto)->Arg(1000)->Arg(20000);

void BM_SnapshotFromProto(benchmark::State& state) {
    // The message is made once, outside the timed loop. from_proto gets a message object, so
    // parsing it from bytes is not part of the result.
    const auto message = tovel::transport::to_proto(large_snapshot(static_cast<int>(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(tovel::transport::from_proto(message));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SnapshotFromProto)->Arg(1000)->Arg(20000);

}  // namespace

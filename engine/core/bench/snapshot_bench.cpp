// Encoding and decoding a 10,000-entity cooked snapshot, the size of a large
// scene's first load. Each entity has a name, a transform, a mesh, a material
// binding and a rigid body. Reports megabytes (10^6 bytes) of snapshot per
// second in the "MB/s" column.

#include "engine/core/scene/component_payloads.hpp"
#include "engine/core/scene/cooked_scene_payloads.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace tovel;

constexpr int kEntities = 10000;

CookedSceneSnapshot make_snapshot() {
    CookedSceneSnapshot snapshot;
    snapshot.revision = 42;
    snapshot.entities.reserve(kEntities);
    for (int i = 0; i < kEntities; ++i) {
        const std::string path = "/World/Props/Crate_" + std::to_string(i);
        const std::string mesh_path = "meshes/crate_" + std::to_string(i % 50) + ".fbx";
        const std::string material_path = "/World/Looks/Material_" + std::to_string(i % 20);
        CookedEntity entity;
        entity.entity_id = make_stable_entity_id(path);
        if (i > 0) entity.parent_id = make_stable_entity_id("/World/Props");
        entity.entity_path = path;
        const float f = static_cast<float>(i);
        RigidBody body;
        body.mass = 1.0f + f * 0.01f;
        body.friction = 0.5f;
        body.collider_dimensions = {1, 1, 1};
        entity.components = {
            {component_type_id_of<Name>(), encode_name_payload({"Crate_" + std::to_string(i)})},
            {component_type_id_of<Transform>(), encode_transform_payload({{f, 0.5f, -f}, {0, f * 0.1f, 0}, {1, 1, 1}})},
            {component_type_id_of<MeshAsset>(),
             encode_mesh_asset_payload({make_stable_asset_id(mesh_path), mesh_path, {1, 1, 1}})},
            {component_type_id_of<MaterialBinding>(),
             encode_material_binding_payload({make_stable_asset_id(material_path), material_path})},
            {component_type_id_of<RigidBody>(), encode_rigid_body_payload(body)},
        };
        snapshot.entities.push_back(std::move(entity));
    }
    return snapshot;
}

const CookedSceneSnapshot& snapshot() {
    static const CookedSceneSnapshot value = make_snapshot();
    return value;
}

const std::vector<std::byte>& encoded() {
    static const std::vector<std::byte> value = encode_snapshot(snapshot());
    return value;
}

void report(benchmark::State& state, std::size_t bytes) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["MB/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * bytes) / 1e6, benchmark::Counter::kIsRate);
    state.counters["snapshot_bytes"] = static_cast<double>(bytes);
}

void BM_EncodeSnapshot(benchmark::State& state) {
    const auto& input = snapshot();
    for (auto _ : state) {
        auto bytes = encode_snapshot(input);
        benchmark::DoNotOptimize(bytes.data());
    }
    report(state, encoded().size());
}
BENCHMARK(BM_EncodeSnapshot)->Unit(benchmark::kMillisecond);

void BM_DecodeSnapshot(benchmark::State& state) {
    const auto& bytes = encoded();
    for (auto _ : state) {
        auto decoded = decode_snapshot(bytes);
        benchmark::DoNotOptimize(decoded.entities.data());
    }
    report(state, bytes.size());
}
BENCHMARK(BM_DecodeSnapshot)->Unit(benchmark::kMillisecond);

// The snapshot and then every component payload in it, as a runtime does on load.
void BM_DecodeSnapshotAndComponents(benchmark::State& state) {
    const auto& bytes = encoded();
    for (auto _ : state) {
        const auto decoded = decode_snapshot(bytes);
        for (const auto& entity : decoded.entities) {
            const auto& c = entity.components;
            benchmark::DoNotOptimize(decode_name_payload(c[0].payload).value.size());
            benchmark::DoNotOptimize(decode_transform_payload(c[1].payload).translation[0]);
            benchmark::DoNotOptimize(decode_mesh_asset_payload(c[2].payload).asset_id);
            benchmark::DoNotOptimize(decode_material_binding_payload(c[3].payload).material_id);
            benchmark::DoNotOptimize(decode_rigid_body_payload(c[4].payload).mass);
        }
    }
    report(state, bytes.size());
}
BENCHMARK(BM_DecodeSnapshotAndComponents)->Unit(benchmark::kMillisecond);

}  // namespace

// Encoding and decoding a 10,000-entity cooked snapshot, the size of a large
// scene's first load. Each entity has a name, a transform, a mesh, a material
// binding and a rigid body. Reports megabytes (10^6 bytes) of snapshot per
// second in the "MB/s" column.

#include "engine/core/bench/crate_snapshot.hpp"
#include "engine/core/scene/cooked_scene_payloads.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace tovel;

constexpr int kEntities = 10000;

const CookedSceneSnapshot& snapshot() {
    static const CookedSceneSnapshot value = bench::make_crate_snapshot(kEntities);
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

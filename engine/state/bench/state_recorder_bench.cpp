// Recording the 10,000-entity capsule (with 20 assets of 64 KiB payloads,
// shared by every record) 100 times, against encoding it 100 times. Reports
// both times per capsule and their ratio, which should stay at or below 1.5
// ("record/encode").

#include "engine/state/bench/state_bench_world.hpp"
#include "engine/state/runtime_capsule_codec.hpp"
#include "engine/state/runtime_state_recorder.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

using namespace tovel;
using Clock = std::chrono::steady_clock;

constexpr int kRecords = 100;
// This is 128 MiB. The 20 payloads of 64 KiB come to 1.25 MiB, so 100 separate copies of them
// would take 125 MiB before a single entity is counted.
constexpr std::uint64_t kBudget = 134217728;

RuntimeCapsule capsule_with_assets() {
    auto capsule = bench::make_capsule(bench::make_snapshot());
    for (int i = 0; i < 20; ++i) {
        CookedAssetBlob asset;
        asset.asset_id = make_stable_asset_id("meshes/crate_" + std::to_string(i) + ".fbx");
        asset.kind = AssetKind::mesh;
        // The payloads are identical bytes, so the hash is not computed from them but simply
        // numbered from 1, which keeps the assets distinct.
        asset.content_hash = static_cast<std::uint64_t>(i) + 1;
        asset.compressed_payload.assign(64 * 1024, std::byte{0x5a});
        // Read from the vector, so it has to follow the assign; it becomes 65536.
        asset.compressed_size = asset.compressed_payload.size();
        capsule.state.assets.push_back(std::move(asset));
    }
    return capsule;
}

void BM_Record100VsEncode100(benchmark::State& state) {
    auto capsule = capsule_with_assets();
    double record_seconds = 0, encode_seconds = 0;
    for (auto _ : state) {
        // A fresh recorder per iteration means each batch of 100 starts from an empty history. Its
        // construction and destruction stay outside the timed spans.
        RuntimeStateRecorder recorder(kBudget);
        for (int i = 0; i < kRecords; ++i) {
            // Only the tick changes between records, from 0 to 99; the encode loop then works on
            // the capsule as the last record left it.
            capsule.state.tick = static_cast<std::uint64_t>(i);
            const auto start = Clock::now();
            recorder.record(capsule);
            record_seconds += std::chrono::duration<double>(Clock::now() - start).count();
        }
        benchmark::DoNotOptimize(recorder.byte_total());
        for (int i = 0; i < kRecords; ++i) {
            const auto start = Clock::now();
            const auto bytes = encode_runtime_capsule(capsule);
            encode_seconds += std::chrono::duration<double>(Clock::now() - start).count();
            benchmark::DoNotOptimize(bytes.data());
        }
    }
    const double runs = static_cast<double>(state.iterations()) * kRecords;
    state.counters["record_ms"] = record_seconds / runs * 1e3;
    state.counters["encode_ms"] = encode_seconds / runs * 1e3;
    state.counters["record/encode"] = record_seconds / encode_seconds;
}
// The fixed count replaces the library's own choice of iterations and gives 200 records and 200
// encodes in total.
BENCHMARK(BM_Record100VsEncode100)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

// Encoding and decoding a capsule of the 10,000-entity world against the
// cooked snapshot codec on the same entities. Each benchmark times both codecs
// in the same iterations and reports both in MB/s (10^6 bytes of their own
// encoding per second), and their ratio: the capsule codec should reach at
// least half the snapshot codec's rate ("capsule/snapshot" >= 0.5).

#include "engine/core/scene/cooked_scene_payloads.hpp"
#include "engine/state/bench/state_bench_world.hpp"
#include "engine/state/runtime_capsule_codec.hpp"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using namespace tovel;
using Clock = std::chrono::steady_clock;

const CookedSceneSnapshot& snapshot() {
    static const CookedSceneSnapshot value = bench::make_snapshot();
    return value;
}

const RuntimeCapsule& capsule() {
    static const RuntimeCapsule value = bench::make_capsule(snapshot());
    return value;
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void report(benchmark::State& state, double capsule_bytes, double capsule_seconds, double snapshot_bytes,
            double snapshot_seconds) {
    const double capsule_rate = capsule_bytes / capsule_seconds / 1e6;
    const double snapshot_rate = snapshot_bytes / snapshot_seconds / 1e6;
    state.counters["capsule_MB/s"] = capsule_rate;
    state.counters["snapshot_MB/s"] = snapshot_rate;
    state.counters["capsule/snapshot"] = capsule_rate / snapshot_rate;
}

void BM_EncodeCapsuleVsSnapshot(benchmark::State& state) {
    double capsule_seconds = 0, snapshot_seconds = 0, capsule_bytes = 0, snapshot_bytes = 0;
    for (auto _ : state) {
        // Each result is released before the other codec runs, so both find
        // the allocator in the same state.
        {
            const auto start = Clock::now();
            const auto encoded = encode_runtime_capsule(capsule());
            capsule_seconds += seconds_since(start);
            capsule_bytes += static_cast<double>(encoded.size());
            benchmark::DoNotOptimize(encoded.data());
        }
        {
            const auto start = Clock::now();
            const auto encoded = encode_snapshot(snapshot());
            snapshot_seconds += seconds_since(start);
            snapshot_bytes += static_cast<double>(encoded.size());
            benchmark::DoNotOptimize(encoded.data());
        }
    }
    report(state, capsule_bytes, capsule_seconds, snapshot_bytes, snapshot_seconds);
}
BENCHMARK(BM_EncodeCapsuleVsSnapshot)->Unit(benchmark::kMillisecond);

void BM_DecodeCapsuleVsSnapshot(benchmark::State& state) {
    const auto capsule_bytes = encode_runtime_capsule(capsule());
    const auto snapshot_bytes = encode_snapshot(snapshot());
    double capsule_seconds = 0, snapshot_seconds = 0, capsule_total = 0, snapshot_total = 0;
    for (auto _ : state) {
        {
            const auto start = Clock::now();
            const auto decoded = decode_runtime_capsule(capsule_bytes);
            benchmark::DoNotOptimize(decoded.state.entities.data());
            capsule_seconds += seconds_since(start);
        }
        {
            const auto start = Clock::now();
            const auto decoded = decode_snapshot(snapshot_bytes);
            benchmark::DoNotOptimize(decoded.entities.data());
            snapshot_seconds += seconds_since(start);
        }
        capsule_total += static_cast<double>(capsule_bytes.size());
        snapshot_total += static_cast<double>(snapshot_bytes.size());
    }
    report(state, capsule_total, capsule_seconds, snapshot_total, snapshot_seconds);
}
BENCHMARK(BM_DecodeCapsuleVsSnapshot)->Unit(benchmark::kMillisecond);

}  // namespace

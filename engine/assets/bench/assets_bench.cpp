// Decode throughput of the worker pool against one thread, and the cost of
// mixing a full set of voices against a plain gain-and-add loop.

#include "engine/assets/audio_mix.hpp"
#include "engine/assets/decode_workers.hpp"
#include "engine/core/audio/decoded_audio_clip.hpp"
#include "engine/core/mesh/gpu_mesh_artifact.hpp"
#include "engine/core/tests/mesh_geometry_test_support.hpp"

#include <benchmark/benchmark.h>

#include <cmath>

namespace tovel::runtime {
namespace {

// Eight batches of kBatch; the pool benchmark steps through whole batches and expects exactly this
// many valid results, so keep it a multiple of kBatch.
constexpr int kMeshCount = 512;
constexpr std::size_t kBatch = 64; // bounds the memory of queued copies and results

// Artifacts are bound to their asset, so each batch slot has its own: 142 x
// 142 = 20,164 vertices each.
const std::vector<std::vector<std::byte>>& mesh_artifacts() {
    // Built once, on the first call. Both mesh benchmarks make that call outside their timed
    // sections, so encoding never counts as decoding.
    static const std::vector<std::vector<std::byte>> artifacts = [] {
        std::vector<std::vector<std::byte>> out;
        const MeshGeometry grid = test::grid_mesh(141);
        for (std::size_t k = 0; k < kBatch; ++k) {
            out.push_back(encode_gpu_mesh_artifact(StableAssetId{k + 1}, 1, grid));
        }
        return out;
    }();
    return artifacts;
}

// Indexes wrap around the batch: i = 70 gives slot 6 and asset id 7. The id and the hash must
// match what mesh_artifacts encoded for that slot.
CookedAssetBlob mesh_blob(int i) {
    const auto slot = static_cast<std::size_t>(i) % kBatch;
    CookedAssetBlob blob;
    blob.asset_id = StableAssetId{slot + 1};
    blob.kind = AssetKind::mesh;
    blob.content_hash = 1;
    blob.compressed_payload = mesh_artifacts()[slot];
    return blob;
}

void BM_DecodeMeshesOneThread(benchmark::State& state) {
    std::vector<CookedAssetBlob> blobs;
    for (std::size_t k = 0; k < kBatch; ++k) blobs.push_back(mesh_blob(static_cast<int>(k)));
    for (auto _ : state) {
        for (int i = 0; i < kMeshCount; ++i) {
            MeshDecodeResult result = decode_mesh_asset_payload(blobs[static_cast<std::size_t>(i) % kBatch]);
            if (!result.valid) state.SkipWithError("decode failed");
        }
    }
    // The library multiplies this by the iterations and divides by the elapsed time, so it reads
    // as meshes decoded per second.
    state.counters["meshes_per_s"] = benchmark::Counter(kMeshCount, benchmark::Counter::kIsIterationInvariantRate);
}
// Real time drives the rate, while the CPU column covers the whole process. Both mesh benchmarks
// are registered alike so that their numbers compare, worker threads included.
BENCHMARK(BM_DecodeMeshesOneThread)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_DecodeMeshesWorkerPool(benchmark::State& state) {
    DecodeWorkerPool pool;
    pool.start(static_cast<unsigned>(state.range(0)));
    // Lives outside the loops so that a batch's results are freed in the next paused section and
    // not while the clock runs.
    std::vector<CompletedMeshDecodeWorkItem> finished;
    for (auto _ : state) {
        std::size_t done = 0;
        for (int first = 0; first < kMeshCount; first += static_cast<int>(kBatch)) {
            // Copying the payloads in, and freeing those copies again, is the
            // caller's cost, not the pool's: the one-thread run decodes the
            // same blobs in place.
            state.PauseTiming();
            finished.clear();
            std::vector<CookedAssetBlob> blobs;
            for (std::size_t k = 0; k < kBatch; ++k) blobs.push_back(mesh_blob(first + static_cast<int>(k)));
            state.ResumeTiming();
            for (CookedAssetBlob& blob : blobs) pool.enqueue_mesh_decode_work(std::move(blob));
            // The 64 blobs of a batch have different asset ids, so none is dropped as already
            // waiting and the count does reach kBatch. Taking them all leaves the queue empty for
            // the next batch.
            pool.wait_until([](const DecodeWorkerPool::Counts& c) { return c.completed_meshes >= kBatch; });
            finished = pool.take_completed_meshes(kBatch);
            for (const auto& item : finished) done += item.result.valid ? 1 : 0;
        }
        if (done != kMeshCount) state.SkipWithError("decode failed");
    }
    state.counters["meshes_per_s"] = benchmark::Counter(kMeshCount, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DecodeMeshesWorkerPool)->Arg(8)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

constexpr int kVoices = 64;
constexpr int kBlockFrames = 1024;
// 1024 frames at 48 kHz last about 21.3 ms, the time in which a block has to be mixed.
constexpr double kBlockSeconds = kBlockFrames / 48000.0;

// Each clip holds four seconds of stereo, 384,000 interleaved floats, so the 64 clips take about
// 98 MB. The factor v + 1 gives each voice its own waveform.
std::vector<std::shared_ptr<DecodedAudioClip>> voice_clips() {
    std::vector<std::shared_ptr<DecodedAudioClip>> clips;
    for (int v = 0; v < kVoices; ++v) {
        auto clip = std::make_shared<DecodedAudioClip>();
        clip->channels = 2;
        clip->has_loop = true;
        clip->loop_end_frame = 48000 * 4;
        for (int i = 0; i < 48000 * 4; ++i) {
            clip->samples.push_back(0.01f * std::sin(static_cast<float>(i * (v + 1)) * 0.001f));
            clip->samples.push_back(0.01f * std::cos(static_cast<float>(i * (v + 1)) * 0.001f));
        }
        clips.push_back(std::move(clip));
    }
    return clips;
}

void BM_Mix64StereoVoices(benchmark::State& state) {
    const auto clips = voice_clips();
    std::vector<AudioPlaybackVoice> voices(kVoices);
    for (int v = 0; v < kVoices; ++v) {
        voices[v].source = clips[v];
        voices[v].loop = true;
        voices[v].target_gain = 0.5f;
        // Even voices are spatial and odd ones are not, so the measurement covers an equal mix of
        // both.
        voices[v].spatial = (v % 2) == 0;
        voices[v].target_left = 0.8f;
        voices[v].target_right = 0.6f;
    }
    std::vector<float> block(2 * kBlockFrames);
    // Voices are set up once and carried from block to block, while the block is zeroed each time
    // because mixing adds into it.
    for (auto _ : state) {
        std::fill(block.begin(), block.end(), 0.0f);
        for (auto& voice : voices) mix_audio_voice(block, 2, 48000, voice);
        finalize_audio_mix(block);
        benchmark::DoNotOptimize(block.data());
    }
    // Inverting the rate gives the time per iteration divided by the block's duration: 213
    // microseconds per block reads as about 0.01, or one percent of the time available.
    state.counters["share_of_block"] = benchmark::Counter(
        kBlockSeconds,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Mix64StereoVoices)->Unit(benchmark::kMicrosecond);

// The lower bound for the mixer: the same clips and block size, but one fixed gain and one read
// position shared by all clips.
void BM_PlainGainAdd64StereoVoices(benchmark::State& state) {
    const auto clips = voice_clips();
    std::vector<float> block(2 * kBlockFrames);
    std::size_t offset = 0;
    for (auto _ : state) {
        std::fill(block.begin(), block.end(), 0.0f);
        for (const auto& clip : clips) {
            const float* in = clip->samples.data() + offset;
            for (std::size_t s = 0; s < block.size(); ++s) block[s] += in[s] * 0.5f;
        }
        // The modulus is 384,000 - 2,048 = 381,952, so the offset is at most 381,951 and a whole
        // block can still be read behind it. Both terms are even, so the offset stays on a left
        // sample.
        offset = (offset + block.size()) % (clips[0]->samples.size() - block.size());
        benchmark::DoNotOptimize(block.data());
    }
    state.counters["share_of_block"] = benchmark::Counter(
        kBlockSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlainGainAdd64StereoVoices)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tovel::runtime

#pragma once

// Sound assets turned into shared streaming sources: the audio source cache,
// the metadata fetch through the host with failure backoff, and the host
// entries for sound metadata and for byte-range completions.
//
// `_locked` functions run on the main thread with the renderer state mutex
// held; the two host entries lock for themselves and may run on any thread.

#include "engine/assets/streaming_ogg_opus_source.hpp"
#include "engine/core/artifacts/runtime_capabilities.hpp"
#include "engine/render/state/runtime_app_state.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace tovel::runtime {

struct AudioCacheEntry {
    std::uint64_t content_hash = 0;
    std::shared_ptr<const AudioSampleSource> source;
    std::uint64_t download_size = 0;
};

struct AudioFetchFailure {
    std::uint64_t content_hash = 0;
    std::uint32_t attempts = 0; // 1 to 8
    std::int64_t retry_not_before_ms = 0;
};

// Per sound asset: none -> pending -> cached, or failed (backoff, then retried).
struct SoundResidency {
    std::map<StableAssetId, AudioCacheEntry> cache;
    std::map<StableAssetId, std::uint64_t> pending; // expected content hash, 0 while unknown
    std::map<StableAssetId, AudioFetchFailure> failures;
    RuntimeCapabilities capabilities;            // stated when choosing a representation
    std::function<std::int64_t()> clock;         // steady milliseconds; tests advance their own
    std::shared_ptr<SharedAudioPageCache> pages; // the process-wide cache when empty

    [[nodiscard]] std::int64_t now_ms() const;
    [[nodiscard]] std::shared_ptr<const AudioSampleSource> make_source(const std::string& key,
                                                                       StreamingOggOpusArtifact artifact) const;
};

// Residency eviction of a sound content: its cache entries go, and so do the
// decoded pages of every source nothing else holds. A voice still playing one
// of them keeps its source and every page of it.
void evict_sound_content_locked(SoundResidency& sounds, std::uint64_t content_hash);

// The renderer's sound residency (guarded by the state mutex).
[[nodiscard]] SoundResidency& sound_residency();

[[nodiscard]] std::shared_ptr<const AudioSampleSource> audio_source_for_asset_locked(RuntimeAppState& state,
                                                                                     SoundResidency& sounds,
                                                                                     StableAssetId asset);
// Audio warm-up: with `sound_request_pending` set and `colliders_ready`, every
// sound asset of the world is requested once and the flag cleared; otherwise
// nothing happens.
void request_scene_sounds_when_ready_locked(RuntimeAppState& state, SoundResidency& sounds, bool colliders_ready);

// Backoff of 100 ms x 2^min(attempts - 1, 5); a new hash starts again at 1.
void mark_audio_fetch_failed_locked(SoundResidency& sounds, StableAssetId asset, std::uint64_t content_hash);

struct SoundArtifactAnswer {
    std::uint64_t asset = 0;
    std::uint64_t content_hash = 0;
    std::uint64_t content_size = 0;
    std::string content_url;
    std::string content_key;
    std::uint64_t download_size = 0;
    OggOpusInfo info; // page_index carries the parsed seek index
};
void complete_sound_artifact_fetch_locked(RuntimeAppState& state, SoundResidency& sounds,
                                          const SoundArtifactAnswer& answer);

// Range completions the host's fetch glue registers under its request ids.
void register_audio_range_request(std::uint64_t request_id, AudioRangeCompletion completion);

// Host entries: any thread; the bytes are copied before the state lock.
void varev_renderer_complete_sound_artifact_fetch(const char* asset_id, const char* content_hash,
                                                  std::uint64_t content_size, const char* content_url,
                                                  const char* content_key, std::uint64_t download_size,
                                                  std::uint32_t sample_rate, std::uint32_t channels,
                                                  std::uint64_t frame_count, std::uint32_t packet_duration_frames,
                                                  std::uint32_t pre_skip_frames, std::uint32_t end_trim_frames,
                                                  std::uint32_t seek_preroll_frames, bool has_loop,
                                                  std::uint64_t loop_start_frame, std::uint64_t loop_end_frame,
                                                  const char* seek_index);
void varev_renderer_complete_audio_range_fetch(std::uint64_t request_id, const std::uint8_t* bytes,
                                               std::size_t byte_count);

} // namespace tovel::runtime

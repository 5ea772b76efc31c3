/*
 * Turns a sound asset into a streaming source, taken from the cache, from another asset with equal
 * content, from a ready representation in the record, or by way of the host. A host request is
 * noted in the pending table until its answer arrives, which either fills the cache or records a
 * failure that delays the next try. These tables are keyed by asset and used with the state mutex
 * held. Byte ranges asked for while streaming go through a separate table of completions keyed by
 * request id, under a mutex of its own.
 */
#include "engine/assets/sound_sources.hpp"

#include "engine/assets/audio_seek_index.hpp"
#include "engine/assets/host_completion.hpp"
#include "engine/assets/runtime_representations.hpp"
#include "engine/render/state/timed_state_lock.hpp"

#include <algorithm>
#include <mutex>

namespace tovel::runtime {
namespace {

// A range fetch over the host's content range fetcher as it was when the
// source was made; without one every range fails at once.
AudioRangeFetch host_range_fetch(const RuntimeAppState& state, std::string url) {
    // Captured by value together with the URL, because the source may ask for ranges long after
    // this call has returned.
    ContentRangeFetchCallback fetcher = state.callbacks.fetch_content_range;
    return [fetcher, url = std::move(url)](std::uint64_t offset, std::uint64_t length, AudioRangeCompletion done) {
        if (!fetcher) {
            // An empty vector is how a failed range is reported; bytes that cannot be copied end
            // up as the same empty vector below.
            done({});
            return;
        }
        fetcher(url, offset, length, [done = std::move(done)](std::vector<std::uint8_t> bytes) {
            done(copy_host_bytes(bytes.data(), bytes.size()).value_or(std::vector<std::byte>{}));
        });
    };
}

bool is_sound(const CookedAssetBlob* record) { return record != nullptr && record->kind == AssetKind::sound; }

OggOpusInfo info_from_metadata(const AudioArtifactMetadata& audio) {
    OggOpusInfo info;
    info.sample_rate = audio.sample_rate;
    info.channels = audio.channels;
    info.frame_count = audio.frame_count;
    info.packet_duration_frames = audio.packet_duration_frames;
    info.pre_skip_frames = audio.pre_skip_frames;
    info.end_trim_frames = audio.end_trim_frames;
    info.seek_preroll_frames = audio.seek_preroll_frames;
    info.has_loop = audio.has_loop;
    info.loop_start_frame = audio.loop_start_frame;
    info.loop_end_frame = audio.loop_end_frame;
    for (const AudioArtifactSeekPoint& point : audio.seek_index) {
        // The byte offset goes first and the granule position second; the order of the points is
        // kept.
        info.page_index.push_back({point.byte_offset, point.granule_position});
    }
    return info;
}

std::mutex audio_range_requests_mutex;
std::map<std::uint64_t, AudioRangeCompletion>& audio_range_requests() {
    static std::map<std::uint64_t, AudioRangeCompletion> requests;
    return requests;
}

} // namespace

std::int64_t SoundResidency::now_ms() const {
    // Retry times are both set and compared through this function, so they stay on one time scale
    // whichever clock is in use.
    return clock ? clock() : steady_clock_milliseconds();
}

std::shared_ptr<const AudioSampleSource> SoundResidency::make_source(const std::string& key,
                                                                     StreamingOggOpusArtifact artifact) const {
    return pages ? pages->make_source(key, std::move(artifact))
                 : make_streaming_ogg_opus_source(key, std::move(artifact));
}

void evict_sound_content_locked(SoundResidency& sounds, std::uint64_t content_hash) {
    bool dropped_source = false;
    // Several assets can share one content, so the scan removes every match, and the predicate
    // notes on the way whether a source went with them.
    std::erase_if(sounds.cache, [&](const auto& item) {
        if (item.second.content_hash != content_hash) return false;
        dropped_source = dropped_source || item.second.source != nullptr;
        return true;
    });
    // Entries without a source held no audio, so there are no pages to give back. The release
    // comes after the erase, when the cache's own references to the sources are gone.
    if (!dropped_source) return;
    (sounds.pages ? sounds.pages : SharedAudioPageCache::global_cache())->release_unheld_pages();
}

SoundResidency& sound_residency() {
    static SoundResidency residency;
    return residency;
}

void mark_audio_fetch_failed_locked(SoundResidency& sounds, StableAssetId asset, std::uint64_t content_hash) {
    AudioFetchFailure& failure = sounds.failures[asset];
    // An attempt count of 0 marks an entry that the lookup above has just created. A failure for
    // other content also starts again at one attempt.
    if (failure.attempts != 0 && failure.content_hash == content_hash) {
        failure.attempts = std::min<std::uint32_t>(failure.attempts + 1, 8);
    } else {
        failure = {content_hash, 1, 0};
    }
    // The wait doubles from 100 ms: the third attempt shifts by 2 and waits 400 ms, and from the
    // sixth on it stays at 3200 ms. Capping the shift keeps the delay bounded.
    failure.retry_not_before_ms = sounds.now_ms() + (std::int64_t{100} << std::min<std::uint32_t>(failure.attempts - 1, 5));
}

std::shared_ptr<const AudioSampleSource> audio_source_for_asset_locked(RuntimeAppState& state, SoundResidency& sounds,
                                                                       StableAssetId asset) {
    const CookedAssetBlob* record = state.world.asset(asset);
    // An asset that is gone or no longer a sound is forgotten in all three tables. With its
    // pending entry erased, an answer still on its way is ignored when it arrives.
    if (!is_sound(record)) {
        sounds.cache.erase(asset);
        sounds.pending.erase(asset);
        sounds.failures.erase(asset);
        return nullptr;
    }
    const std::uint64_t hash = record->content_hash;
    if (auto entry = sounds.cache.find(asset); entry != sounds.cache.end()) {
        // A record without a hash cannot contradict the cache, so the cached source serves. A
        // known and different hash drops the entry, and the search for the new content begins.
        if (hash == 0 || hash == entry->second.content_hash) return entry->second.source;
        sounds.cache.erase(entry);
    }
    // Content with an unknown hash is never shared, since two zeros do not mean equal sounds.
    if (hash != 0) {
        for (const auto& [other, entry] : sounds.cache) {
            if (entry.content_hash == hash && entry.source) {
                // The entry is copied and the function returns right after the insert, so the loop
                // does not go on over a map that has just changed.
                AudioCacheEntry copy = entry;
                sounds.cache[asset] = copy;
                return copy.source;
            }
        }
    }
    if (auto failure = sounds.failures.find(asset); failure != sounds.failures.end()) {
        // A failure only holds back the content it was recorded for: after a failure at hash 7, a
        // record that now says 9 is tried at once.
        if (failure->second.content_hash == hash) {
            // Kept through the retry so that repeated refusals back off further.
            if (failure->second.retry_not_before_ms > sounds.now_ms()) return nullptr;
        } else {
            sounds.failures.erase(failure);
        }
    }
    if (auto pending = sounds.pending.find(asset); pending != sounds.pending.end()) {
        // One request per asset is enough, except when it was sent without a hash and the record
        // has learned one since: pending 0 with hash 9 asks again, while pending 7 with hash 9
        // still waits.
        if (!(pending->second == 0 && hash != 0)) return nullptr;
    }

    // A representation already listed in the record gives a source at once, without a question to
    // the host.
    if (const auto chosen = ready_runtime_representation(*record, "sound", 0, std::nullopt, nullptr,
                                                         sounds.capabilities)) {
        const auto* audio = std::get_if<AudioArtifactMetadata>(&chosen->metadata);
        // A representation that fails one of these tests is not counted as a failure; control
        // falls through to the host query below.
        if (audio != nullptr && audio->encoding == AudioArtifactEncoding::ogg_opus && audio->sample_rate == 48000 &&
            (audio->channels == 1 || audio->channels == 2) && audio->frame_count != 0 && !audio->seek_index.empty() &&
            chosen->download_size != 0) {
            StreamingOggOpusArtifact artifact;
            artifact.info = info_from_metadata(*audio);
            artifact.content_url = chosen->content_url;
            artifact.download_size = chosen->download_size;
            artifact.fetch_range = host_range_fetch(state, chosen->content_url);
            // The key has the same form as in complete_sound_artifact_fetch_locked, so equal
            // content keys give equal source keys on either path.
            auto source = sounds.make_source("audio:" + chosen->content_key, std::move(artifact));
            const std::uint64_t resident =
                chosen->runtime_resident_size != 0 ? chosen->runtime_resident_size : chosen->download_size;
            // The source is cached only once the world has accepted the sizes for this hash. A
            // refusal is treated like a failed fetch and waits for its retry time.
            if (source && state.world.set_asset_content_metadata(asset, hash, resident, chosen->download_size)) {
                sounds.failures.erase(asset);
                sounds.cache[asset] = {hash, source, chosen->download_size};
                return source;
            }
            mark_audio_fetch_failed_locked(sounds, asset, hash);
            return nullptr;
        }
    }

    const std::string query = sound_representation_query(asset, hash, state.workspace);
    // Entered before the host is called, because an answer that finds no pending entry is ignored.
    sounds.pending[asset] = hash;
    if (state.callbacks.fetch_sound_artifact) {
        state.callbacks.fetch_sound_artifact(asset.value, hash, query);
    } else {
        // Without a fetcher no answer will come, and an entry left here would make later calls
        // wait for it for good.
        sounds.pending.erase(asset);
        mark_audio_fetch_failed_locked(sounds, asset, hash);
    }
    return nullptr;
}

void complete_sound_artifact_fetch_locked(RuntimeAppState& state, SoundResidency& sounds,
                                          const SoundArtifactAnswer& answer) {
    const StableAssetId asset{answer.asset};
    const auto pending = sounds.pending.find(asset);
    // A late or repeated answer must not tear down a source that is playing.
    if (pending == sounds.pending.end()) return;
    const CookedAssetBlob* record = state.world.asset(asset);
    const OggOpusInfo& info = answer.info;
    // A request sent without a hash accepts the hash it is told, but one sent for 7 refuses an
    // answer for 9. The record is checked separately, since it may have changed while the request
    // was out.
    const bool accepted = (pending->second == 0 || pending->second == answer.content_hash) && is_sound(record) &&
                          (record->content_hash == 0 || record->content_hash == answer.content_hash) &&
                          answer.asset != 0 && answer.content_hash != 0 && !answer.content_url.empty() &&
                          info.frame_count != 0 && (info.channels == 1 || info.channels == 2) &&
                          info.sample_rate == 48000 && answer.download_size != 0 && !answer.content_key.empty() &&
                          !info.page_index.empty();
    // Erased only now, because the test above still reads through this iterator. From here on, a
    // repeated answer counts as unknown.
    sounds.pending.erase(pending);
    if (!accepted) {
        mark_audio_fetch_failed_locked(sounds, asset, answer.content_hash);
        sounds.cache.erase(asset);
        return;
    }
    StreamingOggOpusArtifact artifact;
    artifact.info = info;
    artifact.content_url = answer.content_url;
    artifact.download_size = answer.download_size;
    artifact.fetch_range = host_range_fetch(state, answer.content_url);
    auto source = sounds.make_source("audio:" + answer.content_key, std::move(artifact));
    const std::uint64_t size = answer.content_size != 0 ? answer.content_size : answer.download_size;
    // Read before the metadata is set, since that call may fill in the hash of this very record.
    const bool hash_learned = record->content_hash == 0;
    if (source && state.world.set_asset_content_metadata(asset, answer.content_hash, size, answer.download_size)) {
        // The view rebuild counts an entity's sound by the record's hash:
        // until it runs again, the sound would stay unreferenced.
        if (hash_learned) state.view_state_dirty = true;
        sounds.failures.erase(asset);
        sounds.cache[asset] = {answer.content_hash, source, answer.download_size};
        // The source streams from its URL, so the record's own payload can go, but only where a
        // host fetcher is installed; otherwise it is kept.
        if (state.callbacks.fetch_sound_artifact) state.world.clear_asset_payload(asset, answer.content_hash);
    } else {
        mark_audio_fetch_failed_locked(sounds, asset, answer.content_hash);
    }
}

void register_audio_range_request(std::uint64_t request_id, AudioRangeCompletion completion) {
    std::lock_guard lock(audio_range_requests_mutex);
    // Must happen before the host can answer this id, since an answer to an unknown id is dropped.
    // Registering an id twice replaces the first completion, which then never runs.
    audio_range_requests()[request_id] = std::move(completion);
}


void varev_renderer_complete_sound_artifact_fetch(const char* asset_id, const char* content_hash,
                                                  std::uint64_t content_size, const char* content_url,
                                                  const char* content_key, std::uint64_t download_size,
                                                  std::uint32_t sample_rate, std::uint32_t channels,
                                                  std::uint64_t frame_count, std::uint32_t packet_duration_frames,
                                                  std::uint32_t pre_skip_frames, std::uint32_t end_trim_frames,
                                                  std::uint32_t seek_preroll_frames, bool has_loop,
                                                  std::uint64_t loop_start_frame, std::uint64_t loop_end_frame,
                                                  const char* seek_index) {
    SoundArtifactAnswer answer;
    answer.asset = parse_host_decimal(asset_id);
    answer.content_hash = parse_host_decimal(content_hash);
    answer.content_size = content_size;
    answer.content_url = host_text(content_url);
    answer.content_key = host_text(content_key);
    answer.download_size = download_size;
    answer.info.sample_rate = sample_rate;
    answer.info.channels = channels;
    answer.info.frame_count = frame_count;
    answer.info.packet_duration_frames = packet_duration_frames;
    answer.info.pre_skip_frames = pre_skip_frames;
    answer.info.end_trim_frames = end_trim_frames;
    answer.info.seek_preroll_frames = seek_preroll_frames;
    answer.info.has_loop = has_loop;
    answer.info.loop_start_frame = loop_start_frame;
    answer.info.loop_end_frame = loop_end_frame;
    answer.info.page_index = parse_audio_seek_index(host_text(seek_index));
    RuntimeAppState& state = renderer_state();
    // Taken only after the host's texts are copied and the seek index is parsed, so that work does
    // not lengthen the time the state is locked.
    TimedStateLock lock("complete-sound-artifact-fetch");
    complete_sound_artifact_fetch_locked(state, sound_residency(), answer);
}

void varev_renderer_complete_audio_range_fetch(std::uint64_t request_id, const std::uint8_t* bytes,
                                               std::size_t byte_count) {
    // Copied first: the host's buffer is free once this returns.
    std::vector<std::byte> copy = copy_host_bytes(bytes, byte_count).value_or(std::vector<std::byte>{});
    AudioRangeCompletion completion;
    {
        std::lock_guard lock(audio_range_requests_mutex);
        auto found = audio_range_requests().find(request_id);
        if (found == audio_range_requests().end()) return;
        // Moved out and erased under the lock, so each registered completion runs at most once,
        // even if the host answers twice.
        completion = std::move(found->second);
        audio_range_requests().erase(found);
    }
    // Called after the lock is released: a completion that registers its next range would
    // otherwise block on the mutex this thread already holds.
    if (completion) completion(std::move(copy));
}

void request_scene_sounds_when_ready_locked(RuntimeAppState& state, SoundResidency& sounds, bool colliders_ready) {
    // While the colliders are not ready the flag stays set, so a later call picks the request up
    // again.
    if (!state.sound_request_pending || !colliders_ready) return;
    state.sound_request_pending = false;
    // The ids are collected first because resolving a sound can change its record in the world,
    // which should not happen while the table is being walked.
    std::vector<StableAssetId> scene_sounds;
    for (const auto& [id, blob] : state.world.assets) {
        if (blob.kind == AssetKind::sound) scene_sounds.push_back(id);
    }
    std::sort(scene_sounds.begin(), scene_sounds.end()); // the world's table has no order of its own
    // The result is not needed: the call fills the cache or starts a fetch. As the flag is already
    // cleared, a sound still waiting for its retry time is not tried again from here until the
    // flag is set anew.
    for (const StableAssetId id : scene_sounds) (void)audio_source_for_asset_locked(state, sounds, id);
}

} // namespace tovel::runtime

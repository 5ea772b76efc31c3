#pragma once

// Sounds played straight from their Ogg Opus representation: a sample source
// that answers the audio thread from decoded pages of 16,384 frames kept in
// one shared page cache, and fetches and decodes the byte ranges it needs in
// the background.
//
// The audio thread takes no lock here: a miss returns silence at once and
// raises the page's priority. The cache's worker initialises sources, starts
// range fetches, decodes what arrived and fills or evicts slots; network
// threads only queue fetched bytes.

#include "engine/core/audio/audio_sample_source.hpp"
#include "engine/core/audio/ogg_opus.hpp"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tovel::runtime {

// Delivers the bytes of [offset, offset + length); an empty vector means the
// fetch failed. May be called on any thread, later or at once.
using AudioRangeCompletion = std::function<void(std::vector<std::byte>)>;
using AudioRangeFetch = std::function<void(std::uint64_t offset, std::uint64_t length, AudioRangeCompletion done)>;

struct StreamingOggOpusArtifact {
    OggOpusInfo info; // stream parameters; `page_index` is the seek index
    std::string content_url;
    std::uint64_t download_size = 0;
    AudioRangeFetch fetch_range;
};

struct StreamingAudioMetrics {
    std::uint64_t sample_hits = 0;
    std::uint64_t sample_misses = 0;
    std::uint64_t slot_evictions = 0;
    std::uint64_t page_failures = 0;
    std::uint64_t pages_stored = 0;
    std::uint64_t decoded_bytes_stored = 0;
    std::uint64_t decode_microseconds = 0;
    std::uint64_t queue_wait_microseconds = 0;
    std::uint64_t decode_jobs = 0;
    std::uint64_t resident_bytes = 0;
    std::uint64_t resident_pages = 0;
    std::uint64_t range_fetches = 0;
    std::uint64_t range_fetch_retries = 0;
    std::uint64_t bytes_requested = 0;
    std::uint64_t bytes_received = 0;
    std::uint64_t range_fetch_failures = 0;
    std::uint64_t first_pages_ready = 0;
    std::uint64_t first_page_latency_microseconds = 0;
    std::uint64_t blocked_mixes = 0;
    std::uint64_t underrun_frames = 0;
    std::uint64_t start_underrun_frames = 0;
    std::uint64_t loop_seam_underrun_frames = 0;
};

inline constexpr std::uint64_t kAudioPageFrames = 16384;
inline constexpr std::uint64_t kAudioSlotBytes = 131072;
inline constexpr std::size_t kAudioSlotCount = 256;

class StreamingOpusSource;

class SharedAudioPageCache {
public:
    // Milliseconds of a steady clock; page backoffs read it.
    using Clock = std::function<std::int64_t()>;

    // `start_worker` false leaves the passes to the caller (tests drive them).
    explicit SharedAudioPageCache(std::uint64_t budget_bytes = 32ull << 20, Clock clock = {},
                                  bool start_worker = true);
    ~SharedAudioPageCache();
    SharedAudioPageCache(const SharedAudioPageCache&) = delete;
    SharedAudioPageCache& operator=(const SharedAudioPageCache&) = delete;

    // The process-wide cache, created with its worker on first use.
    [[nodiscard]] static std::shared_ptr<SharedAudioPageCache> global_cache();

    // Null without key, download size or fetch function. A live source with
    // the same key is returned as it is.
    [[nodiscard]] std::shared_ptr<const AudioSampleSource> make_source(const std::string& key,
                                                                       StreamingOggOpusArtifact artifact);

    // Clamped to 512 KiB..32 MiB, in 128 KiB slots; slots beyond it are evicted.
    void set_budget(std::uint64_t bytes);
    [[nodiscard]] std::uint64_t budget_slots() const { return budget_slots_.load(); }

    // One worker pass; true when it initialised, decoded or fetched anything.
    bool run_worker_pass();
    // Blocks until fetched bytes or a failed fetch arrive, or returns at once
    // when nothing is in flight.
    void wait_for_fetches();

    [[nodiscard]] StreamingAudioMetrics metrics() const;
    // Frees the pages of sources nothing holds any more; a source still
    // played (or cached) keeps every page it has.
    void release_unheld_pages();
    void record_mix_metrics(std::uint64_t underruns, std::uint64_t start_underruns, std::uint64_t seam_underruns,
                            bool reads_blocked);

    // Brackets a burst of sample reads on one thread; false means reads are
    // refused for the burst (a writer holds the slots). Nests.
    bool begin_realtime_read();
    void end_realtime_read();

private:
    friend class StreamingOpusSource;
    struct Slot;
    struct Counters;

    void worker_main();
    [[nodiscard]] bool has_live_sources() const;
    void acquire_exclusive();
    void release_exclusive();
    void evict_slot_locked(std::size_t index);
    void recompute_resident_locked();
    bool store_page(StreamingOpusSource& source, std::uint64_t page, std::vector<float> samples);
    void fetch_page(const std::shared_ptr<StreamingOpusSource>& source, std::uint64_t page);
    void fail_page(StreamingOpusSource& source, std::uint64_t page);
    void note_fetch_settled();
    std::int64_t now_ms() const;

    Clock clock_;
    std::unique_ptr<Slot[]> slots_;
    std::unique_ptr<Counters> counters_;
    std::atomic<std::uint64_t> budget_slots_{kAudioSlotCount};
    std::atomic<std::int32_t> readers_{0};
    std::atomic<bool> exclusive_{false};
    std::atomic<std::uint64_t> use_counter_{0};
    std::mutex cache_mutex_;
    std::mutex registry_mutex_;
    std::map<std::string, std::weak_ptr<StreamingOpusSource>> registry_;
    std::mutex fetch_mutex_;
    std::condition_variable fetch_condition_;
    std::uint64_t fetches_in_flight_ = 0;
    std::uint64_t fetches_settled_ = 0;
    // Counts sources made, under fetch_mutex_: a worker with nothing to
    // stream sleeps until it changes.
    std::uint64_t sources_made_ = 0;
    // Sources alive now, whoever holds them: counted by each source itself,
    // so the worker's idle check reads one number instead of the registry.
    std::atomic<std::uint64_t> live_sources_{0};
    std::atomic<bool> stop_{false};
    std::thread worker_;
};

// Over the process-wide cache.
[[nodiscard]] std::shared_ptr<const AudioSampleSource> make_streaming_ogg_opus_source(
    const std::string& key, StreamingOggOpusArtifact artifact);
void set_streaming_audio_cache_budget(std::uint64_t bytes);
// The decoded sample bytes the page cache holds for this source now; 0 for a
// source that does not stream through the cache.
[[nodiscard]] std::uint64_t streaming_audio_resident_bytes(const AudioSampleSource& source);
[[nodiscard]] StreamingAudioMetrics streaming_audio_metrics();
void record_streaming_audio_mix_metrics(std::uint64_t underruns, std::uint64_t start_underruns,
                                        std::uint64_t seam_underruns, bool reads_blocked);
bool begin_streaming_audio_realtime_read();
void end_streaming_audio_realtime_read();

// The byte range holding the page that starts at granule `g0` and ends at
// `g1`, by the seek index; none when the index cannot place it inside the
// download. The decode start saturates at 0 and every end is checked.
struct AudioPageRange {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::uint64_t start_granule = 0;
};
[[nodiscard]] bool audio_page_byte_range(const std::vector<OggOpusPageIndexEntry>& index, std::uint64_t download_size,
                                         std::uint64_t g0, std::uint64_t g1, std::uint32_t seek_preroll_frames,
                                         AudioPageRange& out);

} // namespace tovel::runtime

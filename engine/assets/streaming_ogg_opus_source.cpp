/*
 * Streams Ogg Opus sounds in fixed-size pages of decoded floats, kept in a bounded set of slots
 * that real-time readers sample without taking a lock. A miss or a read-ahead request only marks a
 * page; the worker later claims it, fetches the bytes that cover it, decodes them and publishes
 * the samples in a slot. Eviction frees samples a reader could be using, so it runs under an
 * exclusive flag that refuses readers instead of making them wait. Sources are shared by key
 * through weak references, and a source must not outlive its cache.
 */
#include "engine/assets/streaming_ogg_opus_source.hpp"

#include "engine/assets/host_completion.hpp"

#include <algorithm>
#include <chrono>
#include <deque>
#include <limits>

namespace tovel::runtime {

namespace {

// A page goes from idle to wanted or urgent, then claimed, in flight and finally resident or
// failed; a failed page can be marked again once its backoff has passed. The numeric order
// matters, because mark_pages treats everything from page_urgent to page_resident as needing no
// new mark.
enum PageState : std::uint8_t {
    page_idle = 0,
    page_wanted = 1,
    page_urgent = 2,
    page_claimed = 3,
    page_in_flight = 4,
    page_resident = 5,
    page_failed = 6,
};

constexpr std::uint64_t kMaxFrameCount = 16'384'000'000ull;

std::atomic<std::uint64_t> next_source_identity{1};

// State of the current read bracket on this thread. The depth lets audio_sample_at nest its own
// bracket inside one the caller already opened; read_epoch_acquired records whether the thread was
// counted in readers_, and so whether the closing call must subtract.
thread_local int read_epoch_depth = 0;
thread_local bool read_epoch_acquired = false;
thread_local bool read_epoch_allowed = false;


std::int64_t steady_us() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Converts a byte budget to whole slots, rounding down after clamping to between 524288 and
// 33554432 bytes, so a budget of 0 is treated as 524288.
std::uint64_t clamp_budget_slots(std::uint64_t bytes) {
    return std::clamp<std::uint64_t>(bytes, 524288, 33554432) / kAudioSlotBytes;
}

} // namespace

struct SharedAudioPageCache::Counters {
    std::atomic<std::uint64_t> values[22]{};
    // metrics() copies the values by position into StreamingAudioMetrics, so a counter added or
    // moved here needs the same change there and in the three places that spell the size 22.
    enum : int {
        hits, misses, evictions, page_failures, pages_stored, decoded_bytes, decode_us, queue_wait_us, decode_jobs,
        resident_bytes, resident_pages, fetches, fetch_retries, bytes_requested, bytes_received, fetch_failures,
        first_pages, first_page_us, blocked_mixes, underruns, start_underruns, seam_underruns
    };
    void add(int which, std::uint64_t amount = 1) { values[which].fetch_add(amount, std::memory_order_relaxed); }
};

// One decoded page. The plain fields are written only while no reader can accept the slot: either
// it has no owner, or the exclusive flag is held.
struct SharedAudioPageCache::Slot {
    // Used for comparison and never dereferenced, since the source may already be gone. A new
    // source could be allocated at the same address, which is why readers also compare the
    // identity.
    std::atomic<const StreamingOpusSource*> owner{nullptr};
    std::atomic<std::uint64_t> identity{0};
    std::atomic<std::uint64_t> page{0};
    std::atomic<std::uint64_t> use_stamp{0};
    std::uint64_t first_frame = 0;
    std::uint32_t frame_count = 0;
    std::uint32_t channels = 0;
    std::vector<float> data;
    std::weak_ptr<StreamingOpusSource> source;
};

struct PageEntry {
    std::atomic<std::uint8_t> state{page_idle};
    std::atomic<std::int32_t> slot{-1};
    std::atomic<std::uint8_t> failures{0};
    std::atomic<std::int64_t> retry_not_before{0};
};

// The metadata is fixed at construction, while the page table appears later, when the worker
// initialises the source; until then sample reads return false and frame requests are dropped.
// Const methods can still mark pages because they change what pages_ points to.
class StreamingOpusSource final : public AudioSampleSource,
                                  public std::enable_shared_from_this<StreamingOpusSource> {
public:
    StreamingOpusSource(SharedAudioPageCache& cache, std::string key, StreamingOggOpusArtifact artifact)
        : cache_(cache), key_(std::move(key)), artifact_(std::move(artifact)),
          identity_(next_source_identity.fetch_add(1)), created_us_(steady_us()) {
        cache_.live_sources_.fetch_add(1, std::memory_order_acq_rel);
        const OggOpusInfo& info = artifact_.info;
        const auto& index = info.page_index;
        // Only 48 kHz mono or stereo with a non-empty seek index is accepted. A rejected source is
        // still constructed, but it reports 0 for its format and length and the worker skips it.
        bool ok = info.sample_rate == 48000 && info.frame_count != 0 && (info.channels == 1 || info.channels == 2) &&
                  !index.empty();
        for (std::size_t i = 0; ok && i < index.size(); ++i) {
            if (index[i].byte_offset >= artifact_.download_size) ok = false;
            // Byte offsets must strictly rise so that no range comes out empty; granule positions
            // may repeat but not go back, as audio_page_byte_range scans them in order.
            if (i > 0 && (index[i].byte_offset <= index[i - 1].byte_offset ||
                          index[i].granule_position < index[i - 1].granule_position)) {
                ok = false;
            }
        }
        if (ok && info.has_loop && !(info.loop_start_frame < info.loop_end_frame && info.loop_end_frame <= info.frame_count)) {
            ok = false;
        }
        valid_ = ok;
        if (!ok) failed_.store(true);
    }
    ~StreamingOpusSource() override { cache_.live_sources_.fetch_sub(1, std::memory_order_acq_rel); }
    StreamingOpusSource(const StreamingOpusSource&) = delete;
    StreamingOpusSource& operator=(const StreamingOpusSource&) = delete;

    std::uint32_t audio_sample_rate() const override { return usable() ? artifact_.info.sample_rate : 0; }
    std::uint32_t audio_channels() const override { return usable() ? artifact_.info.channels : 0; }
    std::uint64_t audio_frame_count() const override { return usable() ? artifact_.info.frame_count : 0; }
    bool audio_has_loop() const override { return usable() && artifact_.info.has_loop; }
    std::uint64_t audio_loop_start_frame() const override { return usable() ? artifact_.info.loop_start_frame : 0; }
    std::uint64_t audio_loop_end_frame() const override { return usable() ? artifact_.info.loop_end_frame : 0; }

    // Returns one sample without waiting, or false with `out` set to silence. A miss marks the
    // page urgent, so the same frame can succeed on a later call once the worker has stored the
    // page. A refusal during eviction also counts as a miss, though marking a page that is already
    // resident changes nothing.
    bool audio_sample_at(std::uint64_t frame, int channel, float& out) const override {
        out = 0.0f;
        if (!initialised_.load(std::memory_order_acquire) || channel < 0 ||
            static_cast<std::uint32_t>(channel) >= artifact_.info.channels || frame >= artifact_.info.frame_count) {
            return false;
        }
        const bool allowed = cache_.begin_realtime_read();
        bool hit = false;
        const std::uint64_t page = frame / kAudioPageFrames;
        if (allowed) {
            const std::int32_t slot_index = pages_[page].slot.load(std::memory_order_acquire);
            if (slot_index >= 0 && static_cast<std::uint64_t>(slot_index) < cache_.budget_slots_.load()) {
                auto& slot = cache_.slots_[static_cast<std::size_t>(slot_index)];
                const std::uint64_t within = frame % kAudioPageFrames;
                // The acquire load of the owner comes first because it pairs with the release
                // store in store_page and makes the slot's plain fields visible.
                if (slot.owner.load(std::memory_order_acquire) == this && slot.identity.load() == identity_ &&
                    slot.page.load() == page && within < slot.frame_count &&
                    static_cast<std::uint32_t>(channel) < slot.channels) {
                    out = slot.data[within * slot.channels + static_cast<std::uint32_t>(channel)];
                    slot.use_stamp.store(cache_.use_counter_.fetch_add(1) + 1, std::memory_order_relaxed);
                    hit = true;
                }
            }
        }
        cache_.end_realtime_read();
        if (hit) {
            cache_.counters_->add(SharedAudioPageCache::Counters::hits);
            return true;
        }
        cache_.counters_->add(SharedAudioPageCache::Counters::misses);
        mark_pages(page, page, true);
        return false;
    }

    void request_audio_frames(std::uint64_t first, std::uint64_t count, bool urgent) const override {
        if (!initialised_.load(std::memory_order_acquire)) return;
        const std::uint64_t frames = artifact_.info.frame_count;
        if (count == 0 || first >= frames) return;
        // Clips to the sound's end without computing first + count, which could overflow: with
        // 1000 frames, first 900 and count 500 give last = 900 + 100 - 1 = 999.
        const std::uint64_t last = first + std::min(count, frames - first) - 1;
        mark_pages(first / kAudioPageFrames, last / kAudioPageFrames, urgent);
    }

    // Apart from reading the clock this uses atomics alone: it takes no lock and wakes no thread,
    // so the audio thread can call it. The worker finds the marks on a later pass.
    void mark_pages(std::uint64_t first_page, std::uint64_t last_page, bool urgent) const {
        const std::int64_t now = cache_.now_ms();
        for (std::uint64_t p = first_page; p <= last_page && p < page_count_; ++p) {
            PageEntry& entry = pages_[p];
            std::uint8_t state = entry.state.load();
            // A failed exchange reloads `state`, so the checks run again on the new value. An
            // urgent request can raise a wanted page, while a plain one leaves an urgent page as
            // it is.
            for (;;) {
                if (state >= page_urgent && state <= page_resident) break;
                if (state == page_wanted && !urgent) break;
                if (state == page_failed && entry.retry_not_before.load() > now) break;
                if (entry.state.compare_exchange_weak(state, urgent ? page_urgent : page_wanted)) break;
            }
        }
    }

    bool usable() const { return valid_ && !failed_.load(std::memory_order_relaxed); }

    SharedAudioPageCache& cache_;
    std::string key_;
    StreamingOggOpusArtifact artifact_;
    std::uint64_t identity_;
    std::int64_t created_us_;
    bool valid_ = false;
    std::atomic<bool> initialised_{false};
    std::atomic<bool> failed_{false};
    std::atomic<bool> first_page_ready_{false};
    std::unique_ptr<PageEntry[]> pages_;
    std::uint64_t page_count_ = 0;
    std::atomic<std::uint64_t> fetch_cursor_{0};
    // Sample bytes of its pages in cache slots; changed under the cache mutex.
    std::atomic<std::uint64_t> resident_bytes_{0};

    struct FetchedRange {
        std::uint64_t page = 0;
        // Granule position at which the range's audio begins, needed because the bytes may start
        // in the middle of the stream.
        std::uint64_t start_granule = 0;
        std::int64_t queued_us = 0;
        std::vector<std::byte> bytes;
    };
    std::mutex queue_mutex_;
    std::deque<FetchedRange> decode_queue_;
};

// Finds the bytes to fetch for granules g0 to g1, with at least 24000 frames of preroll so the
// decoder can settle before g0. An index entry's granule is where its Ogg page ends, so the first
// page needed is the first one ending after the decode start. Example: entries ending at 48000,
// 96000, 144000 and 192000 have offsets 1000, 9000, 17000 and 25000. For g0 96312 and g1 120312
// decoding starts at 72312, so the range is 9000 to 25000 and start_granule is 48000.
bool audio_page_byte_range(const std::vector<OggOpusPageIndexEntry>& index, std::uint64_t download_size,
                           std::uint64_t g0, std::uint64_t g1, std::uint32_t seek_preroll_frames,
                           AudioPageRange& out) {
    const std::uint64_t preroll = std::max<std::uint64_t>(seek_preroll_frames, 24000);
    const std::uint64_t decode_start = g0 > preroll ? g0 - preroll : 0;
    std::size_t first = 0;
    while (first < index.size() && index[first].granule_position <= decode_start) ++first;
    if (first == index.size()) return false;
    std::size_t reach = first;
    while (reach < index.size() && index[reach].granule_position < g1) ++reach;
    if (reach == index.size()) return false;
    const std::uint64_t begin = index[first].byte_offset;
    const std::uint64_t end = reach + 1 < index.size() ? index[reach + 1].byte_offset : download_size;
    if (end <= begin || end > download_size) return false;
    out.offset = begin;
    out.length = end - begin;
    out.start_granule = first > 0 ? index[first - 1].granule_position : 0;
    return true;
}

SharedAudioPageCache::SharedAudioPageCache(std::uint64_t budget_bytes, Clock clock, bool start_worker)
    : clock_(std::move(clock)), slots_(std::make_unique<Slot[]>(kAudioSlotCount)),
      counters_(std::make_unique<Counters>()), budget_slots_(clamp_budget_slots(budget_bytes)) {
    if (start_worker) worker_ = std::thread([this] { worker_main(); });
}

SharedAudioPageCache::~SharedAudioPageCache() {
    {
        // Under the mutex, so an idle worker between its check and its wait
        // cannot miss the stop.
        std::lock_guard lock(fetch_mutex_);
        stop_.store(true);
    }
    fetch_condition_.notify_all();
    if (worker_.joinable()) worker_.join();
}

std::shared_ptr<SharedAudioPageCache> SharedAudioPageCache::global_cache() {
    static const std::shared_ptr<SharedAudioPageCache> cache = std::make_shared<SharedAudioPageCache>();
    return cache;
}

std::int64_t SharedAudioPageCache::now_ms() const { return clock_ ? clock_() : steady_clock_milliseconds(); }

// Returns the live source for a key, in which case the new artifact is dropped, or registers a new
// one. An empty key, a zero size or a missing fetch function gives null.
std::shared_ptr<const AudioSampleSource> SharedAudioPageCache::make_source(const std::string& key,
                                                                           StreamingOggOpusArtifact artifact) {
    if (key.empty() || artifact.download_size == 0 || !artifact.fetch_range) return nullptr;
    std::lock_guard lock(registry_mutex_);
    if (auto found = registry_.find(key); found != registry_.end()) {
        if (auto live = found->second.lock()) return live;
        registry_.erase(found);
    }
    auto source = std::make_shared<StreamingOpusSource>(*this, key, std::move(artifact));
    registry_[key] = source;
    {
        // Raised under fetch_mutex_ because the idle worker tests it in its wait predicate under
        // the same mutex; otherwise the wake-up could be lost.
        std::lock_guard fetch_lock(fetch_mutex_);
        ++sources_made_;
    }
    fetch_condition_.notify_all();
    return source;
}

bool SharedAudioPageCache::has_live_sources() const { return live_sources_.load(std::memory_order_acquire) > 0; }

// Opens a read bracket and returns whether slots may be read. Each call needs its
// end_realtime_read on the same thread, even after false. Nested calls repeat the outer answer, so
// a whole bracket is either allowed or refused.
bool SharedAudioPageCache::begin_realtime_read() {
    if (read_epoch_depth++ > 0) return read_epoch_allowed;
    read_epoch_acquired = false;
    read_epoch_allowed = false;
    if (exclusive_.load(std::memory_order_acquire)) return false;
    readers_.fetch_add(1, std::memory_order_acq_rel);
    // Looks again after being counted: a writer may have set the flag between the first check and
    // the increment without seeing this reader.
    if (exclusive_.load(std::memory_order_acquire)) {
        readers_.fetch_sub(1, std::memory_order_acq_rel);
        return false;
    }
    read_epoch_acquired = true;
    read_epoch_allowed = true;
    return true;
}

void SharedAudioPageCache::end_realtime_read() {
    if (--read_epoch_depth > 0) return;
    if (read_epoch_acquired) readers_.fetch_sub(1, std::memory_order_acq_rel);
    read_epoch_acquired = false;
    read_epoch_allowed = false;
}

// Waits until no reader is inside, then keeps new ones out. Callers take cache_mutex_ first, and
// need the flag before freeing samples. Readers are refused rather than blocked, so the waiting is
// all on this side.
void SharedAudioPageCache::acquire_exclusive() {
    for (;;) {
        while (readers_.load(std::memory_order_acquire) != 0) std::this_thread::yield();
        bool expected = false;
        if (!exclusive_.compare_exchange_strong(expected, true)) {
            std::this_thread::yield();
            continue;
        }
        if (readers_.load(std::memory_order_acquire) == 0) return;
        // A reader entered between the wait and the flag; dropping the flag and starting over lets
        // it finish.
        exclusive_.store(false);
    }
}

void SharedAudioPageCache::release_exclusive() { exclusive_.store(false, std::memory_order_release); }

void SharedAudioPageCache::recompute_resident_locked() {
    std::uint64_t pages = 0;
    for (std::size_t i = 0; i < kAudioSlotCount; ++i) {
        if (slots_[i].owner.load() != nullptr) ++pages;
    }
    counters_->values[Counters::resident_pages].store(pages);
    counters_->values[Counters::resident_bytes].store(pages * kAudioSlotBytes);
}

// Needs cache_mutex_ and the exclusive flag, because it frees samples a reader could otherwise be
// using. If the source still lives, its page goes back to idle so that a later request fetches it
// again.
void SharedAudioPageCache::evict_slot_locked(std::size_t index) {
    Slot& slot = slots_[index];
    if (auto source = slot.source.lock()) {
        const std::uint64_t page = slot.page.load();
        if (source->pages_ && page < source->page_count_) {
            std::int32_t expected = static_cast<std::int32_t>(index);
            if (source->pages_[page].slot.compare_exchange_strong(expected, -1)) {
                std::uint8_t resident = page_resident;
                source->pages_[page].state.compare_exchange_strong(resident, page_idle);
            }
        }
        source->resident_bytes_.fetch_sub(slot.data.size() * sizeof(float));
    }
    slot.owner.store(nullptr, std::memory_order_release);
    slot.identity.store(0);
    slot.source.reset();
    slot.data = {}; // frees the samples
    slot.frame_count = 0;
    slot.channels = 0;
    recompute_resident_locked();
    counters_->add(Counters::evictions);
}

void SharedAudioPageCache::set_budget(std::uint64_t bytes) {
    std::lock_guard lock(cache_mutex_);
    acquire_exclusive();
    const std::uint64_t budget = clamp_budget_slots(bytes);
    budget_slots_.store(budget);
    // Slots at or past the new limit are emptied whatever their last use, since readers and
    // store_page look only below it.
    for (std::size_t i = budget; i < kAudioSlotCount; ++i) {
        if (slots_[i].owner.load() != nullptr) evict_slot_locked(i);
    }
    recompute_resident_locked();
    release_exclusive();
}

void SharedAudioPageCache::release_unheld_pages() {
    std::lock_guard lock(cache_mutex_);
    bool exclusive = false;
    for (std::size_t i = 0; i < kAudioSlotCount; ++i) {
        if (slots_[i].owner.load() == nullptr || !slots_[i].source.expired()) continue;
        // Taken at the first slot to evict, so a call with nothing to release does not turn
        // readers away.
        if (!exclusive) acquire_exclusive();
        exclusive = true;
        evict_slot_locked(i);
    }
    if (exclusive) release_exclusive();
}

// Puts a page into backoff, doubling from 100 ms to at most 3200 ms: the first failure waits 100,
// the third 400, the sixth and later 3200. Nothing retries by itself; the page must be marked
// again after that time.
void SharedAudioPageCache::fail_page(StreamingOpusSource& source, std::uint64_t page) {
    if (!source.pages_ || page >= source.page_count_) return;
    PageEntry& entry = source.pages_[page];
    const std::uint8_t previous = entry.failures.load();
    entry.failures.store(static_cast<std::uint8_t>(std::min<int>(previous + 1, 8)));
    entry.retry_not_before.store(now_ms() + (std::int64_t{100} << std::min<int>(previous, 5)));
    entry.state.store(page_failed);
    counters_->add(Counters::page_failures);
}

// Puts decoded samples in the first free slot, or in the least recently used one if none is free.
// False means the channel count, the size or the budget does not allow storing, and the caller
// then fails the page.
bool SharedAudioPageCache::store_page(StreamingOpusSource& source, std::uint64_t page, std::vector<float> samples) {
    const std::uint32_t channels = source.artifact_.info.channels;
    if (channels < 1 || channels > 2 || samples.size() * sizeof(float) > kAudioSlotBytes) return false;
    const std::uint64_t first_frame = page * kAudioPageFrames;
    const auto frame_count = static_cast<std::uint32_t>(samples.size() / channels);
    std::lock_guard lock(cache_mutex_);
    const std::uint64_t budget = budget_slots_.load();
    std::size_t chosen = budget;
    for (std::size_t i = 0; i < budget; ++i) {
        if (slots_[i].owner.load() == nullptr) {
            chosen = i;
            break;
        }
    }
    bool exclusive = false;
    if (chosen == budget) {
        if (budget == 0) return false;
        // Only eviction needs readers out; a free slot has no owner, so readers reject it while it
        // is being filled.
        acquire_exclusive();
        exclusive = true;
        chosen = 0;
        for (std::size_t i = 1; i < budget; ++i) {
            if (slots_[i].use_stamp.load() < slots_[chosen].use_stamp.load()) chosen = i;
        }
        evict_slot_locked(chosen);
    }
    Slot& slot = slots_[chosen];
    slot.first_frame = first_frame;
    slot.frame_count = frame_count;
    slot.channels = channels;
    slot.data = std::move(samples);
    source.resident_bytes_.fetch_add(slot.data.size() * sizeof(float));
    slot.source = source.weak_from_this();
    slot.identity.store(source.identity_);
    slot.page.store(page);
    slot.use_stamp.store(use_counter_.fetch_add(1) + 1);
    // Publication order: the slot's fields first, then the owner, then the page entry that leads
    // readers here.
    slot.owner.store(&source, std::memory_order_release);
    PageEntry& entry = source.pages_[page];
    entry.slot.store(static_cast<std::int32_t>(chosen), std::memory_order_release);
    entry.failures.store(0);
    entry.retry_not_before.store(0);
    entry.state.store(page_resident);
    if (page == 0 && !source.first_page_ready_.exchange(true)) {
        counters_->add(Counters::first_pages);
        counters_->add(Counters::first_page_us, static_cast<std::uint64_t>(steady_us() - source.created_us_));
    }
    counters_->add(Counters::pages_stored);
    counters_->add(Counters::decoded_bytes, std::uint64_t{frame_count} * channels * sizeof(float));
    recompute_resident_locked();
    if (exclusive) release_exclusive();
    return true;
}

// Called after the bytes are queued or the failure is recorded, so a thread released from
// wait_for_fetches finds the result in place.
void SharedAudioPageCache::note_fetch_settled() {
    {
        std::lock_guard lock(fetch_mutex_);
        if (fetches_in_flight_ > 0) --fetches_in_flight_;
        ++fetches_settled_;
    }
    fetch_condition_.notify_all();
}

// Returns when one more fetch settles, not when all have; it also returns at once if none is in
// flight, or when the cache is stopping.
void SharedAudioPageCache::wait_for_fetches() {
    std::unique_lock lock(fetch_mutex_);
    const std::uint64_t settled = fetches_settled_;
    fetch_condition_.wait(lock, [&] { return stop_.load() || fetches_in_flight_ == 0 || fetches_settled_ != settled; });
}

void SharedAudioPageCache::fetch_page(const std::shared_ptr<StreamingOpusSource>& source, std::uint64_t page) {
    const OggOpusInfo& info = source->artifact_.info;
    const std::uint64_t first_frame = page * kAudioPageFrames;
    const std::uint64_t frames = std::min(kAudioPageFrames, info.frame_count - first_frame);
    // Granule positions in Ogg Opus include the pre-skip, so it is added to the frame number:
    // frame 0 with a pre-skip of 312 is granule 312.
    const std::uint64_t g0 = first_frame + info.pre_skip_frames;
    AudioPageRange range;
    if (!audio_page_byte_range(info.page_index, source->artifact_.download_size, g0, g0 + frames,
                               info.seek_preroll_frames, range)) {
        fail_page(*source, page);
        return;
    }
    PageEntry& entry = source->pages_[page];
    // Set before the request goes out, because the completion may record a failure that a later
    // store here would overwrite.
    entry.state.store(page_in_flight);
    counters_->add(Counters::fetches);
    if (entry.failures.load() > 0) counters_->add(Counters::fetch_retries);
    counters_->add(Counters::bytes_requested, range.length);
    {
        std::lock_guard lock(fetch_mutex_);
        ++fetches_in_flight_;
    }
    // Weak, so a request in transit does not keep the sound alive; bytes that arrive too late are
    // dropped, but the fetch still counts as settled. The cache itself is captured by plain
    // pointer and must outlive the request.
    std::weak_ptr<StreamingOpusSource> weak = source;
    const std::uint64_t expected = range.length;
    const std::uint64_t start_granule = range.start_granule;
    source->artifact_.fetch_range(
        range.offset, range.length, [this, weak, page, expected, start_granule](std::vector<std::byte> bytes) {
            if (auto live = weak.lock()) {
                if (bytes.size() == expected) {
                    counters_->add(Counters::bytes_received, bytes.size());
                    std::lock_guard lock(live->queue_mutex_);
                    live->decode_queue_.push_back({page, start_granule, steady_us(), std::move(bytes)});
                } else {
                    counters_->add(Counters::fetch_failures);
                    fail_page(*live, page);
                }
            }
            note_fetch_settled();
        });
}

// One round of work: initialise new sources, decode at most one queued range per source, then
// start at most one fetch. True means something was done, and worker_main then runs the next pass
// without waiting.
bool SharedAudioPageCache::run_worker_pass() {
    std::vector<std::shared_ptr<StreamingOpusSource>> sources;
    {
        std::lock_guard lock(registry_mutex_);
        for (auto it = registry_.begin(); it != registry_.end();) {
            if (auto live = it->second.lock()) {
                sources.push_back(std::move(live));
                ++it;
            } else {
                it = registry_.erase(it);
            }
        }
    }
    bool worked = false;
    for (const auto& source : sources) {
        if (source->initialised_.load() || source->failed_.load()) continue;
        worked = true;
        const std::uint64_t frames = source->artifact_.info.frame_count;
        if (!source->valid_ || frames < 1 || frames > kMaxFrameCount) {
            source->failed_.store(true);
            counters_->add(Counters::page_failures);
            continue;
        }
        source->page_count_ = (frames + kAudioPageFrames - 1) / kAudioPageFrames;
        source->pages_ = std::make_unique<PageEntry[]>(source->page_count_);
        // Must follow the page table and precede the loop request below, because
        // request_audio_frames does nothing until it is set.
        source->initialised_.store(true, std::memory_order_release);
        // The opening two pages are marked before anyone asks for them; the loop start follows at
        // lower priority, ahead of the first jump back.
        source->mark_pages(0, frames > kAudioPageFrames ? 1 : 0, true);
        const OggOpusInfo& info = source->artifact_.info;
        if (info.has_loop) {
            const std::uint64_t span = std::min(kAudioPageFrames, frames - info.loop_start_frame);
            source->request_audio_frames(info.loop_start_frame, span, false);
        }
    }

    for (const auto& source : sources) {
        StreamingOpusSource::FetchedRange job;
        {
            std::lock_guard lock(source->queue_mutex_);
            if (source->decode_queue_.empty()) continue;
            job = std::move(source->decode_queue_.front());
            source->decode_queue_.pop_front();
        }
        worked = true;
        const std::int64_t started = steady_us();
        counters_->add(Counters::queue_wait_us, static_cast<std::uint64_t>(std::max<std::int64_t>(started - job.queued_us, 0)));
        const OggOpusInfo& info = source->artifact_.info;
        const std::uint64_t first_frame = job.page * kAudioPageFrames;
        const std::uint64_t frames = std::min(kAudioPageFrames, info.frame_count - first_frame);
        std::string error;
        std::vector<float> samples =
            decode_ogg_opus_page_slice(job.bytes, info, job.start_granule, first_frame, frames, &error);
        counters_->add(Counters::decode_us, static_cast<std::uint64_t>(steady_us() - started));
        counters_->add(Counters::decode_jobs);
        // A decode that gives any other number of samples is rejected whole, so a stored page has
        // no missing frames.
        if (samples.size() != frames * info.channels || !store_page(*source, job.page, std::move(samples))) {
            fail_page(*source, job.page);
        }
    }

    // One claim per pass: urgent pages first, round-robin within each source.
    for (const std::uint8_t wanted : {std::uint8_t{page_urgent}, std::uint8_t{page_wanted}}) {
        for (const auto& source : sources) {
            if (!source->initialised_.load() || source->failed_.load() || source->page_count_ == 0) continue;
            // Each scan starts one page later than the last: with 4 pages, cursor 6 tries 2, 3, 0,
            // 1.
            const std::uint64_t cursor = source->fetch_cursor_.fetch_add(1);
            for (std::uint64_t k = 0; k < source->page_count_; ++k) {
                const std::uint64_t page = (cursor + k) % source->page_count_;
                std::uint8_t expected = wanted;
                // The exchange fails if a reader has just raised a wanted page to urgent; a later
                // pass then finds it in the urgent round.
                if (source->pages_[page].state.compare_exchange_strong(expected, page_claimed)) {
                    fetch_page(source, page);
                    return true;
                }
            }
        }
    }
    return worked;
}

void SharedAudioPageCache::worker_main() {
    while (!stop_.load(std::memory_order_acquire)) {
        std::uint64_t made_before = 0;
        {
            std::lock_guard lock(fetch_mutex_);
            made_before = sources_made_;
        }
        if (run_worker_pass()) continue;
        // Pages are asked for from the real-time thread, which must not wake
        // anyone, so a worker with sources polls every millisecond. With no
        // source at all nothing can ask: it sleeps until one is made (read
        // before the pass, so a source made meanwhile is never missed).
        const bool idle = !has_live_sources();
        std::unique_lock lock(fetch_mutex_);
        if (idle) {
            fetch_condition_.wait(lock, [&] { return stop_.load() || sources_made_ != made_before; });
        } else {
            fetch_condition_.wait_for(lock, std::chrono::milliseconds(1), [&] { return stop_.load(); });
        }
    }
}

// Each value is read on its own, so counters changed during the call may not match one another
// exactly.
StreamingAudioMetrics SharedAudioPageCache::metrics() const {
    std::uint64_t v[22];
    for (int i = 0; i < 22; ++i) v[i] = counters_->values[i].load(std::memory_order_relaxed);
    return {v[0],  v[1],  v[2],  v[3],  v[4],  v[5],  v[6],  v[7],  v[8],  v[9],  v[10],
            v[11], v[12], v[13], v[14], v[15], v[16], v[17], v[18], v[19], v[20], v[21]};
}

void SharedAudioPageCache::record_mix_metrics(std::uint64_t underruns, std::uint64_t start_underruns,
                                              std::uint64_t seam_underruns, bool reads_blocked) {
    if (reads_blocked) counters_->add(Counters::blocked_mixes);
    counters_->add(Counters::underruns, underruns);
    counters_->add(Counters::start_underruns, start_underruns);
    counters_->add(Counters::seam_underruns, seam_underruns);
}

std::shared_ptr<const AudioSampleSource> make_streaming_ogg_opus_source(const std::string& key,
                                                                        StreamingOggOpusArtifact artifact) {
    return SharedAudioPageCache::global_cache()->make_source(key, std::move(artifact));
}

void set_streaming_audio_cache_budget(std::uint64_t bytes) { SharedAudioPageCache::global_cache()->set_budget(bytes); }

// Counts this source's stored samples rather than whole slots; a source of any other type gives 0.
std::uint64_t streaming_audio_resident_bytes(const AudioSampleSource& source) {
    const auto* streaming = dynamic_cast<const StreamingOpusSource*>(&source);
    return streaming != nullptr ? streaming->resident_bytes_.load() : 0;
}

StreamingAudioMetrics streaming_audio_metrics() { return SharedAudioPageCache::global_cache()->metrics(); }

void record_streaming_audio_mix_metrics(std::uint64_t underruns, std::uint64_t start_underruns,
                                        std::uint64_t seam_underruns, bool reads_blocked) {
    SharedAudioPageCache::global_cache()->record_mix_metrics(underruns, start_underruns, seam_underruns,
                                                             reads_blocked);
}

bool begin_streaming_audio_realtime_read() { return SharedAudioPageCache::global_cache()->begin_realtime_read(); }

void end_streaming_audio_realtime_read() { SharedAudioPageCache::global_cache()->end_realtime_read(); }

} // namespace tovel::runtime

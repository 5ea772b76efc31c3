/*
 * Checks that a sound streamed page by page gives nearly the same samples as decoding it whole,
 * and that the page cache handles sharing, failed fetches, a smaller budget and dropped sources.
 * The cache asks for byte ranges through a fetcher; RangeServer queues these and answers from its
 * own thread, while the test thread runs the cache's worker passes and reads samples. Time comes
 * from a member of the fixture, so backoff needs no real waiting. The last test covers only the
 * choice of a byte range for a span of samples.
 */
#include "engine/assets/streaming_ogg_opus_source.hpp"
#include "engine/core/audio/ogg_opus_encoder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace tovel::runtime {
namespace {

struct EncodedSound {
    std::vector<std::byte> bytes;
    OggOpusInfo info;
    std::shared_ptr<DecodedAudioClip> whole;
};

// Encoded and decoded once, on first use, then shared. The static lifetime matters because each
// RangeServer keeps only a reference to the bytes.
const EncodedSound& stereo_sound() {
    static const EncodedSound sound = [] {
        DecodedAudioClip clip;
        clip.channels = 2;
        const std::uint64_t frames = 48000 * 2 + 123;
        for (std::uint64_t i = 0; i < frames; ++i) {
            // The channels carry different waves, so swapped or mixed channels would show up in
            // the comparison.
            clip.samples.push_back(0.5f * std::sin(static_cast<float>(i) * 0.031f));
            clip.samples.push_back(0.4f * std::sin(static_cast<float>(i) * 0.017f));
        }
        EncodedSound out;
        std::string error;
        out.bytes = encode_ogg_opus(clip, {}, &out.info, &error);
        out.whole = decode_ogg_opus(out.bytes, nullptr, &error);
        return out;
    }();
    return sound;
}

// Answers range requests on its own thread, as the host's network does.
class RangeServer {
public:
    explicit RangeServer(const std::vector<std::byte>& bytes) : bytes_(bytes), thread_([this] { run(); }) {}
    // Sets the flag under the lock, wakes the thread and joins it. The thread answers whatever is
    // still queued before it ends.
    ~RangeServer() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        condition_.notify_all();
        thread_.join();
    }
    // The returned function captures this, so it must not be called after the server is gone. It
    // only queues the request; the completion runs later, on the server's thread.
    AudioRangeFetch fetcher() {
        return [this](std::uint64_t offset, std::uint64_t length, AudioRangeCompletion done) {
            std::lock_guard lock(mutex_);
            requests_.push_back({offset, length, std::move(done)});
            ++request_count_;
            condition_.notify_all();
        };
    }
    // The next `n` answers come one byte short.
    void shorten_next(int n) {
        std::lock_guard lock(mutex_);
        short_answers_ = n;
    }
    int request_count() {
        std::lock_guard lock(mutex_);
        return request_count_;
    }

private:
    struct Request {
        std::uint64_t offset, length;
        AudioRangeCompletion done;
    };
    void run() {
        for (;;) {
            Request request;
            bool shorten = false;
            {
                std::unique_lock lock(mutex_);
                condition_.wait(lock, [&] { return stop_ || !requests_.empty(); });
                // Waking with an empty queue can only mean stop_. With requests left, the loop
                // goes on serving them even after stop_ is set.
                if (requests_.empty()) return;
                request = std::move(requests_.front());
                requests_.pop_front();
                if (short_answers_ > 0) {
                    --short_answers_;
                    shorten = true;
                }
            }
            // The range must lie inside the download, since the iterators are formed without a
            // check.
            std::vector<std::byte> slice(bytes_.begin() + static_cast<std::ptrdiff_t>(request.offset),
                                         bytes_.begin() + static_cast<std::ptrdiff_t>(request.offset + request.length));
            if (shorten) slice.pop_back();
            // Called after the lock is released. A completion that asks for another range would
            // otherwise lock the same mutex twice on one thread.
            request.done(std::move(slice));
        }
    }
    const std::vector<std::byte>& bytes_;
    std::mutex mutex_;
    std::condition_variable condition_;
    std::deque<Request> requests_;
    int short_answers_ = 0;
    int request_count_ = 0;
    bool stop_ = false;
    // Declared last because members are initialised in declaration order: run() uses the mutex,
    // the condition, the queue and the flags, which must exist before the thread starts.
    std::thread thread_;
};

class StreamingSourceTest : public ::testing::Test {
protected:
    std::int64_t now_ms_ = 1000;
    // The clock reads now_ms_, which is declared first and so outlives the cache.
    SharedAudioPageCache cache_{32ull << 20, [this] { return now_ms_; }, false};
    // Declared after the cache and therefore destroyed before it. Its destructor joins the thread,
    // so no completion can reach a cache that is already gone.
    RangeServer server_{stereo_sound().bytes};

    // Gives a new value each time, so a test can spoil one field without touching the next
    // artifact.
    StreamingOggOpusArtifact artifact() {
        StreamingOggOpusArtifact a;
        a.info = stereo_sound().info;
        a.content_url = "/content/sound";
        a.download_size = stereo_sound().bytes.size();
        a.fetch_range = server_.fetcher();
        return a;
    }
    // Rounds up so that a partly filled last page counts: with pages of 4 frames, 10 frames would
    // give (10 + 3) / 4 = 3.
    std::uint64_t page_count() const { return (stereo_sound().info.frame_count + kAudioPageFrames - 1) / kAudioPageFrames; }
    // Reads the first frame of the page on channel 0, which stands for the whole page.
    bool page_readable(const AudioSampleSource& source, std::uint64_t page) {
        float value = 0;
        return source.audio_sample_at(page * kAudioPageFrames, 0, value);
    }
    bool all_pages_readable(const AudioSampleSource& source) {
        bool all = true;
        // The read comes before all in the condition on purpose. The other way round, the first
        // miss would stop the reads of all later pages in that round.
        for (std::uint64_t p = 0; p < page_count(); ++p) all = page_readable(source, p) && all;
        return all;
    }
    // Runs the cache until done() holds. It waits for the server's answers only when a worker pass
    // returns false, and done() is asked before each pass, so its sample reads can tell the cache
    // what is wanted. The pass limit turns a page that never arrives into a failed test instead of
    // an endless loop.
    template <typename Done>
    bool drive(Done done) {
        for (int pass = 0; pass < 10000; ++pass) {
            if (done()) return true;
            if (!cache_.run_worker_pass()) cache_.wait_for_fetches();
        }
        return done();
    }
};

TEST_F(StreamingSourceTest, StreamsTheSamplesOfWholeDecoding) {
    const auto source = cache_.make_source("audio:sound", artifact());
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->audio_sample_rate(), 48000u);
    EXPECT_EQ(source->audio_channels(), 2u);
    ASSERT_TRUE(drive([&] { return all_pages_readable(*source); }));
    const DecodedAudioClip& whole = *stereo_sound().whole;
    ASSERT_EQ(source->audio_frame_count(), whole.audio_frame_count());
    for (std::uint64_t frame = 0; frame < whole.audio_frame_count(); frame += 7) {
        for (int c = 0; c < 2; ++c) {
            float streamed = 0;
            float expected = 0;
            ASSERT_TRUE(source->audio_sample_at(frame, c, streamed)) << frame;
            ASSERT_TRUE(whole.audio_sample_at(frame, c, expected));
            // Pages after the first start from a seek: the decoder settles within the pre-roll.
            ASSERT_NEAR(streamed, expected, 0.1f) << "frame " << frame << " channel " << c;
        }
    }
    // Starts at 1 so that the 0 checked below shows a refused read still writes silence.
    float out = 1;
    const auto misses = cache_.metrics().sample_misses;
    // The first call is one frame past the end, the second one channel past the last.
    EXPECT_FALSE(source->audio_sample_at(whole.audio_frame_count(), 0, out));
    EXPECT_FALSE(source->audio_sample_at(0, 2, out));
    EXPECT_EQ(out, 0.0f);
    EXPECT_EQ(cache_.metrics().sample_misses, misses); // out of range marks nothing
    EXPECT_EQ(cache_.metrics().resident_pages, page_count());
    EXPECT_EQ(cache_.metrics().first_pages_ready, 1u);
}

TEST_F(StreamingSourceTest, SourcesAreSharedByKeyAndRefusedOrFailedOnBadMetadata) {
    const auto first = cache_.make_source("audio:k", artifact());
    // Both calls use the same key while first is still held, so they must return the same object.
    EXPECT_EQ(cache_.make_source("audio:k", artifact()), first);
    // An empty key, a zero size or a missing fetcher gives no source at all. The bad metadata
    // further down instead gives a source that exists but reports rate 0 and no frames.
    EXPECT_EQ(cache_.make_source("", artifact()), nullptr);
    StreamingOggOpusArtifact no_size = artifact();
    no_size.download_size = 0;
    EXPECT_EQ(cache_.make_source("audio:z", no_size), nullptr);
    StreamingOggOpusArtifact no_fetch = artifact();
    no_fetch.fetch_range = nullptr;
    EXPECT_EQ(cache_.make_source("audio:f", no_fetch), nullptr);

    struct Case {
        const char* name;
        void (*edit)(StreamingOggOpusArtifact&);
    };
    const Case cases[] = {
        {"offset beyond the download", [](StreamingOggOpusArtifact& a) { a.info.page_index.back().byte_offset = a.download_size; }},
        {"44.1 kHz", [](StreamingOggOpusArtifact& a) { a.info.sample_rate = 44100; }},
        {"no seek index", [](StreamingOggOpusArtifact& a) { a.info.page_index.clear(); }},
        {"three channels", [](StreamingOggOpusArtifact& a) { a.info.channels = 3; }},
        {"loop end past the end", [](StreamingOggOpusArtifact& a) {
             // The smallest loop end that is out of range, one frame beyond the sound.
             a.info.has_loop = true;
             a.info.loop_end_frame = a.info.frame_count + 1;
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        StreamingOggOpusArtifact bad = artifact();
        c.edit(bad);
        // Each row gets its own key; with a shared one the cache could hand back the source of the
        // row before.
        const auto source = cache_.make_source("audio:bad" + std::to_string(n++), bad);
        ASSERT_NE(source, nullptr) << c.name;
        EXPECT_EQ(source->audio_sample_rate(), 0u) << c.name;
        EXPECT_EQ(source->audio_frame_count(), 0u) << c.name;
        // Gives the cache its chance to look at the metadata and send requests, which the count at
        // the end shows it did not do.
        cache_.run_worker_pass();
        float out = 1;
        EXPECT_FALSE(source->audio_sample_at(0, 0, out)) << c.name;
    }
    EXPECT_EQ(server_.request_count(), 2); // only the valid source asked for its first two pages
}

TEST_F(StreamingSourceTest, ShortFetchFailsThePageAndRetriesAfterTheBackoff) {
    // Set before the source exists, because the very first request is the one that has to come
    // back short.
    server_.shorten_next(1);
    const auto source = cache_.make_source("audio:short", artifact());
    cache_.run_worker_pass();                       // initialise; claims page 0
    cache_.wait_for_fetches();                       // the short answer fails page 0
    EXPECT_EQ(cache_.metrics().range_fetch_failures, 1u);
    // Page 1 had a full answer, so the failure of page 0 does not hold up the rest of the sound.
    ASSERT_TRUE(drive([&] { return page_readable(*source, 1); }));
    EXPECT_FALSE(page_readable(*source, 0)); // still backing off
    const int requests = server_.request_count();
    // Time stands still here, so no number of passes may send the request again.
    for (int i = 0; i < 5; ++i) cache_.run_worker_pass();
    EXPECT_EQ(server_.request_count(), requests);
    // The wait is 100 ms: at 99 neither the read nor the pass leads to a request, and 1 ms later
    // the page is fetched.
    now_ms_ += 99;
    EXPECT_FALSE(page_readable(*source, 0));
    cache_.run_worker_pass();
    EXPECT_EQ(server_.request_count(), requests);
    now_ms_ += 1;
    ASSERT_TRUE(drive([&] { return page_readable(*source, 0); }));
    EXPECT_EQ(cache_.metrics().range_fetch_retries, 1u);
}

TEST_F(StreamingSourceTest, ShrinkingTheBudgetEvictsAndPagesAreFetchedAgain) {
    const auto source = cache_.make_source("audio:budget", artifact());
    ASSERT_TRUE(drive([&] { return all_pages_readable(*source); }));
    // With four pages or fewer the smaller budget would evict nothing and the checks below would
    // prove nothing.
    ASSERT_GT(page_count(), 4u);
    // Takes effect at once: the pages above the four slots are gone before any worker pass runs.
    cache_.set_budget(100 * 1024);
    EXPECT_EQ(cache_.budget_slots(), 4u);
    EXPECT_EQ(cache_.metrics().resident_pages, 4u);
    EXPECT_EQ(cache_.metrics().slot_evictions, page_count() - 4);
    const std::uint64_t last = page_count() - 1;
    EXPECT_FALSE(page_readable(*source, last));
    // The evicted page can come back, but only in the place of another, so the resident count
    // stays at 4.
    ASSERT_TRUE(drive([&] { return page_readable(*source, last); }));
    EXPECT_EQ(cache_.metrics().resident_pages, 4u);
    cache_.set_budget(1ull << 30);
    EXPECT_EQ(cache_.budget_slots(), 256u);
}

// What a source reports is the samples its pages hold in the cache now: all
// of them once streamed, those of the pages left after the budget shrank.
// Pages of a source nobody holds go back; a held source keeps every page.
TEST_F(StreamingSourceTest, ResidentBytesFollowThePagesAndUnheldSourcesGiveThemBack) {
    const auto kept = cache_.make_source("audio:kept", artifact());
    auto dropped = cache_.make_source("audio:dropped", artifact());
    ASSERT_TRUE(drive([&] { return all_pages_readable(*kept) && all_pages_readable(*dropped); }));
    const std::uint64_t frames = stereo_sound().info.frame_count;
    // Two channels of float samples: 96123 frames would be 96123 * 2 * 4 = 768984 bytes.
    const std::uint64_t whole_bytes = frames * 2 * sizeof(float);
    EXPECT_EQ(streaming_audio_resident_bytes(*kept), whole_bytes);
    EXPECT_EQ(streaming_audio_resident_bytes(*dropped), whole_bytes);
    EXPECT_EQ(streaming_audio_resident_bytes(*stereo_sound().whole), 0u) << "not streamed: nothing in the cache";

    // Shows that the test held the last owning pointer: if the cache kept one of its own, the
    // source would not expire on reset.
    const std::weak_ptr<const AudioSampleSource> dropped_weak = dropped;
    dropped.reset();
    ASSERT_TRUE(dropped_weak.expired());
    EXPECT_EQ(cache_.metrics().resident_pages, 2 * page_count()) << "dead pages linger until recycled";
    cache_.release_unheld_pages();
    EXPECT_EQ(cache_.metrics().resident_pages, page_count());
    EXPECT_TRUE(all_pages_readable(*kept));
    EXPECT_EQ(streaming_audio_resident_bytes(*kept), whole_bytes);

    cache_.set_budget(100 * 1024);
    std::uint64_t expected = 0;
    for (std::uint64_t p = 0; p < page_count(); ++p) {
        // The last page counts only the frames left in it, not a full page. No worker pass runs in
        // this loop, so reading a missing page does not load it and the set stays as the budget
        // left it.
        if (page_readable(*kept, p)) expected += std::min(kAudioPageFrames, frames - p * kAudioPageFrames) * 2 * sizeof(float);
    }
    // Some pages must remain and some must be gone, or the final comparison would not tell a
    // partial count from none or all.
    EXPECT_GT(expected, 0u);
    EXPECT_LT(expected, whole_bytes);
    EXPECT_EQ(streaming_audio_resident_bytes(*kept), expected);
}

TEST(AudioPageRange, SaturatesAndChecksEnds) {
    // Pairs of byte offset and granule position, rising in both, with two points at granule 0
    // before the first samples.
    const std::vector<OggOpusPageIndexEntry> index = {{0, 0}, {100, 0}, {200, 3840}, {300, 20000}, {400, 40000}};
    struct Case {
        const char* name;
        // The span of granules wanted, then the size of the download.
        std::uint64_t g0, g1, size;
        bool found;
        std::uint64_t offset, length, start_granule;
    };
    // In the first row 312 - 3840 would wrap, so the start is held at 0. The first point at or
    // past 16696 is 20000 at byte 300, so the range ends where the next one begins: 400 - 200 =
    // 200 bytes. The same end is refused when the download has only 350 bytes. In the second row
    // the last point is the one needed, so the size closes the range: 500 - 300 = 200. No point
    // reaches 60001, so that row finds nothing.
    const Case cases[] = {
        {"first page: decode start saturates at 0", 312, 16696, 500, true, 200, 200, 0},
        {"last point reaches the end: range ends at the download size", 30000, 40000, 500, true, 300, 200, 3840},
        {"far page starts after the pre-roll", 60000, 60001, 500, false, 0, 0, 0},
        {"page past the pre-roll", 50000, 40000, 500, true, 400, 100, 20000},
        {"range end beyond the download", 312, 16696, 350, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        AudioPageRange range;
        ASSERT_EQ(audio_page_byte_range(index, c.size, c.g0, c.g1, 3840, range), c.found) << c.name;
        // A refused row has no range to compare, so its zeros are only fillers.
        if (!c.found) continue;
        EXPECT_EQ(range.offset, c.offset) << c.name;
        EXPECT_EQ(range.length, c.length) << c.name;
        EXPECT_EQ(range.start_granule, c.start_granule) << c.name;
    }
}

} // namespace
} // namespace tovel::runtime

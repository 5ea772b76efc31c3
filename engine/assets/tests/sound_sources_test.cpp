/*
 * Checks how sounds get from a scene record to a shared playable source, and how host answers
 * enter the program. A lookup for a sound without a source returns null and asks the host for
 * metadata; the completion call then either stores a source in the residency or records a failure
 * with a retry time. The fixture records requests instead of answering them, so each test plays
 * the host and moves the clock itself. The HostCompletion tests use the entry points a host calls,
 * and the last of them works on process-wide state.
 */
#include "engine/assets/host_completion.hpp"
#include "engine/assets/sound_sources.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tovel::runtime {
namespace {

constexpr StableAssetId kSound{11};
constexpr StableAssetId kTwin{12};
constexpr std::uint64_t kHash = 77;

// Holds one sound record with hash 77, a residency with a hand-moved clock and a list of the
// requests made. Nothing is answered until a test calls the completion function.
class SoundSourcesTest : public ::testing::Test {
protected:
    SoundSourcesTest() {
        // Reads now_ms_ anew on each call, so adding to the member moves time for the retry
        // checks.
        sounds_.clock = [this] { return now_ms_; };
        sounds_.pages = pages_;
        add_sound(kSound, kHash);
        state_.callbacks.fetch_sound_artifact = [this](std::uint64_t asset, std::uint64_t hash, const std::string& query) {
            fetches_.push_back({asset, hash, query});
        };
    }
    // Replaces any record already stored under the id. The 64 payload bytes are there so that a
    // test can see them released once a source exists.
    void add_sound(StableAssetId id, std::uint64_t hash) {
        CookedAssetBlob blob;
        blob.asset_id = id;
        blob.kind = AssetKind::sound;
        blob.content_hash = hash;
        blob.compressed_payload.resize(64);
        blob.compressed_size = 64;
        state_.world.assets[id] = blob;
    }
    // An answer that is accepted as it stands. Tests that need a refusal change one field of it.
    SoundArtifactAnswer answer(StableAssetId id, std::uint64_t hash) {
        SoundArtifactAnswer a;
        a.asset = id.value;
        a.content_hash = hash;
        a.content_size = 5000;
        a.content_url = "/content/s";
        a.content_key = "key-s";
        a.download_size = 4000;
        a.info.sample_rate = 48000;
        a.info.channels = 2;
        a.info.frame_count = 48000;
        a.info.page_index = {{0, 0}, {100, 0}, {200, 48312}};
        return a;
    }
    struct Fetch {
        std::uint64_t asset, hash;
        std::string query;
    };
    std::int64_t now_ms_ = 5000;
    std::shared_ptr<SharedAudioPageCache> pages_ =
        std::make_shared<SharedAudioPageCache>(32ull << 20, [] { return std::int64_t{0}; }, false);
    RuntimeAppState state_;
    SoundResidency sounds_;
    std::vector<Fetch> fetches_;
};

TEST_F(SoundSourcesTest, SceneSoundsAreRequestedOnceWhenCollidersAreReady) {
    add_sound(kTwin, 78);
    // A record of another kind, which must not cause a request: two fetches are expected below,
    // not three.
    state_.world.assets[StableAssetId{13}].kind = AssetKind::mesh;
    // Nothing before a load sets the flag, nothing while colliders wait.
    request_scene_sounds_when_ready_locked(state_, sounds_, true);
    state_.sound_request_pending = true;
    request_scene_sounds_when_ready_locked(state_, sounds_, false);
    EXPECT_TRUE(fetches_.empty());
    EXPECT_TRUE(state_.sound_request_pending);

    request_scene_sounds_when_ready_locked(state_, sounds_, true);
    ASSERT_EQ(fetches_.size(), 2u);
    // Relies on the records being visited in ascending id order, 11 before 12.
    EXPECT_EQ(fetches_[0].asset, kSound.value);
    EXPECT_EQ(fetches_[1].asset, kTwin.value);
    EXPECT_EQ(fetches_[1].hash, 78u);
    EXPECT_FALSE(state_.sound_request_pending);
    // The flag was cleared by the call that sent the requests, so running this again does not
    // repeat them.
    request_scene_sounds_when_ready_locked(state_, sounds_, true);
    EXPECT_EQ(fetches_.size(), 2u);
}

TEST_F(SoundSourcesTest, MetadataFetchBuildsOneSharedSource) {
    // The lookup has a side effect: it returns null and sends the metadata request checked next.
    EXPECT_EQ(audio_source_for_asset_locked(state_, sounds_, kSound), nullptr);
    ASSERT_EQ(fetches_.size(), 1u);
    EXPECT_EQ(fetches_[0].query,
              "/api/asset-representations?assetKind=sound&usage=sound&audioCodecs=ogg-opus&maximumAudioChannels=2"
              "&maximumAudioSampleRate=48000&preferredAudioSampleRate=48000&assetId=11&contentHash=77");
    EXPECT_EQ(audio_source_for_asset_locked(state_, sounds_, kSound), nullptr); // pending: nothing new
    EXPECT_EQ(fetches_.size(), 1u);

    complete_sound_artifact_fetch_locked(state_, sounds_, answer(kSound, kHash));
    const auto source = audio_source_for_asset_locked(state_, sounds_, kSound);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->audio_sample_rate(), 48000u);
    EXPECT_TRUE(state_.world.asset(kSound)->compressed_payload.empty()); // the host serves it now

    // The twin has another id but the same content hash, 77, so it gets the existing source
    // without a request of its own.
    add_sound(kTwin, kHash);
    EXPECT_EQ(audio_source_for_asset_locked(state_, sounds_, kTwin), source);
    EXPECT_EQ(fetches_.size(), 1u);

    // A late or repeated answer leaves the playing source alone.
    SoundArtifactAnswer bad = answer(kSound, kHash);
    // This rate would be refused if the answer were used, so an unchanged source and an empty
    // failure list show that it was ignored.
    bad.info.sample_rate = 44100;
    complete_sound_artifact_fetch_locked(state_, sounds_, bad);
    EXPECT_EQ(audio_source_for_asset_locked(state_, sounds_, kSound), source);
    EXPECT_TRUE(sounds_.failures.empty());

    // A record that is no longer a sound loses its source at the next lookup, and the cache entry
    // goes with it.
    state_.world.assets[kSound].kind = AssetKind::texture;
    EXPECT_EQ(audio_source_for_asset_locked(state_, sounds_, kSound), nullptr);
    EXPECT_EQ(sounds_.cache.count(kSound), 0u);
}

// The view rebuild counts an entity's sound by its record's content hash. A
// record without one learns it from the fetch answer: the view has to be
// rebuilt, or the cached sound stays unreferenced and residency may evict it
// while an entity still uses it. An answer for a known hash changes nothing.
TEST_F(SoundSourcesTest, AnAnswerThatTellsTheHashAsksForAViewRebuild) {
    struct Case {
        const char* name;
        std::uint64_t record_hash;
        bool rebuild;
    };
    for (const Case& c : {Case{"hash learned", 0, true}, Case{"hash known", kHash, false}}) {
        SCOPED_TRACE(c.name);
        // Without this the second case would find the first case's source and send no request to
        // answer.
        sounds_.cache.clear();
        add_sound(kSound, c.record_hash);
        EXPECT_EQ(audio_source_for_asset_locked(state_, sounds_, kSound), nullptr);
        // Cleared after the lookup and just before the answer, so only the completion can account
        // for the flag's final value.
        state_.view_state_dirty = false;
        complete_sound_artifact_fetch_locked(state_, sounds_, answer(kSound, kHash));
        ASSERT_EQ(sounds_.cache.count(kSound), 1u);
        EXPECT_EQ(state_.world.asset(kSound)->content_hash, kHash);
        EXPECT_EQ(state_.view_state_dirty, c.rebuild);
    }
}

TEST_F(SoundSourcesTest, RefusedMetadataBacksOffAndDoubles) {
    struct Case {
        const char* name;
        // Changes one field of a good answer. The lambdas capture nothing, which lets them convert
        // to a plain function pointer.
        void (*edit)(SoundArtifactAnswer&);
    };
    const Case cases[] = {
        {"44.1 kHz", [](SoundArtifactAnswer& a) { a.info.sample_rate = 44100; }},
        {"three channels", [](SoundArtifactAnswer& a) { a.info.channels = 3; }},
        {"no seek index", [](SoundArtifactAnswer& a) { a.info.page_index.clear(); }},
        {"no content key", [](SoundArtifactAnswer& a) { a.content_key.clear(); }},
        {"no URL", [](SoundArtifactAnswer& a) { a.content_url.clear(); }},
        {"no download size", [](SoundArtifactAnswer& a) { a.download_size = 0; }},
        {"no frames", [](SoundArtifactAnswer& a) { a.info.frame_count = 0; }},
        {"other content", [](SoundArtifactAnswer& a) { a.content_hash = kHash + 1; }},
    };
    for (const Case& c : cases) {
        // Each row needs a fresh residency, because the failure left by the previous row would
        // hold back the next request. The new object has neither clock nor pages, so both are set
        // again.
        sounds_ = SoundResidency{};
        sounds_.clock = [this] { return now_ms_; };
        sounds_.pages = pages_;
        fetches_.clear();
        EXPECT_EQ(audio_source_for_asset_locked(state_, sounds_, kSound), nullptr) << c.name;
        SoundArtifactAnswer a = answer(kSound, kHash);
        c.edit(a);
        complete_sound_artifact_fetch_locked(state_, sounds_, a);
        EXPECT_TRUE(sounds_.cache.empty()) << c.name;
        ASSERT_EQ(sounds_.failures.count(kSound), 1u) << c.name;
    }
    // The last refusal was for other content; fail twice for the asset's own hash.
    sounds_.failures.clear();
    // A first failure now, which blocks requests for 100 ms: 99 ms later the lookup sends nothing,
    // and 1 ms after that it does.
    mark_audio_fetch_failed_locked(sounds_, kSound, kHash);
    fetches_.clear();
    now_ms_ += 99;
    EXPECT_EQ(audio_source_for_asset_locked(state_, sounds_, kSound), nullptr);
    EXPECT_TRUE(fetches_.empty());
    now_ms_ += 1;
    EXPECT_EQ(audio_source_for_asset_locked(state_, sounds_, kSound), nullptr);
    EXPECT_EQ(fetches_.size(), 1u);
    complete_sound_artifact_fetch_locked(state_, sounds_, [&] {
        auto a = answer(kSound, kHash);
        a.info.sample_rate = 44100;
        return a;
    }());
    // Refused again on the retry: the delay doubles.
    EXPECT_EQ(sounds_.failures[kSound].attempts, 2u);
    EXPECT_EQ(sounds_.failures[kSound].retry_not_before_ms, now_ms_ + 200);
    // Ten more failures on top of two would make twelve, but the counter stops at 8.
    for (int i = 0; i < 10; ++i) mark_audio_fetch_failed_locked(sounds_, kSound, kHash);
    EXPECT_EQ(sounds_.failures[kSound].attempts, 8u);
    // Doubling from 100 reaches 3200 at the sixth failure and stays there; carried on to the
    // eighth it would be 12800. The clock has not moved in the loop, so the time counts from now.
    EXPECT_EQ(sounds_.failures[kSound].retry_not_before_ms, now_ms_ + 3200);
}

// With no callback to ask, an answer could never come. The sound is therefore counted as failed
// and not left pending, which would block later tries.
TEST_F(SoundSourcesTest, WithoutAHostFetcherTheSoundFailsAtOnce) {
    state_.callbacks.fetch_sound_artifact = nullptr;
    EXPECT_EQ(audio_source_for_asset_locked(state_, sounds_, kSound), nullptr);
    EXPECT_TRUE(sounds_.pending.empty());
    EXPECT_EQ(sounds_.failures[kSound].attempts, 1u);
}

TEST(HostCompletion, DecimalTextsAndNullBytes) {
    // The whole text must be digits that fit 64 bits. Anything else, null included, gives 0, so a
    // caller cannot tell a bad text from a real zero.
    const std::pair<const char*, std::uint64_t> table[] = {
        {nullptr, 0}, {"", 0}, {"42", 42}, {"007", 7}, {"-1", 0}, {"+1", 0}, {"1x", 0}, {" 1", 0},
        {"18446744073709551615", 18446744073709551615ull}, {"18446744073709551616", 0},
    };
    for (const auto& [text, value] : table) EXPECT_EQ(parse_host_decimal(text), value) << (text ? text : "null");
    // Null is decided before the count matters: a copy of this size could never be allocated.
    EXPECT_FALSE(copy_host_bytes(nullptr, std::numeric_limits<std::size_t>::max()).has_value());
    const std::uint8_t bytes[3] = {1, 2, 3};
    EXPECT_EQ(copy_host_bytes(bytes, 3)->size(), 3u);
    // A real pointer with count 0 is an empty success, unlike null, which gives no value.
    EXPECT_EQ(copy_host_bytes(bytes, 0)->size(), 0u);
}

TEST(HostCompletion, RangeCompletionsFindTheirRequest) {
    int calls = 0;
    // Starts at 99 so that the later 0 proves the callback ran and was given no bytes.
    std::size_t received = 99;
    register_audio_range_request(501, [&](std::vector<std::byte> bytes) {
        ++calls;
        received = bytes.size();
    });
    const std::uint8_t bytes[4] = {1, 2, 3, 4};
    varev_renderer_complete_audio_range_fetch(999, bytes, 4); // unknown id: nothing
    EXPECT_EQ(calls, 0);
    // A null pointer is a failed fetch whatever the count.
    varev_renderer_complete_audio_range_fetch(501, nullptr, std::numeric_limits<std::size_t>::max());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(received, 0u);
    varev_renderer_complete_audio_range_fetch(501, bytes, 4); // already answered
    EXPECT_EQ(calls, 1);
}

TEST(HostCompletion, SoundEntryReadsItsTextsUnderTheLock) {
    // State and residency are shared by the whole process, so the test uses ids of its own and
    // removes what it added at the end.
    RuntimeAppState& state = renderer_state();
    CookedAssetBlob blob;
    blob.asset_id = StableAssetId{901};
    blob.kind = AssetKind::sound;
    blob.content_hash = 902;
    {
        // The scope gives the lock back before the host entry is called, so an entry that takes
        // the same lock cannot block on this thread.
        std::lock_guard lock(state.mutex);
        state.world.assets[blob.asset_id] = blob;
        sound_residency().pages = std::make_shared<SharedAudioPageCache>(32ull << 20, SharedAudioPageCache::Clock{}, false);
        // Marks the request as under way by hand, in place of a lookup that would have asked the
        // host.
        sound_residency().pending[blob.asset_id] = 0;
    }
    // Ids and hashes arrive as decimal text and the seek index as a list with a comma at its end.
    // The last point, 48312, is the 48000 frames plus the 312 passed before it.
    varev_renderer_complete_sound_artifact_fetch("901", "902", 0, "/c", "k", 4000, 48000, 1, 48000, 960, 312, 0, 3840,
                                                 false, 0, 0, "0:0,100:0,200:48312,");
    std::lock_guard lock(state.mutex);
    ASSERT_EQ(sound_residency().cache.count(blob.asset_id), 1u);
    EXPECT_EQ(sound_residency().cache[blob.asset_id].download_size, 4000u);
    sound_residency() = SoundResidency{};
    state.world.assets.erase(blob.asset_id);
}

} // namespace
} // namespace tovel::runtime

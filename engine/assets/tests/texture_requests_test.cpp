/*
 * Checks how a wish for a texture turns into a server query, a whole download or a decode job, and
 * how the answers end it. The tests drive request_texture_asset_locked and the completion,
 * coalescing and metadata functions by hand, then read the maps of TextureResidency, which are
 * keyed by asset and semantic. A content hash ties together requests of different assets, while
 * hash, semantic and recipe identify one decode job in the worker pool. Later tests cover
 * eviction, UI image bindings and the hand-over from finished decodes to uploads. The GPU cache,
 * its fallback tiers and the average colours are process-wide, so a test that fills them must
 * empty them again.
 */
#include "engine/assets/texture_requests.hpp"
#include "engine/assets/runtime_representations.hpp"

#include "engine/assets/tests/asset_record_test_support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace tovel::runtime {
namespace {

// Unsigned 64-bit, so products such as 64 * MiB + 1 = 67108865 are computed without overflow.
constexpr std::uint64_t MiB = 1ull << 20;

// Preparing is not what these tests look at: every item prepares to nothing.
PreparedTextureArtifact prepare_nothing(TextureDecodeWorkItem&, const TextureRuntimeCapabilities&) { return {}; }

// Stands in for the host: the callbacks only write down what was asked, so a request stays pending
// until a test calls a completion function itself. Time moves only when a test changes now_ms_,
// which makes retry delays exact.
class TextureRequestsTest : public ::testing::Test {
protected:
    // The pool is built but not started here, so queued work stays where a test can count it. The
    // lambdas capture this, which ties the state to the lifetime of the fixture.
    TextureRequestsTest() : pool_(decode_mesh_asset_payload, prepare_nothing) {
        TextureRuntimeCapabilities caps;
        // This limit and the bc7 flag come back in the expected query as
        // maximumTextureDimension=8192 and textureFormats=rgba8,bc7.
        caps.max_dimension_2d = 8192;
        caps.bc7 = true;
        textures_.capabilities = runtime_representation_capabilities("session", caps);
        textures_.clock = [this] { return now_ms_; };
        textures_.pool = &pool_;
        // The ampersand is deliberate: unescaped it would split the query string, so the expected
        // query carries w%261.
        state_.workspace = "w&1";
        state_.callbacks.fetch_cooked_texture = [this](std::uint64_t id, std::uint64_t hash, const std::string& q) {
            fetches_.push_back({id, hash, q});
        };
        // The completion is dropped, so a range download that starts here does not finish by
        // itself.
        state_.callbacks.fetch_content_range = [this](const std::string& url, std::uint64_t, std::uint64_t length,
                                                      ContentRangeCompletion) { ranges_.push_back({url, length}); };
    }
    // These four maps outlive the fixture. Many tests reuse hash 10, so a leftover entry would
    // make the next one find a resident texture and send no fetch.
    ~TextureRequestsTest() override {
        texture_gpu_cache().clear();
        texture_gpu_fallback_tiers().clear();
        texture_average_keys_by_request().clear();
        texture_average_fallbacks().clear();
    }

    // Returns the record itself so that a test can add a payload or representations before
    // requesting. A hash of 0 means the content is not known yet.
    CookedAssetBlob& add_texture(std::uint64_t id, std::uint64_t hash) {
        return test::add_asset_record(state_, id, AssetKind::texture, hash);
    }
    // Alpha 3 is the coverage mode, as the expected query shows; the default 0 is a different mode
    // for coalescing.
    void request(std::uint64_t id, std::uint32_t semantic, std::uint32_t dimension, std::uint32_t alpha = 0) {
        request_texture_asset_locked(state_, textures_, StableAssetId{id}, semantic, dimension, alpha);
    }
    bool pending(std::uint64_t id, std::uint32_t semantic = 0) const {
        return textures_.pending_fetches.contains({StableAssetId{id}, semantic});
    }
    // Writes straight into the GPU cache under content hash and semantic, not under an asset, so
    // it counts for every asset with that hash. The entry is square, hence a single size.
    void make_resident(std::uint64_t hash, std::uint32_t semantic, std::uint32_t size) {
        TextureGpuEntry entry;
        entry.content_hash = hash;
        entry.width = entry.height = size;
        texture_gpu_cache()[{hash, semantic}] = entry;
    }
    // Zero bytes stand for a failed download. The semantic keeps its default, and the tests look
    // for the outcome under semantic 0.
    TextureArtifactBytes artifact(std::uint64_t id, std::uint64_t hash, std::size_t bytes, std::string recipe = "r") {
        TextureArtifactBytes a;
        a.asset = StableAssetId{id};
        a.content_hash = hash;
        a.recipe_key = std::move(recipe);
        a.staging.resize(bytes);
        return a;
    }

    struct Fetch {
        std::uint64_t id, hash;
        std::string query;
    };
    struct Range {
        std::string url;
        std::uint64_t length;
    };
    std::int64_t now_ms_ = 1000;
    // Declared before textures_, which keeps a raw pointer to it: members are destroyed in reverse
    // order, so the pool goes last of the two.
    DecodeWorkerPool pool_;
    RuntimeAppState state_;
    TextureResidency textures_;
    std::vector<Fetch> fetches_;
    std::vector<Range> ranges_;
};

TEST(TextureSemantics, NamesAndValues) {
    const char* names[] = {"color", "normal", "roughness", "metallic", "scalar", "mask", "ui", "emissive", "hdr-color"};
    for (std::uint32_t i = 0; i < 9; ++i) {
        EXPECT_EQ(texture_artifact_semantic_name(i), names[i]);
        EXPECT_EQ(texture_artifact_semantic_from_name(names[i]), i);
    }
    // 9 is the first value past the table; it and the largest value fall back to color instead of
    // reading out of bounds.
    EXPECT_EQ(texture_artifact_semantic_name(9), "color");
    EXPECT_EQ(texture_artifact_semantic_name(0xffffffffu), "color");
    // Matching is exact, so a capital letter or a trailing space already makes a name unknown, and
    // unknown names give 0, the value of color.
    for (const char* unknown : {"", "Normal", "normal ", "bogus"}) EXPECT_EQ(texture_artifact_semantic_from_name(unknown), 0u);
    EXPECT_EQ(texture_artifact_semantic_from_name(nullptr), 0u);
}

TEST_F(TextureRequestsTest, RequestAsksTheServerOnceWithTheWholeQuery) {
    add_texture(7, 99);
    // Semantic 1 gives usage=normal and alpha 3 gives alphaMode=coverage in the query below.
    request(7, 1, 300, 3);
    ASSERT_EQ(fetches_.size(), 1u);
    EXPECT_EQ(fetches_[0].id, 7u);
    EXPECT_EQ(fetches_[0].hash, 99u);
    EXPECT_EQ(fetches_[0].query,
              "/api/asset-representations?assetKind=texture&assetId=7&contentHash=99&usage=normal"
              "&alphaMode=coverage&graphicsApi=opengl&textureFormats=rgba8,bc7&maximumTextureDimension=8192"
              "&maximumDimension=300&maximumMipCount=16&sessionId=session&workspace=w%261");
    // The dimension in flight is kept per key, since later requests for the same content are
    // compared with it.
    EXPECT_EQ(textures_.inflight_dimensions.at({StableAssetId{7}, 1}), 300u);

    // Pending with the same hash: nothing new, whatever the dimension.
    request(7, 1, 4096);
    EXPECT_EQ(fetches_.size(), 1u);

    // Dimension 0 asks for 1 pixel and never lowers the demand.
    add_texture(8, 0);
    // Hash 0 leaves nothing to put in contentHash, so the parameter must be absent rather than
    // sent as 0.
    request(8, 0, 0);
    EXPECT_EQ(textures_.demand.at({StableAssetId{8}, 0}).effective_dimension, 1u);
    ASSERT_EQ(fetches_.size(), 2u);
    EXPECT_EQ(fetches_[1].query.find("contentHash"), std::string::npos);
    // The closing ampersand matters: without it the search would also accept values such as 16 or
    // 1024.
    EXPECT_NE(fetches_[1].query.find("&maximumDimension=1&"), std::string::npos);
    request(7, 1, 0);
    // The request for 4096 sent no fetch but still raised the demand from 300, and the later 0,
    // counted as 1, leaves it there.
    EXPECT_EQ(textures_.demand.at({StableAssetId{7}, 1}).effective_dimension, 4096u);

    // Not a texture, asset 0, missing: nothing at all.
    state_.world.assets[StableAssetId{9}].kind = AssetKind::mesh;
    request(9, 0, 64);
    request(0, 0, 64);
    request(10, 0, 64);
    EXPECT_EQ(fetches_.size(), 2u);
    // Only assets 7 and 8 are left pending; the refused requests must not occupy one of the
    // limited fetch slots.
    EXPECT_EQ(textures_.pending_fetches.size(), 2u);
}

TEST_F(TextureRequestsTest, DemandIsCappedByTheDevice) {
    add_texture(1, 5);
    // Changed after construction to show that the limit is read when the request is made. 4096 is
    // cut to 2048 both in the demand and in the fetch.
    textures_.capabilities.texture.max_dimension_2d = 2048;
    request(1, 0, 4096);
    EXPECT_EQ(textures_.demand.at({StableAssetId{1}, 0}).effective_dimension, 2048u);
    EXPECT_EQ(textures_.inflight_dimensions.at({StableAssetId{1}, 0}), 2048u);
}

TEST_F(TextureRequestsTest, IdenticalContentIsCoalescedAcrossAssets) {
    // Four assets with one hash, so only dimension and alpha mode decide who needs a fetch of
    // their own.
    add_texture(1, 50);
    add_texture(2, 50);
    add_texture(3, 50);
    add_texture(4, 50);
    request(1, 0, 1024);
    request(2, 0, 256);  // served by asset 1's fetch
    request(3, 0, 2048); // needs more than the fetch in flight
    request(4, 0, 256, 3); // coverage alpha differs from asset 1's
    ASSERT_EQ(fetches_.size(), 3u);
    EXPECT_EQ(fetches_[0].id, 1u);
    EXPECT_EQ(fetches_[1].id, 3u);
    EXPECT_EQ(fetches_[2].id, 4u);
    // Asset 2 wants 256 and asset 1 is already fetching 1024 of the same content, so asset 2 gets
    // no pending entry of its own.
    EXPECT_FALSE(pending(2));
}

TEST_F(TextureRequestsTest, FailureBackoffDoublesToThirtyTwoHundred) {
    // Driven the way the frame drives it: request, the host answers with no
    // bytes, wait out the delay, request again. The record must survive the
    // retry, or every failure would wait 100 ms.
    add_texture(1, 10);
    const TextureRequestKey key{StableAssetId{1}, 0};
    request(1, 0, 64);
    ASSERT_EQ(fetches_.size(), 1u);
    // The delay is 100 ms doubled per earlier failure: attempt 1 waits 100, attempt 4 waits 800
    // and attempt 6 waits 3200, which is the ceiling for the attempts after it.
    const std::int64_t delays[] = {100, 200, 400, 800, 1600, 3200, 3200, 3200, 3200};
    for (std::size_t i = 0; i < std::size(delays); ++i) {
        // No bytes count as a failed download, which ends the pending fetch and records the
        // failure under the same key.
        complete_texture_artifact_fetch_locked(state_, textures_, artifact(1, 10, 0));
        ASSERT_FALSE(pending(1)) << i;
        // The attempt count itself stops at 8: the last two rounds, i = 7 and i = 8, both expect
        // 8.
        EXPECT_EQ(textures_.failures.at(key).attempts, std::min<std::uint32_t>(i + 1, 8)) << i;
        EXPECT_EQ(textures_.failures.at(key).retry_not_before_ms - now_ms_, delays[i]) << i;
        // Blocked until the retry time, then fetched again.
        const std::size_t before = fetches_.size();
        // Stops one millisecond short of the retry time, where a request must still be refused.
        // The next step lands exactly on it, so the limit is inclusive.
        now_ms_ += delays[i] - 1;
        request(1, 0, 64);
        EXPECT_EQ(fetches_.size(), before) << i;
        now_ms_ += 1;
        request(1, 0, 64);
        ASSERT_EQ(fetches_.size(), before + 1) << i;
    }
    // A failure of another content restarts the sequence.
    textures_.end_fetch(key);
    // The record holds hash 10 with 8 attempts. Hash 11 is other content, so the count goes back
    // to 1 and the delay to 100 ms.
    mark_texture_fetch_failed_locked(textures_, key, 11);
    EXPECT_EQ(textures_.failures.at(key).attempts, 1u);
    EXPECT_EQ(textures_.failures.at(key).retry_not_before_ms - now_ms_, 100);
}

TEST_F(TextureRequestsTest, WithoutAHostFetcherTheKeyFailsAndAtMostSixteenArePending) {
    // With nobody to ask, the request must fail at once instead of staying pending, because no
    // answer would ever end it.
    state_.callbacks.fetch_cooked_texture = nullptr;
    add_texture(1, 10);
    request(1, 0, 64);
    EXPECT_FALSE(pending(1));
    EXPECT_EQ(textures_.failures.at({StableAssetId{1}, 0}).attempts, 1u);

    state_.callbacks.fetch_cooked_texture = [this](std::uint64_t id, std::uint64_t hash, const std::string& q) {
        fetches_.push_back({id, hash, q});
    };
    // Twenty assets with different hashes, so coalescing cannot lower the count and only the limit
    // holds requests back. The failed asset 1 takes up no slot.
    for (std::uint64_t id = 100; id < 120; ++id) {
        add_texture(id, id);
        request(id, 0, 64);
    }
    EXPECT_EQ(fetches_.size(), kTextureFetchLimit);
    EXPECT_EQ(textures_.pending_fetches.size(), kTextureFetchLimit);
}

TEST_F(TextureRequestsTest, ResidentTexturesStopRequestsUnlessCoverageIsNew) {
    add_texture(1, 10);
    make_resident(10, 0, 1024);
    request(1, 0, 512);
    // The resident 1024 covers the demand for 512, so nothing is asked.
    EXPECT_TRUE(fetches_.empty());
    // The size would still do, but the resident texture was not made for coverage, so the alpha
    // mode alone forces a fetch.
    request(1, 0, 512, 3); // switching to coverage fetches again
    ASSERT_EQ(fetches_.size(), 1u);
    EXPECT_NE(fetches_[0].query.find("alphaMode=coverage"), std::string::npos);

    // An upgrade waits for its retry time.
    add_texture(2, 20);
    make_resident(20, 0, 256);
    // The retry time is 1050 and the clock stands at 1000, so the first request for 1024 is held
    // back although only 256 is resident.
    textures_.upgrade_retry_ms[{StableAssetId{2}, 0}] = now_ms_ + 50;
    request(2, 0, 1024);
    EXPECT_EQ(fetches_.size(), 1u);
    now_ms_ += 50;
    request(2, 0, 1024);
    EXPECT_EQ(fetches_.size(), 2u);
    // The wait is used up once the upgrade is sent; a stale entry would go on describing a delay
    // that is over.
    EXPECT_FALSE(textures_.upgrade_retry_ms.contains({StableAssetId{2}, 0}));
}

TEST_F(TextureRequestsTest, ACachedTierServesARequestWithoutAFetch) {
    add_texture(1, 10);
    make_resident(10, 0, 256);
    TextureGpuEntry tier;
    tier.content_hash = 10;
    tier.width = tier.height = 1024;
    // The tier shares hash and semantic with the resident 256 entry but is large enough for the
    // demand of 1024.
    texture_gpu_fallback_tiers()[{10, 0}].push_back(tier);
    request(1, 0, 1024);
    EXPECT_TRUE(fetches_.empty());
    // The tier has taken the place of the smaller entry in the cache, so lookups by key now find
    // the 1024 version.
    EXPECT_EQ(texture_gpu_cache()[TextureGpuKey(10, 0)].size(), 1024u);
}

TEST_F(TextureRequestsTest, InlinePayloadsDecodeWithoutAFetch) {
    CookedAssetBlob& record = add_texture(1, 10);
    // A payload on the record makes the server unnecessary: the request goes straight to the
    // decode queue and stays pending there.
    record.compressed_payload.resize(32);
    request(1, 0, 64);
    EXPECT_TRUE(fetches_.empty());
    EXPECT_TRUE(pending(1));
    EXPECT_TRUE(pool_.has_texture_identity({10, 0, ""}));
    EXPECT_EQ(pool_.counts().pending_textures, 1u);

    // Starting and stopping closes the pool for new work. The next inline payload cannot be
    // queued, so its request must end as a failure rather than wait for a decode that will not
    // come.
    pool_.start(1);
    pool_.stop();
    add_texture(2, 20).compressed_payload.resize(32);
    request(2, 0, 64);
    EXPECT_FALSE(pending(2));
    EXPECT_EQ(textures_.failures.at({StableAssetId{2}, 0}).attempts, 1u);
}

TEST_F(TextureRequestsTest, AReadyRepresentationIsDownloadedWholeAndItsAverageNoted) {
    CookedAssetBlob& record = add_texture(1, 10);
    DerivedArtifactDescriptor d = test::ready_texture_representation(record, "recipe", "/content/t1", 4096, 1024, 512);
    // The average arrives with the description of the artifact, so a colour can stand in before
    // the 4096 bytes are downloaded.
    std::get<TextureArtifactMetadata>(d.metadata).average_rgba = std::array<float, 4>{0.25f, 0.5f, 0.75f, 1.0f};
    record.representations.push_back(d);

    request(1, 0, 1024);
    ASSERT_EQ(ranges_.size(), 1u);
    EXPECT_EQ(ranges_[0].url, "/content/t1");
    EXPECT_EQ(ranges_[0].length, 4096u);
    EXPECT_TRUE(fetches_.empty());
    // The average is found in two steps: from asset and semantic to content hash and semantic, and
    // from there to the colour. Assets with the same content can thus share one average.
    EXPECT_EQ(texture_average_keys_by_request().at({StableAssetId{1}, 0}), (TextureGpuKey{10, 0}));
    EXPECT_EQ(texture_average_fallbacks().at({10, 0})[1], 0.5f);

    // Too small for the demand: the server is asked instead.
    add_texture(2, 10).representations.push_back(d);
    // The same description meets a demand of 1024 but not 2048, so the second asset goes to the
    // server and starts no range download.
    request(2, 0, 2048);
    EXPECT_EQ(ranges_.size(), 1u);
    EXPECT_EQ(fetches_.size(), 1u);
}

TEST_F(TextureRequestsTest, MetadataAnswers) {
    add_texture(1, 10);
    add_texture(2, 0);
    request(1, 0, 256);
    request(2, 0, 256);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One metadata answer that must be refused, with the code it returns. The codes are 0 for
    // refused, 1 for noted and 2 for satisfied.
    struct Case {
        std::uint64_t asset, hash;
        std::array<float, 4> rgba;
        std::uint8_t expected;
    };
    // Asset 1 is pending with hash 10 throughout, so the first three cases fail on their colour
    // alone: above 1, not a number, and below 0.
    const Case refused[] = {
        {1, 10, {1.5f, 0, 0, 1}, 0}, {1, 10, {nan, 0, 0, 1}, 0}, {1, 10, {0, 0, -0.1f, 1}, 0},
        {1, 11, {0, 0, 0, 1}, 0},    // the pending fetch expects another hash
        {3, 10, {0, 0, 0, 1}, 0},    // nothing pending
        {0, 10, {0, 0, 0, 1}, 0},    {1, 0, {0, 0, 0, 1}, 0},
    };
    for (const Case& c : refused) {
        const std::uint8_t got =
            note_texture_artifact_metadata_locked(state_, textures_, {StableAssetId{c.asset}, c.hash, 0, c.rgba, 512, true});
        EXPECT_EQ(got, c.expected) << c.asset << " " << c.hash;
    }
    // A refused answer must leave nothing behind, or a bad colour would reach the average maps on
    // a later frame.
    EXPECT_TRUE(textures_.pending_texture_average_fallbacks.empty());

    // Noted: the hash becomes known and the average waits for the next frame.
    EXPECT_EQ(note_texture_artifact_metadata_locked(state_, textures_,
                                                    {StableAssetId{2}, 30, 0, {0.1f, 0.2f, 0.3f, 1}, 512, true}),
              1);
    // Asset 2 was requested with hash 0; the answer fills in 30, so bytes that arrive later can be
    // checked against it.
    EXPECT_EQ(textures_.pending_fetches.at({StableAssetId{2}, 0}), 30u);
    EXPECT_EQ(texture_content_hash_locked(state_, textures_, StableAssetId{2}, 0), 30u);
    ASSERT_EQ(textures_.pending_texture_average_fallbacks.size(), 1u);
    // Asked for 256 and told 512: no reduction of the full size is learnt.
    EXPECT_EQ(textures_.native_maximums.at({StableAssetId{2}, 0}).dimension, 0u);

    // A final artifact smaller than requested teaches the native maximum.
    add_texture(4, 40);
    // The demand of 2048 is met by a final artifact of 512, which shows that the content has no
    // more to give.
    request(4, 0, 2048);
    EXPECT_EQ(note_texture_artifact_metadata_locked(state_, textures_,
                                                    {StableAssetId{4}, 40, 0, {0, 0, 0, 1}, 512, true}),
              1);
    EXPECT_EQ(textures_.native_maximums.at({StableAssetId{4}, 0}).dimension, 512u);

    // Resident and large enough: satisfied, the request ends.
    make_resident(10, 0, 256);
    // The resident 256 equals what asset 1 asked for, so the bytes are no longer needed and the
    // host can skip the download.
    EXPECT_EQ(note_texture_artifact_metadata_locked(state_, textures_,
                                                    {StableAssetId{1}, 10, 0, {0, 0, 0, 1}, 256, true}),
              2);
    EXPECT_FALSE(pending(1));
}

// The return value tells the host what to do: 0 means fetch, 1 means the same work is already
// under way, 2 means the request is finished.
TEST_F(TextureRequestsTest, CoalescingAnswers) {
    add_texture(1, 10);
    add_texture(2, 10);
    add_texture(3, 30);
    request(1, 0, 4096);
    textures_.pending_fetches[{StableAssetId{2}, 0}] = 0; // a fetch of asset 2 the host started itself
    request(3, 0, 64);

    EXPECT_EQ(coalesce_texture_artifact_fetch_locked(state_, textures_, StableAssetId{1}, 10, 0, "r"), 0);
    // The recipe is remembered with the fetch, and that is how the next call recognises that asset
    // 2 wants the same artifact.
    EXPECT_EQ(textures_.inflight_recipe_keys.at({StableAssetId{1}, 0}), "r");
    // Another key of the same content and recipe is fetching it.
    EXPECT_EQ(coalesce_texture_artifact_fetch_locked(state_, textures_, StableAssetId{2}, 10, 0, "r"), 1);
    // The same content is already queued for decoding (the pool is not
    // started, so the work stays queued).
    TextureDecodeWorkItem item;
    item.blob = state_.world.assets[StableAssetId{3}];
    item.recipe_key = "q";
    item.staging.resize(8);
    ASSERT_EQ(pool_.enqueue_texture_artifact(std::move(item)), TextureEnqueueResult::queued);
    EXPECT_EQ(coalesce_texture_artifact_fetch_locked(state_, textures_, StableAssetId{3}, 30, 0, "q"), 1);
    // Resident and sufficient: finished.
    make_resident(30, 0, 64);
    // Nothing is fetching or decoding recipe "x", but the resident 64 covers the demand of 64, so
    // the request is ended.
    EXPECT_EQ(coalesce_texture_artifact_fetch_locked(state_, textures_, StableAssetId{3}, 30, 0, "x"), 2);
    EXPECT_FALSE(pending(3));
    // Not pending, hash 0, asset 0: fetch it.
    EXPECT_EQ(coalesce_texture_artifact_fetch_locked(state_, textures_, StableAssetId{3}, 30, 0, "x"), 0);
    EXPECT_EQ(coalesce_texture_artifact_fetch_locked(state_, textures_, StableAssetId{1}, 0, 0, "x"), 0);
    EXPECT_EQ(coalesce_texture_artifact_fetch_locked(state_, textures_, StableAssetId{0}, 10, 0, "x"), 0);
}

TEST_F(TextureRequestsTest, ArtifactBytesAreQueuedOnceWithinTheQueueBounds) {
    pool_.start(1);
    pool_.stop(); // closed: queueing fails and the request backs off
    add_texture(1, 10);
    request(1, 0, 64);
    complete_texture_artifact_fetch_locked(state_, textures_, artifact(1, 10, 16));
    EXPECT_FALSE(pending(1));
    EXPECT_EQ(textures_.failures.at({StableAssetId{1}, 0}).attempts, 1u);

    DecodeWorkerPool open(decode_mesh_asset_payload, prepare_nothing); // never started: work stays queued
    textures_.pool = &open;
    add_texture(2, 20);
    add_texture(3, 20);
    add_texture(4, 40);
    add_texture(5, 50);
    request(2, 0, 64);
    // Entered by hand: a request for asset 3 would be absorbed by the fetch of asset 2, which has
    // the same hash 20.
    textures_.pending_fetches[{StableAssetId{3}, 0}] = 20;
    request(4, 0, 64);
    request(5, 0, 64);

    complete_texture_artifact_fetch_locked(state_, textures_, artifact(2, 20, 1024));
    EXPECT_EQ(open.counts().pending_textures, 1u);
    EXPECT_TRUE(open.has_texture_identity({20, 0, "r"}));
    // Queueing does not end the request; it stays pending while the decode is outstanding.
    EXPECT_TRUE(pending(2));
    // The same artifact for another asset: a duplicate, its buffer pooled.
    complete_texture_artifact_fetch_locked(state_, textures_, artifact(3, 20, 2048));
    EXPECT_EQ(open.counts().pending_textures, 1u);
    // The second buffer has 2048 bytes and the queued one 1024, so the capacity shows that the
    // duplicate's buffer was the one kept for reuse.
    EXPECT_EQ(open.texture_staging_capacities(), std::vector<std::size_t>{2048});
    // Asset 3 keeps waiting too, since the decode already queued will serve it.
    EXPECT_TRUE(pending(3));

    // Over 64 MiB: refused, the key backs off.
    complete_texture_artifact_fetch_locked(state_, textures_, artifact(4, 40, 64 * MiB + 1));
    EXPECT_FALSE(pending(4));
    EXPECT_EQ(textures_.failures.at({StableAssetId{4}, 0}).attempts, 1u);
    EXPECT_FALSE(open.has_texture_identity({40, 0, "r"}));

    // Late, mismatched or empty answers.
    complete_texture_artifact_fetch_locked(state_, textures_, artifact(6, 60, 16)); // nothing pending: dropped
    // Dropping an unexpected answer must not count as a failure, or it would delay a later request
    // that has done nothing wrong.
    EXPECT_FALSE(textures_.failures.contains({StableAssetId{6}, 0}));
    complete_texture_artifact_fetch_locked(state_, textures_, artifact(5, 51, 16)); // other hash: dropped
    // Bytes for hash 51 say nothing about the fetch of hash 50, so that fetch goes on.
    EXPECT_TRUE(pending(5));
    complete_texture_artifact_fetch_locked(state_, textures_, artifact(5, 50, 0)); // failed download
    EXPECT_FALSE(pending(5));
    EXPECT_EQ(textures_.failures.at({StableAssetId{5}, 0}).attempts, 1u);
    EXPECT_EQ(open.counts().pending_textures, 1u);
}

TEST_F(TextureRequestsTest, TheQueueHoldsAtMostSixtyFourMebibytesOfArtifacts) {
    DecodeWorkerPool open(decode_mesh_asset_payload, prepare_nothing);
    textures_.pool = &open;
    for (std::uint64_t id = 1; id <= 3; ++id) {
        add_texture(id, id * 10);
        request(id, 0, 64);
    }
    // 40 + 24 MiB fills the queue to the limit exactly and is accepted; a single byte more is
    // refused. The pool is not started, so no decode frees room in between.
    complete_texture_artifact_fetch_locked(state_, textures_, artifact(1, 10, 40 * MiB));
    complete_texture_artifact_fetch_locked(state_, textures_, artifact(2, 20, 24 * MiB)); // exactly 64 MiB
    complete_texture_artifact_fetch_locked(state_, textures_, artifact(3, 30, 1));
    EXPECT_EQ(open.counts().pending_textures, 2u);
    EXPECT_TRUE(pending(2));
    // The refused artifact ends its request with a failure, so it is asked for again after the
    // backoff.
    EXPECT_FALSE(pending(3));
    EXPECT_EQ(textures_.failures.at({StableAssetId{3}, 0}).attempts, 1u);
}

TEST_F(TextureRequestsTest, BlobCompletion) {
    DecodeWorkerPool open(decode_mesh_asset_payload, prepare_nothing);
    textures_.pool = &open;
    // Hash 0 lets the first answer decide the content, whereas asset 2 accepts only hash 20.
    add_texture(1, 0);
    add_texture(2, 20);
    request(1, 0, 64);
    request(2, 0, 64);
    const std::vector<std::byte> bytes(12, std::byte{7});

    // The pending fetch expects 20: another hash is dropped and the fetch stays.
    complete_texture_blob_fetch_locked(state_, textures_, StableAssetId{2}, 21, 100, bytes);
    EXPECT_TRUE(pending(2));
    EXPECT_FALSE(textures_.failures.contains({StableAssetId{2}, 0}));
    // An empty answer is a failed fetch.
    complete_texture_blob_fetch_locked(state_, textures_, StableAssetId{2}, 20, 100, {});
    EXPECT_FALSE(pending(2));
    EXPECT_EQ(textures_.failures.at({StableAssetId{2}, 0}).attempts, 1u);

    complete_texture_blob_fetch_locked(state_, textures_, StableAssetId{1}, 15, 100, bytes);
    // The learnt hash 15 must reach the record, the known hashes and the pending fetch alike; if
    // one kept 0, the later steps would disagree on which content they handle.
    EXPECT_EQ(state_.world.asset(StableAssetId{1})->content_hash, 15u);
    EXPECT_EQ(textures_.known_content_hashes.at({StableAssetId{1}, 0}), 15u);
    EXPECT_EQ(textures_.pending_fetches.at({StableAssetId{1}, 0}), 15u);
    EXPECT_TRUE(open.has_texture_identity({15, 0, ""}));
    EXPECT_EQ(open.counts().pending_textures, 1u);
}

TEST_F(TextureRequestsTest, FinishingEndsEveryRequestOfTheContent) {
    for (std::uint64_t id = 1; id <= 3; ++id) add_texture(id, 10);
    textures_.pending_fetches[{StableAssetId{1}, 0}] = 10;
    textures_.pending_fetches[{StableAssetId{2}, 0}] = 10;
    textures_.pending_fetches[{StableAssetId{3}, 0}] = 10;
    textures_.pending_fetches[{StableAssetId{3}, 1}] = 10; // other semantic
    // Assets 1 and 2 fetch the same content with different recipes, so a result for one recipe
    // must not end the request for the other.
    textures_.inflight_recipe_keys[{StableAssetId{1}, 0}] = "a";
    textures_.inflight_recipe_keys[{StableAssetId{2}, 0}] = "b";
    // Reports a failure for recipe "a": asset 1 ends and starts its backoff, while asset 2,
    // fetching "b", is left alone.
    finish_texture_artifact_requests_locked(textures_, 10, 0, "a", false);
    EXPECT_FALSE(pending(1));
    EXPECT_TRUE(pending(2));
    EXPECT_EQ(textures_.failures.at({StableAssetId{1}, 0}).attempts, 1u);
    // Plants a record of three failures for hash 10, so the successful finish below has something
    // to clear.
    textures_.failures[{StableAssetId{2}, 0}] = {10, 3, 0};
    finish_texture_artifact_requests_locked(textures_, 10, 0, "", true);
    EXPECT_FALSE(pending(2));
    EXPECT_FALSE(pending(3));
    // Semantic 1 of the same asset and content is separate work and must outlive the finish of
    // semantic 0.
    EXPECT_TRUE(pending(3, 1));
    EXPECT_FALSE(textures_.failures.contains({StableAssetId{2}, 0}));
}

TEST(TextureStaging, PoolKeepsFourBuffersSmallestFirst) {
    DecodeWorkerPool pool;
    // Reserve may allocate more than asked, so the checks below use bounds instead of exact
    // capacities.
    const auto buffer = [](std::size_t capacity) {
        std::vector<std::byte> b;
        b.reserve(capacity);
        return b;
    };
    pool.recycle_texture_staging(buffer(0));          // freed
    pool.recycle_texture_staging(buffer(64 * MiB + 1)); // freed
    // Five buffers go into four places. The fifth pushes out the one of 500, leaving those of 100,
    // 200, 300 and 400.
    for (std::size_t c : {500u, 100u, 300u, 200u, 400u}) pool.recycle_texture_staging(buffer(c));
    const auto capacities = pool.texture_staging_capacities();
    ASSERT_EQ(capacities.size(), 4u);
    EXPECT_GE(capacities[0], 100u);
    EXPECT_TRUE(std::is_sorted(capacities.begin(), capacities.end()));
    EXPECT_LT(capacities[3], 500u); // the largest went

    // Best fit: the smallest that holds the bytes; none fits: a new one.
    const std::vector<std::byte> taken = pool.take_texture_staging(250);
    EXPECT_GE(taken.capacity(), 250u);
    // 300 is the smallest that holds 250 bytes; taking 400 would waste the buffer a larger
    // artifact could use.
    EXPECT_LT(taken.capacity(), 400u);
    EXPECT_TRUE(taken.empty());
    EXPECT_EQ(pool.texture_staging_capacities().size(), 3u);
    // A capacity of 0 tells the caller to allocate for itself, and the kept buffers stay
    // untouched.
    EXPECT_EQ(pool.take_texture_staging(10000).capacity(), 0u);
    EXPECT_EQ(pool.texture_staging_capacities().size(), 3u);
}

// Goes through the functions the host calls, which take ids and hashes as text and work on the
// global state instead of a fixture.
TEST(TextureHostEntries, NullBytesAreAFailedFetchWhateverTheCount) {
    RuntimeAppState& state = renderer_state();
    TextureResidency& textures = texture_residency();
    DecodeWorkerPool pool(decode_mesh_asset_payload, prepare_nothing);
    textures.pool = &pool;
    CookedAssetBlob& record = state.world.assets[StableAssetId{77}];
    record.asset_id = StableAssetId{77};
    record.kind = AssetKind::texture;
    record.content_hash = 5;
    textures.pending_fetches[{StableAssetId{77}, 0}] = 5;
    // The largest possible count with a null pointer: the pointer has to be checked before the
    // count is used for a copy or an allocation.
    varev_renderer_complete_texture_artifact_fetch("77", "5", "color", "r", true, nullptr,
                                                   std::numeric_limits<std::size_t>::max());
    EXPECT_FALSE(textures.pending_fetches.contains({StableAssetId{77}, 0}));
    EXPECT_EQ(textures.failures.at({StableAssetId{77}, 0}).attempts, 1u);

    // The failure removed the pending entry, so it is put back; without it the next answer would
    // be dropped as unexpected.
    textures.pending_fetches[{StableAssetId{77}, 0}] = 5;
    varev_renderer_complete_texture_blob_fetch("77", "5", 100, nullptr, std::numeric_limits<std::size_t>::max());
    // Both failures concern hash 5, so the blob function continues the count of the artifact
    // function and reaches 2.
    EXPECT_EQ(textures.failures.at({StableAssetId{77}, 0}).attempts, 2u);

    textures.pending_fetches[{StableAssetId{77}, 0}] = 5;
    // A null recipe is accepted, and the answer 0 keeps the request pending, which the metadata
    // call after it relies on.
    EXPECT_EQ(varev_renderer_coalesce_texture_artifact_fetch("77", "5", "color", nullptr), 0);
    EXPECT_EQ(varev_renderer_note_texture_artifact_metadata("77", "5", "color", 0.5f, 0.5f, 0.5f, 1.0f, 64, false), 1);
    EXPECT_EQ(varev_renderer_note_texture_artifact_metadata(nullptr, "5", "color", 0.5f, 0.5f, 0.5f, 1.0f, 64, false), 0);
    state.world.assets.erase(StableAssetId{77});
    // Resets the global residency while the local pool still exists, so no pointer to it is left
    // once the test returns.
    textures = TextureResidency{};
}

} // namespace
} // namespace tovel::runtime

#include "engine/assets/texture_lifetimes.hpp"

namespace tovel::runtime {
namespace {

TEST(TextureLifetimes, EvictionReportsAndPruning) {
    const auto entry = [](std::uint64_t hash, std::uint32_t size, std::uint64_t bytes) {
        TextureGpuEntry e;
        e.content_hash = hash;
        e.width = e.height = size;
        e.gpu_bytes = bytes;
        return e;
    };
    // Two semantics of hash 10, one other texture and a fallback tier, with sizes in bytes that
    // make a missing or doubled report visible in the total.
    texture_gpu_cache()[{10, 0}] = entry(10, 256, 1000);
    texture_gpu_cache()[{10, 1}] = entry(10, 256, 2000);
    texture_gpu_cache()[{20, 0}] = entry(20, 64, 30);
    texture_gpu_fallback_tiers()[{10, 0}] = {entry(10, 64, 100)};
    const auto reports = resident_texture_bytes();
    ASSERT_EQ(reports.size(), 4u);
    std::uint64_t total = 0;
    for (const auto& r : reports) {
        EXPECT_EQ(r.key.kind, 1u);
        // The variant is the semantic plus one, so semantic 1 is reported as variant 2. That
        // leaves 0 free to mean every semantic in an eviction.
        if (r.key.content_hash == 10 && r.key.variant == 2) {
            EXPECT_EQ(r.gpu_bytes, 2000u);
        }
        total += r.gpu_bytes;
    }
    // 1000 + 2000 + 30 from the cache and 100 from the tier: tiers hold GPU memory too and must be
    // counted.
    EXPECT_EQ(total, 3130u);

    MaterialResidency materials;
    materials.cache[StableAssetId{1}] = {77, {}};
    materials.cache[StableAssetId{2}] = {77, {}};
    materials.cache[StableAssetId{3}] = {78, {}};
    // Kind 6 addresses materials by content hash, so both assets with hash 77 go and the one with
    // 78 stays.
    evict_runtime_resource_locked(materials, {6, 77, 0});
    EXPECT_EQ(materials.cache.size(), 1u);
    evict_runtime_resource_locked(materials, {1, 10, 1}); // colour of 10, with its tier
    EXPECT_FALSE(texture_gpu_cache().contains({10, 0}));
    EXPECT_FALSE(texture_gpu_fallback_tiers().contains({10, 0}));
    EXPECT_TRUE(texture_gpu_cache().contains({10, 1}));
    evict_runtime_resource_locked(materials, {1, 10, 0}); // every semantic
    EXPECT_FALSE(texture_gpu_cache().contains({10, 1}));
    // A hash of 0 names no content. Only the entry of hash 20 is left at this point, and it must
    // survive.
    evict_runtime_resource_locked(materials, {1, 0, 0}); // incomplete: nothing
    EXPECT_EQ(texture_gpu_cache().size(), 1u);
    texture_gpu_cache().clear();

    TextureResidency textures;
    // Fills the request maps for two assets, so that erasing asset 1 shows a map that was
    // forgotten, with size 2, or emptied entirely, with size 0.
    for (std::uint64_t id : {1, 2}) {
        const TextureRequestKey key{StableAssetId{id}, 0};
        textures.pending_fetches[key] = id;
        textures.inflight_recipe_keys[key] = "r";
        textures.inflight_dimensions[key] = 64;
        textures.alpha_modes[key] = 1;
        textures.failures[key] = {id, 1, 0};
        textures.native_maximums[key] = {id, 64};
        textures.known_content_hashes[key] = id;
        textures.pending_uploads[key] = {};
        textures.upgrade_retry_ms[key] = 5;
        textures.demand[key] = {};
    }
    erase_texture_requests_locked(textures, [](StableAssetId asset) { return asset.value == 1; });
    for (std::size_t size : {textures.pending_fetches.size(), textures.inflight_recipe_keys.size(),
                             textures.inflight_dimensions.size(), textures.alpha_modes.size(), textures.failures.size(),
                             textures.native_maximums.size(), textures.known_content_hashes.size(),
                             textures.pending_uploads.size(), textures.upgrade_retry_ms.size()}) {
        EXPECT_EQ(size, 1u);
    }
    // Erasing a known hash changes that map, and the flag has to say so to whoever keeps a copy of
    // it.
    EXPECT_TRUE(textures.known_hashes_changed);
    EXPECT_EQ(textures.demand.size(), 2u); // demand is not request bookkeeping
}

TEST(TextureLifetimes, UiImagesBindTheResidentTextureOrATintedWhite) {
    TextureGpuEntry resident;
    resident.content_hash = 5;
    resident.width = 40;
    resident.height = 20;
    resident.view.id = 99;
    // UI images look under semantic 6, which is "ui" in the name table; the same content under
    // another semantic would not be found.
    texture_gpu_cache()[{5, 6}] = resident;
    const UiImageBinding bound = ui_image_texture_binding(StableAssetId{1}, 5, 3);
    EXPECT_EQ(bound.view.id, 99u);
    EXPECT_EQ(bound.size, (std::array<float, 2>{40.0f, 20.0f}));
    // Binding stamps the entry with the frame passed in, so a texture that only the UI shows still
    // counts as used.
    EXPECT_EQ(texture_gpu_cache()[TextureGpuKey(5, 6)].last_used_frame, 3u);

    material_textures().white.id = 7; // stands in for the made fallback
    // Both links are needed: asset 2 leads to the key of hash 8, and that key leads to the colour.
    texture_average_keys_by_request()[{StableAssetId{2}, 6}] = {8, 6};
    texture_average_fallbacks()[{8, 6}] = {0.5f, 0.25f, 0.0f, 1.0f};
    const UiImageBinding tinted = ui_image_texture_binding(StableAssetId{2}, 8, 3);
    // Nothing is resident for hash 8, so the white texture is bound and the average, given as
    // tint, supplies the colour.
    EXPECT_EQ(tinted.view.id, 7u);
    EXPECT_EQ(tinted.tint, (std::array<float, 4>{0.5f, 0.25f, 0.0f, 1.0f}));
    EXPECT_EQ(ui_image_texture_binding(StableAssetId{3}, 9, 3).view.id, 0u); // nothing known
    // Hash 5 is resident, but asset 0 is no asset, so the result is an empty binding all the same.
    EXPECT_EQ(ui_image_texture_binding(StableAssetId{0}, 5, 3).view.id, 0u);
    // The id 7 belongs to no real texture and the material textures are shared, so it is taken
    // back before other tests run.
    material_textures().white.id = 0;
    texture_gpu_cache().clear();
    texture_average_keys_by_request().clear();
    texture_average_fallbacks().clear();
}

} // namespace
} // namespace tovel::runtime

#include "engine/assets/texture_uploads.hpp"

namespace tovel::runtime {
namespace {

// Two artifacts of one key prepared before an upload step: the later replaces
// the earlier, whose decode identity must not linger as "in flight".
TEST_F(TextureRequestsTest, AReplacedOrDroppedUploadForgetsItsDecodeIdentity) {
    // Gives four bytes of pixels for an artifact, unlike prepare_nothing, so the finished decodes
    // carry something to upload.
    DecodeWorkerPool pool(decode_mesh_asset_payload, [](TextureDecodeWorkItem&, const TextureRuntimeCapabilities&) {
        PreparedTextureArtifact prepared;
        prepared.pixels.resize(4);
        return prepared;
    });
    textures_.pool = &pool;
    add_texture(1, 10);
    add_texture(2, 20);
    request(1, 0, 64);
    request(2, 0, 64);
    // The two jobs share asset, hash and semantic and differ only in recipe. They are therefore
    // separate decode identities but compete for one place in pending_uploads.
    for (const char* recipe : {"small", "large"}) {
        TextureDecodeWorkItem item;
        item.blob = state_.world.assets[StableAssetId{1}];
        item.recipe_key = recipe;
        item.staging.resize(4);
        ASSERT_EQ(pool.enqueue_texture_artifact(std::move(item)), TextureEnqueueResult::queued);
    }
    TextureDecodeWorkItem other;
    other.blob = state_.world.assets[StableAssetId{2}];
    other.recipe_key = "r";
    other.staging.resize(4);
    ASSERT_EQ(pool.enqueue_texture_artifact(std::move(other)), TextureEnqueueResult::queued);
    pool.start(1); // one worker: finished in queue order
    // All three decodes must be finished first, so that the single take below sees both artifacts
    // of asset 1 and has to choose.
    pool.wait_until([](const auto& c) { return c.completed_textures == 3; });
    take_finished_texture_decodes_locked(state_, textures_);
    EXPECT_EQ(textures_.pending_uploads.at({StableAssetId{1}, 0}).recipe_key, "large");
    // The replaced artifact will not be uploaded, so its identity has to go at the moment of
    // replacement.
    EXPECT_FALSE(pool.has_texture_identity({10, 0, "small"}));
    EXPECT_TRUE(pool.has_texture_identity({10, 0, "large"}));
    // A leftover identity would give 1 here, and the host would wait for a decode whose result has
    // already been thrown away.
    EXPECT_EQ(coalesce_texture_artifact_fetch_locked(state_, textures_, StableAssetId{1}, 10, 0, "small"), 0);

    erase_texture_requests_locked(textures_, [](StableAssetId asset) { return asset.value == 2; });
    // Erasing the requests of asset 2 also drops its waiting upload, and the decode identity must
    // go with it. Asset 1 is not matched and keeps its own.
    EXPECT_FALSE(pool.has_texture_identity({20, 0, "r"}));
    EXPECT_TRUE(pool.has_texture_identity({10, 0, "large"}));
    pool.stop();
}

} // namespace
} // namespace tovel::runtime

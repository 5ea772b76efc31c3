/*
 * Covers how a mesh load begins and what its answers do, up to the point where a job waits for a
 * decode worker. Depending on the record, a start decodes a payload already present, downloads a
 * ready representation, asks for one by query, or marks the mesh unavailable. Callbacks record
 * requests without answering them, and tests deliver bytes through the completion functions. The
 * residency maps tie each asset to the hash it expects, which is how late or foreign answers are
 * told apart. The worker pool is shared between tests, so jobs must be cleared after each.
 */
#include "engine/assets/decode_workers.hpp"
#include "engine/assets/mesh_requests.hpp"
#include "engine/assets/runtime_representations.hpp"
#include "engine/core/mesh/gpu_mesh_artifact.hpp"
#include "engine/core/tests/mesh_geometry_test_support.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tovel::runtime {
namespace {

class MeshRequestsTest : public ::testing::Test {
protected:
    MeshRequestsTest() {
        meshes_.capabilities = runtime_representation_capabilities("", {});
        state_.callbacks.fetch_cooked_mesh = [this](std::uint64_t id, std::uint64_t hash, const std::string& query) {
            mesh_fetches_.push_back({id, hash, query});
        };
        // The completion is dropped, so a range download started here never finishes by itself.
        state_.callbacks.fetch_content_range = [this](const std::string& url, std::uint64_t, std::uint64_t length,
                                                      ContentRangeCompletion) { range_fetches_.push_back({url, length}); };
    }
    ~MeshRequestsTest() override {
        // Clears by the ids in the world, so a job for an asset erased from it would stay in the
        // pool and upset later pending counts.
        for (const auto& [id, blob] : state_.world.assets) decode_worker_pool().clear_mesh_requests(id);
    }
    // Adding an id again replaces its record, which is how a test gives an asset new content. A
    // content key adds a ready representation; without one the load has to query. The returned
    // reference points into the world's map, so edits through it change the stored record.
    CookedAssetBlob& add_record(std::uint64_t id, std::uint64_t hash, std::string content_key = {}) {
        CookedAssetBlob blob;
        blob.asset_id = StableAssetId{id};
        blob.kind = AssetKind::mesh;
        blob.content_hash = hash;
        blob.uncompressed_size = 1000;
        if (!content_key.empty()) {
            DerivedArtifactDescriptor d;
            d.logical_asset_id = blob.asset_id;
            d.asset_kind = AssetKind::mesh;
            d.usage_semantic = "render";
            d.source_generation = hash;
            d.recipe_key = "r";
            d.content_key = content_key;
            // The URL comes from the asset id and not from the shared key, so a test can see whose
            // representation was downloaded.
            d.content_url = "/content/" + std::to_string(id);
            d.download_size = 500;
            d.state = DerivedArtifactState::ready;
            blob.representations.push_back(d);
        }
        return state_.world.assets[blob.asset_id] = blob;
    }
    void start(std::uint64_t id) { start_mesh_decode_locked(state_, meshes_, *state_.world.asset(StableAssetId{id}), 1); }

    struct MeshFetch {
        std::uint64_t id, hash;
        std::string query;
    };
    struct RangeFetch {
        std::string url;
        std::uint64_t length;
    };
    RuntimeAppState state_;
    MeshResidency meshes_;
    std::vector<MeshFetch> mesh_fetches_;
    std::vector<RangeFetch> range_fetches_;
};

TEST_F(MeshRequestsTest, AssetsSharingARepresentationShareOneDownload) {
    add_record(1, 10, "shared");
    add_record(2, 20, "shared");
    start(1);
    start(2);
    ASSERT_EQ(range_fetches_.size(), 1u);
    EXPECT_EQ(range_fetches_[0].url, "/content/1");
    EXPECT_EQ(range_fetches_[0].length, 500u);
    // The second asset counts as requested although it started no download; its own hash is kept
    // for when the shared bytes arrive.
    EXPECT_EQ(meshes_.requested_mesh_assets[StableAssetId{2}], 20u);
    ASSERT_EQ(meshes_.mesh_fetch_waiters["content:shared"].size(), 1u);
    start(2); // no duplicate waiter
    EXPECT_EQ(meshes_.mesh_fetch_waiters["content:shared"].size(), 1u);
    EXPECT_TRUE(mesh_fetches_.empty());

    clear_mesh_decode_requests_locked(meshes_, StableAssetId{1}); // the owner goes: waiters start over
    // The waiters' requests go too. Left in place, they would mark assets as loading with no fetch
    // behind them.
    EXPECT_TRUE(meshes_.requested_mesh_assets.empty());
    EXPECT_TRUE(meshes_.mesh_fetch_waiters.empty());
    // Asset and hash are both right, but the fetch was cleared, and that alone makes the bytes
    // unwanted.
    complete_mesh_blob_fetch_locked(state_, meshes_, StableAssetId{1}, 10, 1000, std::vector<std::byte>(8));
    EXPECT_EQ(decode_worker_pool().counts().pending_meshes, 0u); // late bytes dropped
}

TEST_F(MeshRequestsTest, StartingALoadTable) {
    // Legacy payload, hash and a mesh fetcher: the payload is ignored and the representation queried.
    CookedAssetBlob& legacy = add_record(3, 30);
    // Sixteen bytes that aren't a GPU mesh artifact, so having a payload isn't enough to skip the
    // fetch.
    legacy.compressed_payload.assign(16, std::byte{1});
    start(3);
    ASSERT_EQ(mesh_fetches_.size(), 1u);
    EXPECT_EQ(mesh_fetches_[0].query, mesh_representation_query(legacy, 30, ""));
    EXPECT_EQ(meshes_.mesh_representation_fetches[StableAssetId{3}], 30u);

    // A GPU mesh artifact payload is decoded without any fetch.
    CookedAssetBlob& artifact = add_record(4, 40);
    artifact.compressed_payload = encode_gpu_mesh_artifact(StableAssetId{4}, 40, test::grid_mesh(2));
    start(4);
    // Still the one fetch made for asset 3.
    EXPECT_EQ(mesh_fetches_.size(), 1u);
    EXPECT_EQ(decode_worker_pool().counts().pending_meshes, 1u);
    clear_mesh_decode_requests_locked(meshes_, StableAssetId{4});
    EXPECT_EQ(decode_worker_pool().counts().pending_meshes, 0u);

    // Nothing can be fetched: unavailable at once, and a second request does nothing.
    state_.callbacks.fetch_cooked_mesh = nullptr;
    add_record(5, 50);
    start(5);
    EXPECT_EQ(meshes_.unavailable_mesh_assets[StableAssetId{5}], 50u);
    EXPECT_EQ(meshes_.requested_mesh_assets.count(StableAssetId{5}), 0u);
    state_.callbacks.fetch_cooked_mesh = [this](std::uint64_t id, std::uint64_t hash, const std::string& query) {
        mesh_fetches_.push_back({id, hash, query});
    };
    // A fetcher is back, yet hash 50 stays marked unavailable, so nothing is asked. Only the new
    // hash 51 below gets another try.
    start(5);
    EXPECT_EQ(mesh_fetches_.size(), 1u);
    add_record(5, 51); // new content: a new load
    start(5);
    EXPECT_EQ(mesh_fetches_.size(), 2u);
}

TEST_F(MeshRequestsTest, BlobAnswersAreCheckedBeforeDecoding) {
    add_record(6, 60);
    start(6);
    complete_mesh_blob_fetch_locked(state_, meshes_, StableAssetId{6}, 61, 1000, std::vector<std::byte>(8));
    // The fetch entry must survive a wrong answer, or the right one for hash 60 would be dropped
    // when it came.
    EXPECT_EQ(meshes_.mesh_representation_fetches.count(StableAssetId{6}), 1u); // other hash: dropped
    complete_mesh_blob_fetch_locked(state_, meshes_, StableAssetId{6}, 60, 1000, {});
    // Here the hash matches, so the missing bytes end the load as a failure.
    EXPECT_EQ(meshes_.unavailable_mesh_assets[StableAssetId{6}], 60u); // empty answer

    add_record(7, 70);
    start(7);
    std::vector<std::byte> bytes = encode_gpu_mesh_artifact(StableAssetId{7}, 70, test::grid_mesh(2));
    complete_mesh_blob_fetch_locked(state_, meshes_, StableAssetId{7}, 70, 1000, bytes);
    EXPECT_EQ(decode_worker_pool().counts().pending_meshes, 1u);
    // Arrived bytes don't end the request; it stands while the decode is still to come.
    EXPECT_EQ(meshes_.requested_mesh_assets[StableAssetId{7}], 70u);
    // The world record takes the size of the bytes received, while the 1000 passed in is the
    // uncompressed size.
    EXPECT_EQ(state_.world.asset(StableAssetId{7})->compressed_size, bytes.size());
}

TEST_F(MeshRequestsTest, ResolvingToContentAnotherAssetHasUploadedNeedsNoDownload) {
    add_record(1, 10);
    add_record(2, 0);
    MeshCacheEntry uploaded;
    uploaded.content_hash = 10;
    uploaded.draw_metadata = std::make_shared<MeshDrawMetadata>();
    uploaded.uploaded = true;
    meshes_.mesh_cache[StableAssetId{1}] = uploaded;
    // Asset 2 is fetched under hash 0, its content not yet known. Resolving it to 10 finds that
    // asset 1 has this content uploaded, so the entry is copied and no bytes are needed.
    meshes_.mesh_representation_fetches[StableAssetId{2}] = 0;
    meshes_.requested_mesh_assets[StableAssetId{2}] = 0;

    EXPECT_TRUE(resolve_mesh_artifact_locked(state_, meshes_, StableAssetId{2}, 10, 1000, 5));
    EXPECT_EQ(meshes_.mesh_cache.at(StableAssetId{2}).content_hash, 10u);
    // The copy is stamped with the frame passed in, not with asset 1's last use.
    EXPECT_EQ(meshes_.mesh_cache.at(StableAssetId{2}).last_used_frame, 5u);
    EXPECT_EQ(state_.world.asset(StableAssetId{2})->content_hash, 10u);
    EXPECT_FALSE(meshes_.requested_mesh_assets.contains(StableAssetId{2}));
    EXPECT_FALSE(meshes_.mesh_representation_fetches.contains(StableAssetId{2}));
    EXPECT_TRUE(mesh_fetches_.empty());
    EXPECT_TRUE(range_fetches_.empty());

    // Content nobody holds: the fetch stays for the bytes that will follow.
    add_record(3, 0);
    meshes_.mesh_representation_fetches[StableAssetId{3}] = 0;
    EXPECT_FALSE(resolve_mesh_artifact_locked(state_, meshes_, StableAssetId{3}, 30, 1000, 5));
    // The fetch now expects hash 30 in place of 0. From here on the bytes must match it, and the
    // second resolve with 31 is turned away.
    EXPECT_EQ(meshes_.mesh_representation_fetches.at(StableAssetId{3}), 30u);
    // Another hash than the fetch expects: refused.
    EXPECT_FALSE(resolve_mesh_artifact_locked(state_, meshes_, StableAssetId{3}, 31, 1000, 5));
}

TEST(MeshRequestHostEntries, NullBytesAndMissingHashes) {
    RuntimeAppState& state = renderer_state();
    {
        std::lock_guard lock(state.mutex);
        CookedAssetBlob blob;
        blob.asset_id = StableAssetId{801};
        blob.kind = AssetKind::mesh;
        blob.content_hash = 802;
        state.world.assets[blob.asset_id] = blob;
        mesh_residency().mesh_representation_fetches[blob.asset_id] = 802;
        mesh_residency().requested_mesh_assets[blob.asset_id] = 802;
    }
    // A missing hash and a size of zero are both refused without touching the fetch, which the
    // call below can still fail under hash 802.
    EXPECT_FALSE(varev_renderer_resolve_mesh_artifact("801", nullptr, 10));
    EXPECT_FALSE(varev_renderer_resolve_mesh_artifact("801", "802", 0));
    // The null pointer decides, whatever the count says: the load fails and no bytes are read.
    varev_renderer_complete_mesh_blob_fetch("801", "802", 1000, nullptr, std::numeric_limits<std::size_t>::max());
    std::lock_guard lock(state.mutex);
    EXPECT_EQ(mesh_residency().unavailable_mesh_assets[StableAssetId{801}], 802u);
    // Residency and world outlive this test, so both are put back for the tests that follow.
    mesh_residency() = MeshResidency{};
    state.world.assets.erase(StableAssetId{801});
}

} // namespace
} // namespace tovel::runtime

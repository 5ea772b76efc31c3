/*
 * Takes meshes from a decode result through the upload pass to a drawable lookup, with the clock,
 * frame number and load callback replaced by fixture members. A typical test adds a world record,
 * marks its id and hash as requested, hands in a decoded result, runs an upload and looks the
 * asset up. The request has to come before the result, since a result nobody asked for is dropped.
 * Retained buffers are reached through a free function and not owned by the fixture, so teardown
 * destroys them.
 */
#include "engine/assets/mesh_cache.hpp"
#include "engine/core/binary/cooked_asset_compression.hpp"
#include "engine/core/mesh/mesh_geometry_payload.hpp"
#include "engine/core/tests/mesh_geometry_test_support.hpp"
#include "engine/assets/tests/headless_gpu_test.hpp"

#include <gtest/gtest.h>

namespace tovel::runtime {
namespace {

class MeshCacheTest : public test::HeadlessGpuTest {
protected:
    void SetUp() override {
        HeadlessGpuTest::SetUp();
        meshes_.clock = [this] { return now_ms_; };
        // With workers reported idle, what holds an upload back in these tests is an entry left in
        // requested_mesh_assets.
        meshes_.decode_work_in_flight = [] { return false; };
        // Loads are noted by id and not carried out, so a test must call complete() itself to make
        // data arrive.
        meshes_.start_load = [this](const CookedAssetBlob& record) { loads_.push_back(record.asset_id.value); };
    }
    void TearDown() override {
        // Tests count the entries in this shared table, so buffers left by one test would spoil
        // the next. They go before the base class tears down its own setup.
        destroy_retained_mesh_buffers();
        HeadlessGpuTest::TearDown();
    }

    void add_record(std::uint64_t id, std::uint64_t hash) {
        CookedAssetBlob blob;
        blob.asset_id = StableAssetId{id};
        blob.kind = AssetKind::mesh;
        blob.content_hash = hash;
        blob.source_uri = "mesh/" + std::to_string(id);
        state_.world.assets[blob.asset_id] = blob;
    }
    // Runs the real encoder, compressor and decoder, so the streams and counts agree as the upload
    // pass expects. The id 1 here doesn't tie the result to an asset: tests pass it to complete()
    // under other ids.
    static MeshDecodeResult decoded(std::uint32_t grid, bool skinned = false) {
        MeshGeometry mesh = tovel::test::grid_mesh(grid);
        if (skinned) tovel::test::add_skin(mesh, 2);
        const auto payload = encode_mesh_geometry_payload(mesh, true);
        CookedAssetBlob blob;
        blob.asset_id = StableAssetId{1};
        blob.uncompressed_size = payload.size();
        blob.compressed_payload = compress_cooked_asset_payload(payload);
        return decode_mesh_asset_payload(blob);
    }
    void complete(std::uint64_t id, std::uint64_t hash, const MeshDecodeResult& result) {
        CookedAssetBlob blob;
        blob.asset_id = StableAssetId{id};
        blob.content_hash = hash;
        complete_mesh_decode_locked(state_, meshes_, blob, result, frame_);
    }
    void request(std::uint64_t id, std::uint64_t hash) { meshes_.requested_mesh_assets[StableAssetId{id}] = hash; }
    bool upload() { return process_pending_retained_mesh_uploads_locked(state_, meshes_, frame_); }
    MeshGeometryLookup lookup(std::uint64_t id) {
        return mesh_geometry_for_asset_locked(state_, meshes_, StableAssetId{id}, true, frame_);
    }

    std::int64_t now_ms_ = 1000;
    std::uint64_t frame_ = 7;
    RuntimeAppState state_;
    MeshResidency meshes_;
    std::vector<std::uint64_t> loads_;
};

TEST(MeshUploadGeometryHash, EmptySpansAndEqualStreams) {
    std::uint64_t expected = 14695981039346656037ull;
    // FNV-1a over 24 zero bytes: three empty streams still add a length of zero each, at 8 bytes
    // per length.
    for (int i = 0; i < 24; ++i) expected = (expected ^ 0u) * 1099511628211ull;
    EXPECT_EQ(mesh_upload_geometry_hash({}), expected);
    const std::vector<std::byte> a(100, std::byte{3});
    const std::vector<std::byte> b(100, std::byte{3});
    EXPECT_EQ(mesh_upload_geometry_hash({a, {}, a}), mesh_upload_geometry_hash({b, {}, b}));
    // Lengths are hashed: moving bytes between streams changes the hash.
    EXPECT_NE(mesh_upload_geometry_hash({a, {}, {}}), mesh_upload_geometry_hash({{}, a, {}}));
}

TEST_F(MeshCacheTest, DecodeCompletesUploadsIntoOneArenaAndLookupsBecomeReady) {
    add_record(1, 10);
    add_record(2, 20);
    request(1, 10);
    request(2, 20);
    const MeshDecodeResult mesh = decoded(4);
    complete(1, 10, mesh);
    complete(2, 20, mesh); // equal data under another key: shares offsets
    EXPECT_EQ(meshes_.pending_retained_mesh_uploads.size(), 2u);
    // Decoded data alone isn't drawable; the lookup stays pending until the upload pass has run.
    EXPECT_TRUE(lookup(1).pending);
    ASSERT_TRUE(upload());
    const auto& a = retained_mesh_buffers().at(make_retained_mesh_key(1, 10, {}));
    const auto& b = retained_mesh_buffers().at(make_retained_mesh_key(2, 20, {}));
    EXPECT_EQ(a.arena, b.arena);
    EXPECT_EQ(a.vertex_offset, b.vertex_offset);
    EXPECT_EQ(a.index_offset, b.index_offset);
    // The entry that shares another's bytes reports none of its own, so summing gpu_bytes doesn't
    // count them twice. The arena total below equals the first entry's size alone.
    EXPECT_EQ(b.gpu_bytes, 0u);
    // A grid of 4 has 5 x 5 = 25 vertices and 16 cells of two triangles, so 16 x 6 = 96 indices.
    EXPECT_EQ(a.vertex_count, 25u);
    EXPECT_EQ(a.index_count, 96u);
    EXPECT_EQ(a.arena->bytes, a.gpu_bytes);
    const MeshGeometryLookup ready = lookup(1);
    EXPECT_TRUE(ready.ready);
    EXPECT_FALSE(ready.pending);
    EXPECT_EQ(ready.content_hash, 10u);
    EXPECT_FALSE(meshes_.mesh_cache[StableAssetId{1}].vertex_stream); // CPU streams released
    EXPECT_TRUE(meshes_.mesh_cache[StableAssetId{1}].draw_metadata);
    EXPECT_TRUE(meshes_.pending_retained_mesh_uploads.empty());
}

TEST_F(MeshCacheTest, SharedRepresentationFillsEveryWaiterAndOneBuffer) {
    add_record(1, 10);
    add_record(2, 20);
    request(1, 10);
    // Sets up by hand a shared download: asset 1 owns the fetch for the key, and asset 2 waits on
    // it with its own hash 20. One completion for asset 1 must then serve both.
    meshes_.mesh_representation_bindings[StableAssetId{1}] = {10, "content:k"};
    meshes_.mesh_fetch_owners["content:k"] = {StableAssetId{1}, 10};
    meshes_.mesh_fetch_waiters["content:k"] = {{StableAssetId{2}, 20}};
    meshes_.requested_mesh_assets[StableAssetId{2}] = 20;
    complete(1, 10, decoded(3));
    EXPECT_EQ(meshes_.mesh_cache[StableAssetId{2}].content_hash, 20u);
    // The completed blob belongs to asset 1 and has no URI, so this value can only come from asset
    // 2's world record.
    EXPECT_EQ(meshes_.mesh_cache[StableAssetId{2}].source_uri, "mesh/2");
    EXPECT_TRUE(meshes_.requested_mesh_assets.empty());
    ASSERT_TRUE(upload());
    EXPECT_EQ(retained_mesh_buffers().size(), 1u);
    EXPECT_TRUE(lookup(1).ready);
    EXPECT_TRUE(lookup(2).ready);
}

TEST_F(MeshCacheTest, UploadsWaitUpTo250MsWhileMeshesAreStillLoading) {
    add_record(1, 10);
    request(1, 10);
    complete(1, 10, decoded(2));
    request(9, 90); // another load in flight
    EXPECT_FALSE(upload());
    // The mesh was queued at 1000 ms: at 1249 it is still held, at 1250 it goes although asset 9
    // never arrived.
    now_ms_ += 249;
    EXPECT_FALSE(upload());
    now_ms_ += 1;
    EXPECT_TRUE(upload());
    // A mesh the start-up view needs is never held back before the first visible geometry.
    add_record(2, 20);
    request(2, 20);
    meshes_.startup_visible_mesh_assets.insert(StableAssetId{2});
    // The earlier upload may have set this mark, and the exception holds only while it is empty.
    // Asset 9 is still requested and the clock doesn't move again, so waiting time can't explain
    // the upload below.
    meshes_.first_visible_geometry_at.reset();
    complete(2, 20, decoded(2));
    EXPECT_TRUE(upload());
    EXPECT_TRUE(meshes_.first_visible_geometry_at);
}

TEST_F(MeshCacheTest, BatchesStopAtEightMebibytes) {
    // Vertices take 160,801 x 32 = 5,145,632 bytes and indices 960,000 x 4 = 3,840,000, so one
    // mesh is already past 8 MiB. A batch must still accept it as its first mesh, or it would
    // never upload; the second waits for the next pass.
    const MeshDecodeResult big = decoded(400); // 160,801 vertices: about 5 MiB of vertices
    for (std::uint64_t id = 1; id <= 2; ++id) {
        add_record(id, id * 10);
        request(id, id * 10);
    }
    complete(1, 10, big);
    // Decoded afresh because the stream is held through a pointer: editing a copy of the first
    // result could change both.
    MeshDecodeResult other = decoded(400);
    (*other.vertex_stream)[0] = std::byte{0x7F}; // different bytes: no sharing
    complete(2, 20, other);
    ASSERT_TRUE(upload());
    EXPECT_EQ(retained_mesh_buffers().size(), 1u);
    EXPECT_EQ(meshes_.pending_retained_mesh_uploads.size(), 1u);
    ASSERT_TRUE(upload());
    EXPECT_EQ(retained_mesh_buffers().size(), 2u);
}

TEST_F(MeshCacheTest, NewVersionReplacesTheOldOnlyOnceUploaded) {
    add_record(1, 10);
    request(1, 10);
    complete(1, 10, decoded(2));
    ASSERT_TRUE(upload());
    state_.world.assets[StableAssetId{1}].content_hash = 11;
    MeshGeometryLookup old = lookup(1);
    EXPECT_EQ(old.content_hash, 10u);
    EXPECT_TRUE(old.pending);
    EXPECT_EQ(loads_.size(), 1u);
    // The lookup's load was only recorded, so the request for hash 11 is entered by hand.
    request(1, 11);
    complete(1, 11, decoded(3));
    // The new version is parked beside the live entry, which keeps answering lookups until the new
    // buffers exist.
    EXPECT_EQ(meshes_.pending_mesh_cache_replacements.count(StableAssetId{1}), 1u);
    EXPECT_EQ(lookup(1).content_hash, 10u);
    ASSERT_TRUE(upload());
    EXPECT_TRUE(meshes_.pending_mesh_cache_replacements.empty());
    const MeshGeometryLookup now = lookup(1);
    EXPECT_EQ(now.content_hash, 11u);
    EXPECT_TRUE(now.ready);
}

TEST_F(MeshCacheTest, NewVersionDecodedWhileTheOldStillWaitsForUploadIsUploaded) {
    add_record(1, 10);
    request(1, 10);
    complete(1, 10, decoded(2));
    request(9, 90); // another load in flight holds the upload back
    EXPECT_FALSE(upload());
    state_.world.assets[StableAssetId{1}].content_hash = 11;
    request(1, 11);
    complete(1, 11, decoded(3));
    // With no load outstanding the upload no longer waits, and the clock needn't advance.
    meshes_.requested_mesh_assets.clear();
    ASSERT_TRUE(upload());
    const MeshGeometryLookup now = lookup(1);
    EXPECT_EQ(now.content_hash, 11u);
    EXPECT_TRUE(now.ready);
    ASSERT_EQ(retained_mesh_buffers().count(make_retained_mesh_key(1, 11, {})), 1u);
    // A grid of 3 has 4 x 4 = 16 vertices and the old grid of 2 has 9, so this proves the new
    // bytes were uploaded, not the old ones under the new key.
    EXPECT_EQ(retained_mesh_buffers().at(make_retained_mesh_key(1, 11, {})).vertex_count, 16u);
}

TEST_F(MeshCacheTest, FailuresClearedRequestsAndCopiesTable) {
    add_record(1, 10);
    complete(1, 10, decoded(2)); // not requested: dropped
    EXPECT_TRUE(meshes_.mesh_cache.empty());

    request(1, 10);
    complete(1, 10, MeshDecodeResult{}); // invalid
    // The failure is stored with its hash, so lookups of the same content report it without
    // starting another load.
    EXPECT_EQ(meshes_.unavailable_mesh_assets[StableAssetId{1}], 10u);
    const MeshGeometryLookup failed = lookup(1);
    EXPECT_TRUE(failed.unavailable);
    EXPECT_TRUE(loads_.empty());

    add_record(2, 20);
    request(2, 20);
    complete(2, 20, decoded(2));
    ASSERT_TRUE(upload());
    add_record(3, 20); // same content as asset 2: answered from a copy, no load
    const MeshGeometryLookup copy = lookup(3);
    EXPECT_TRUE(copy.ready);
    EXPECT_TRUE(loads_.empty());

    EXPECT_TRUE(lookup(4).pending); // no record
    EXPECT_EQ(meshes_.mesh_cache.count(StableAssetId{4}), 0u);

    // Skinned but with a joint palette that does not fit: unavailable at the front.
    add_record(5, 50);
    request(5, 50);
    MeshDecodeResult skinned = decoded(2, true);
    // Two joints over two frames need 4 x 64 = 256 bytes; cutting one matrix leaves 192.
    skinned.joint_matrix_stream->resize(skinned.joint_matrix_stream->size() - 64);
    complete(5, 50, skinned);
    EXPECT_FALSE(upload());
    EXPECT_EQ(meshes_.unavailable_mesh_assets[StableAssetId{5}], 50u);
    // The refused mesh leaves the queue, so it can't block those behind it.
    EXPECT_TRUE(meshes_.pending_retained_mesh_uploads.empty());
}

TEST_F(MeshCacheTest, SkinnedMeshesGetTheirPaletteView) {
    add_record(1, 10);
    request(1, 10);
    complete(1, 10, decoded(3, true));
    ASSERT_TRUE(upload());
    const auto& buffer = retained_mesh_buffers().at(make_retained_mesh_key(1, 10, {}));
    EXPECT_NE(buffer.animation_view.id, 0u);
    EXPECT_EQ(buffer.joint_count, 2u);
    EXPECT_EQ(buffer.frame_count, 2u);
    // Skin records live in the same GPU buffer as the vertices; only the joint palette gets a
    // separate view.
    EXPECT_EQ(buffer.skin_buffer.id, buffer.vertex_buffer.id);
}

} // namespace
} // namespace tovel::runtime

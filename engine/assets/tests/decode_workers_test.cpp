/*
 * Follows mesh and texture work through a worker pool, from the pending queues through the worker
 * threads to the completed queues that the caller empties. The decode and prepare steps are passed
 * to the constructor where a test needs to record their order, choose a result size, fail or
 * block. Tests wait on the pool's counts instead of sleeping. Finished textures are limited by
 * number and by bytes, so a worker can be held up until the caller takes some.
 */
#include "engine/assets/decode_workers.hpp"
#include "engine/core/mesh/gpu_mesh_artifact.hpp"
#include "engine/core/tests/mesh_geometry_test_support.hpp"
#include "engine/render/state/frame_demand.hpp"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>

namespace tovel::runtime {
namespace {

// The payload stays empty; a test that needs a real decode fills it in itself.
CookedAssetBlob mesh_blob(std::uint64_t id, std::uint64_t hash) {
    CookedAssetBlob blob;
    blob.asset_id = StableAssetId{id};
    blob.kind = AssetKind::mesh;
    blob.content_hash = hash;
    return blob;
}

// Test work: the blob's uncompressed size is the size of the prepared bytes,
// and a recipe key "throw" makes preparing fail.
CookedAssetBlob texture_blob(std::uint64_t id, std::uint64_t prepared_bytes) {
    CookedAssetBlob blob;
    blob.asset_id = StableAssetId{id};
    blob.kind = AssetKind::texture;
    blob.content_hash = id * 10;
    blob.uncompressed_size = prepared_bytes;
    return blob;
}

// The hook runs on a worker thread, before the recipe check, so whatever it touches needs its own
// locking and must outlive the work.
DecodeWorkerPool::TexturePreparer sized_preparer(std::function<void()> on_prepare = {}) {
    return [on_prepare](TextureDecodeWorkItem& item, const TextureRuntimeCapabilities&) {
        if (on_prepare) on_prepare();
        if (item.recipe_key == "throw") throw std::runtime_error("bad texture");
        PreparedTextureArtifact prepared;
        prepared.pixels.resize(item.blob.uncompressed_size);
        return prepared;
    };
}

TEST(DecodeWorkers, WorkerCountFollowsHardwareThreads) {
    // Two threads are left free and the result is held between 1 and 8: 9 gives 7, 10 gives 8 and
    // 64 still gives 8. Zero is what the standard library reports when the thread count is
    // unknown.
    const std::pair<unsigned, unsigned> table[] = {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 2},
                                                   {9, 7}, {10, 8}, {16, 8}, {64, 8}};
    for (const auto& [hardware, workers] : table) EXPECT_EQ(decode_worker_count_for(hardware), workers) << hardware;
}

TEST(DecodeWorkers, DuplicateMeshWorkIsQueuedOnceAndClosedPoolDropsWork) {
    DecodeWorkerPool pool;
    // No worker runs yet, so the counts are exact. Asset id and content hash together identify the
    // work: the second (1, 5) is folded into the first, while (1, 6) and (2, 5) are separate.
    // Clearing asset 1 then removes both of its hashes and leaves (2, 5).
    pool.enqueue_mesh_decode_work(mesh_blob(1, 5));
    pool.enqueue_mesh_decode_work(mesh_blob(1, 5));
    pool.enqueue_mesh_decode_work(mesh_blob(1, 6));
    pool.enqueue_mesh_decode_work(mesh_blob(2, 5));
    EXPECT_EQ(pool.counts().pending_meshes, 3u);
    pool.clear_mesh_requests(StableAssetId{1});
    EXPECT_EQ(pool.counts().pending_meshes, 1u);

    pool.start(2);
    pool.stop();
    EXPECT_EQ(pool.counts().workers, 0u);
    // Stopping closes the pool for new work. Mesh work is dropped without a word, while the
    // texture call reports it.
    pool.enqueue_mesh_decode_work(mesh_blob(3, 5));
    EXPECT_EQ(pool.enqueue_texture_decode_work(texture_blob(3, 16), 0, true), TextureEnqueueResult::closed);
    EXPECT_EQ(pool.counts().pending_meshes, 0u);
    EXPECT_EQ(pool.counts().pending_textures, 0u);
}

TEST(DecodeWorkers, OneWorkerAlternatesTextureFirst) {
    std::mutex mutex;
    std::string order;
    DecodeWorkerPool pool(
        [&](const CookedAssetBlob&) {
            std::lock_guard lock(mutex);
            order += 'M';
            return MeshDecodeResult{};
        },
        sized_preparer([&] {
            std::lock_guard lock(mutex);
            order += 'T';
        }));
    // Everything is queued before the only worker starts, so both queues have work at each turn.
    // With the worker already running, the order would depend on timing.
    for (int i = 0; i < 8; ++i) {
        pool.enqueue_mesh_decode_work(mesh_blob(100 + i, 1));
        EXPECT_EQ(pool.enqueue_texture_decode_work(texture_blob(200 + i, 4), 0, true), TextureEnqueueResult::queued);
    }
    pool.start(1);
    pool.wait_until([](const auto& c) { return c.completed_meshes == 8 && c.completed_textures == 8; });
    EXPECT_EQ(order, "TMTMTMTMTMTMTMTM");
    const auto meshes = pool.take_completed_meshes(64);
    ASSERT_EQ(meshes.size(), 8u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(meshes[i].blob.asset_id.value, 100u + i);
    // The argument caps how many are taken, so eight finished textures need two calls.
    EXPECT_EQ(pool.take_completed_textures(4).size(), 4u);
    EXPECT_EQ(pool.take_completed_textures(4).size(), 4u);
}

TEST(DecodeWorkers, FinishedTexturesAreBoundedByBytes) {
    constexpr std::uint64_t MiB = 1ull << 20;
    DecodeWorkerPool pool(decode_mesh_asset_payload, sized_preparer());
    pool.start(1);
    // Larger than the whole bound: posted at once without its upload.
    pool.enqueue_texture_decode_work(texture_blob(1, 65 * MiB), 0, true);
    pool.wait_until([](const auto& c) { return c.completed_textures == 1; });
    auto oversized = pool.take_completed_textures(4);
    ASSERT_EQ(oversized.size(), 1u);
    // Taking other textures could never make enough room for this one, so waiting would not end.
    EXPECT_FALSE(oversized[0].prepared);

    pool.enqueue_texture_decode_work(texture_blob(2, 30 * MiB), 0, true);
    pool.wait_until([](const auto& c) { return c.completed_textures == 1; });
    pool.enqueue_texture_decode_work(texture_blob(3, 40 * MiB), 0, true);
    // The waiting count shows that the worker has prepared the second texture and is blocked: 30 +
    // 40 = 70 MiB passes the bound, though each fits alone. Without this wait, the count of 1
    // below could just mean that the worker was not done yet.
    pool.wait_until([](const auto& c) { return c.posters_waiting == 1; });
    EXPECT_EQ(pool.counts().completed_textures, 1u); // the 40 MiB one waits for room
    // Taking the 30 MiB texture frees its bytes, which lets the blocked worker post the next one.
    auto first = pool.take_completed_textures(4);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].asset.value, 2u);
    pool.wait_until([](const auto& c) { return c.completed_textures == 1; });
    auto second = pool.take_completed_textures(4);
    ASSERT_EQ(second.size(), 1u);
    ASSERT_TRUE(second[0].prepared);
    EXPECT_EQ(second[0].prepared->pixels.size(), 40 * MiB);
}

TEST(DecodeWorkers, FailedPreparationPostsWithoutUpload) {
    DecodeWorkerPool pool(decode_mesh_asset_payload, sized_preparer());
    pool.start(1);
    TextureDecodeWorkItem item;
    item.blob = texture_blob(9, 4);
    item.recipe_key = "throw";
    item.staging.resize(4);
    EXPECT_EQ(pool.enqueue_texture_artifact(std::move(item)), TextureEnqueueResult::queued);
    // The exception has to be caught on the worker, since one that leaves a thread function ends
    // the process. The item is still posted with its asset id, so the caller learns that the work
    // is over.
    pool.wait_until([](const auto& c) { return c.completed_textures == 1; });
    const auto done = pool.take_completed_textures(4);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].asset.value, 9u);
    EXPECT_FALSE(done[0].prepared);
}

TEST(DecodeWorkers, StopJoinsAWorkerWaitingForRoom) {
    DecodeWorkerPool pool(decode_mesh_asset_payload, sized_preparer());
    pool.start(1);
    // At one byte each, the textures reach the limit of 32 items long before the byte limit, and
    // the 33rd waits.
    for (int i = 0; i < 33; ++i) pool.enqueue_texture_decode_work(texture_blob(i + 1, 1), 0, true);
    pool.wait_until([](const auto& c) { return c.completed_textures == 32 && c.posters_waiting == 1; });
    // Stopping must wake the waiting worker before joining it, or the join would hang. The 32
    // finished textures are discarded as well.
    pool.stop();
    const auto counts = pool.counts();
    EXPECT_EQ(counts.workers, 0u);
    EXPECT_EQ(counts.completed_textures, 0u);
}

TEST(DecodeWorkers, RealArtifactsDecodeThroughThePool) {
    DecodeWorkerPool pool;
    pool.start(4);
    // A grid of 8 by 8 cells has 9 * 9 = 81 vertices, the count expected below.
    MeshGeometry mesh = test::grid_mesh(8);
    for (std::uint64_t id = 1; id <= 16; ++id) {
        CookedAssetBlob blob = mesh_blob(id, 1000 + id);
        blob.compressed_payload = encode_gpu_mesh_artifact(blob.asset_id, blob.content_hash, mesh);
        if (id == 16) blob.compressed_payload.resize(100); // corrupt: the pool carries on
        pool.enqueue_mesh_decode_work(std::move(blob));
    }
    pool.wait_until([](const auto& c) { return c.completed_meshes == 16; });
    const auto done = pool.take_completed_meshes(64);
    ASSERT_EQ(done.size(), 16u);
    // Four workers may finish in any order, so results are matched by asset id and not by
    // position.
    for (const auto& item : done) {
        EXPECT_EQ(item.result.valid, item.blob.asset_id.value != 16) << item.blob.asset_id.value;
        if (item.result.valid) {
            EXPECT_EQ(item.result.vertex_count, 81u);
        }
    }
}

// A frame that runs while a decode is in a worker's hands sees nothing queued
// and asks for no next frame; the finished decode must ask, or the viewport
// keeps showing the scene without it.
TEST(DecodeWorkers, FinishedWorkAsksForAFrame) {
    for (const bool mesh : {true, false}) {
        SCOPED_TRACE(mesh ? "mesh" : "texture");
        // A promise can be set only once, so each round makes new ones and queues a single item.
        std::promise<void> started;
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        const auto hold = [&] {
            started.set_value();
            released.wait();
        };
        DecodeWorkerPool pool(
            [&](const CookedAssetBlob&) {
                hold();
                return MeshDecodeResult{};
            },
            sized_preparer(hold));
        if (mesh) {
            pool.enqueue_mesh_decode_work(mesh_blob(1, 1));
        } else {
            ASSERT_EQ(pool.enqueue_texture_decode_work(texture_blob(2, 4), 0, true), TextureEnqueueResult::queued);
        }
        pool.start(1);
        started.get_future().wait();
        // Work held by a worker is counted neither as pending nor as completed, so the sum is zero
        // although a decode is running.
        const DecodeWorkerPool::Counts busy = pool.counts();
        EXPECT_EQ(busy.pending_meshes + busy.pending_textures + busy.completed_meshes + busy.completed_textures, 0u);
        // This empty frame uses up any demand raised so far, so the frame due at the end can only
        // come from the finished decode.
        begin_frame_demand();
        end_frame_demand(false);
        ASSERT_FALSE(frame_due());

        release.set_value();
        pool.wait_until([](const auto& c) { return c.completed_meshes + c.completed_textures == 1; });
        EXPECT_TRUE(frame_due());
    }
}

} // namespace
} // namespace tovel::runtime

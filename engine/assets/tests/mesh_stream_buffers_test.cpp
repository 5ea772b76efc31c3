#include "engine/assets/mesh_stream_buffers.hpp"
#include "engine/assets/mesh_decode.hpp"
#include "engine/core/mesh/gpu_mesh_artifact.hpp"
#include "engine/core/mesh/gpu_mesh_artifact_decoding.hpp"
#include "engine/core/tests/mesh_geometry_test_support.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tovel::runtime {
namespace {

TEST(MeshStreamBuffers, BuffersComeBackAndAreReusedBestFitWithinBounds) {
    MeshStreamBufferPool pool(3, 1000);
    EXPECT_EQ(pool.take(10).size(), 10u);
    {
        auto shared = pool.share(std::vector<std::byte>(300, std::byte{7}));
        EXPECT_EQ(pool.pooled_buffers(), 0u);
    }
    EXPECT_EQ(pool.pooled_buffers(), 1u); // the last owner handed it back
    pool.give_back(std::vector<std::byte>(100));
    pool.give_back(std::vector<std::byte>(500));
    pool.give_back(std::vector<std::byte>(200)); // 900 + 200 bytes: over the byte bound, dropped
    pool.give_back(std::vector<std::byte>());     // empty: never kept
    EXPECT_EQ(pool.pooled_buffers(), 3u);
    EXPECT_LE(pool.pooled_bytes(), 1000u);

    // The smallest that holds 250 bytes is the 300-byte one, still holding its bytes.
    const std::vector<std::byte> taken = pool.take(250);
    EXPECT_EQ(taken.size(), 250u);
    EXPECT_EQ(taken[0], std::byte{7});
    EXPECT_EQ(pool.pooled_buffers(), 2u);
    EXPECT_EQ(pool.take(600).size(), 600u); // none fits: a new one
    EXPECT_EQ(pool.pooled_buffers(), 2u);
    pool.give_back(std::vector<std::byte>(1));
    pool.give_back(std::vector<std::byte>(1)); // three buffers already
    EXPECT_EQ(pool.pooled_buffers(), 3u);
}

TEST(MeshStreamBuffers, RecycledBuffersDecodeLikeFreshOnes) {
    const MeshGeometry mesh = test::grid_mesh(6);
    const std::vector<std::byte> artifact = encode_gpu_mesh_artifact(StableAssetId{4}, 9, mesh);
    const DecodedGpuMeshArtifact fresh = decode_gpu_mesh_artifact(artifact, StableAssetId{4}, 9);
    // Dirty recycled memory: every byte must be overwritten.
    const auto dirty = [](std::size_t size) { return std::vector<std::byte>(size, std::byte{0xAB}); };
    const DecodedGpuMeshArtifact recycled = decode_gpu_mesh_artifact(artifact, StableAssetId{4}, 9, dirty);
    EXPECT_EQ(recycled.vertices, fresh.vertices);
    EXPECT_EQ(recycled.indices, fresh.indices);
    const auto wrong = [](std::size_t size) { return std::vector<std::byte>(size + 1); };
    EXPECT_THROW((void)decode_gpu_mesh_artifact(artifact, StableAssetId{4}, 9, wrong), std::runtime_error);

    // Decoding the same mesh twice through the process pool: the second run
    // reuses the first run's streams and gives the same bytes.
    CookedAssetBlob blob;
    blob.asset_id = StableAssetId{4};
    blob.kind = AssetKind::mesh;
    blob.content_hash = 9;
    blob.compressed_payload = artifact;
    std::vector<std::byte> first_vertices;
    {
        const MeshDecodeResult first = decode_mesh_asset_payload(blob);
        ASSERT_TRUE(first.valid);
        first_vertices = *first.vertex_stream;
    }
    const MeshDecodeResult second = decode_mesh_asset_payload(blob);
    ASSERT_TRUE(second.valid);
    EXPECT_EQ(*second.vertex_stream, first_vertices);
    EXPECT_EQ(*second.vertex_stream, fresh.vertices);
}

} // namespace
} // namespace tovel::runtime

/*
 * Decodes meshes stored in two forms, a GPU mesh artifact and a compressed geometry payload,
 * through one entry point that tells them apart. Both must yield streams whose sizes follow from
 * the counts: 32 bytes per vertex, 4 per index, 16 per skin record and 64 per joint matrix. The
 * later tests damage the input and accept either a result marked invalid or one that still keeps
 * those sizes. The blob helpers share one id and hash, which an artifact repeats inside its bytes.
 */
#include "engine/assets/mesh_decode.hpp"
#include "engine/core/binary/cooked_asset_compression.hpp"
#include "engine/core/mesh/gpu_mesh_artifact.hpp"
#include "engine/core/mesh/mesh_geometry_payload.hpp"
#include "engine/core/tests/mesh_geometry_test_support.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tovel::runtime {
namespace {

constexpr StableAssetId kAsset{42};
constexpr std::uint64_t kHash = 0x1234;

CookedAssetBlob artifact_blob(const MeshGeometry& geometry) {
    CookedAssetBlob blob;
    blob.asset_id = kAsset;
    blob.kind = AssetKind::mesh;
    blob.content_hash = kHash;
    // The artifact goes in as encoded, without the compression step that geometry_blob uses,
    // although the field is named compressed_payload.
    blob.compressed_payload = encode_gpu_mesh_artifact(kAsset, kHash, geometry);
    blob.compressed_size = blob.compressed_payload.size();
    return blob;
}

CookedAssetBlob geometry_blob(const MeshGeometry& geometry) {
    const std::vector<std::byte> payload = encode_mesh_geometry_payload(geometry, true);
    CookedAssetBlob blob;
    blob.asset_id = kAsset;
    blob.kind = AssetKind::mesh;
    blob.content_hash = kHash;
    // The size before compression is recorded here, while artifact_blob leaves it unset.
    blob.uncompressed_size = payload.size();
    blob.compressed_payload = compress_cooked_asset_payload(payload);
    blob.compressed_size = blob.compressed_payload.size();
    return blob;
}

TEST(MeshDecode, GpuArtifactAndGeometryGiveTheSameStreams) {
    MeshGeometry mesh = test::grid_mesh(4);
    test::add_skin(mesh, 3);
    const MeshDecodeResult from_artifact = decode_mesh_asset_payload(artifact_blob(mesh));
    const MeshDecodeResult from_geometry = decode_mesh_asset_payload(geometry_blob(mesh));
    for (const MeshDecodeResult* result : {&from_artifact, &from_geometry}) {
        ASSERT_TRUE(result->valid);
        EXPECT_EQ(result->vertex_count, 25u);
        EXPECT_EQ(result->index_count, 96u);
        EXPECT_EQ(result->joint_count, 2u);
        EXPECT_EQ(result->frame_count, 3u);
        EXPECT_EQ(result->vertex_stream->size(), 25u * 32u);
        EXPECT_EQ(result->index_stream->size(), 96u * 4u);
        ASSERT_TRUE(result->skin_stream);
        EXPECT_EQ(result->skin_stream->size(), 25u * 16u);
        ASSERT_TRUE(result->joint_matrix_stream);
        // Three frames of two joints make six matrices, 384 bytes. The vertex stream is 25 x 32 =
        // 800 bytes and the skin stream 25 x 16 = 400.
        EXPECT_EQ(result->joint_matrix_stream->size(), 3u * 2u * 64u);
        EXPECT_TRUE(result->draw_metadata->skinned);
        EXPECT_EQ(result->draw_metadata->palette_frame_count, 3u);
        EXPECT_EQ(result->draw_metadata->material_slots.size(), 1u);
        EXPECT_EQ(result->draw_metadata->animation_clips.size(), 2u);
    }
    // The artifact already holds finished streams, so no editable geometry comes back; the other
    // path has to build it and returns it too.
    EXPECT_FALSE(from_artifact.geometry);
    ASSERT_TRUE(from_geometry.geometry);
    // The artifact encoder reorders vertices for the GPU caches; the baked
    // palettes are the same.
    EXPECT_EQ(*from_artifact.joint_matrix_stream, *from_geometry.joint_matrix_stream);
}

TEST(MeshDecode, SkinRecordsRoundWeightsAndZeroUnusedJoints) {
    MeshGeometry mesh = test::grid_mesh(1);
    test::add_skin(mesh, 1);
    mesh.vertices[0].weights = {0.5f, 0.5f, 0.0f, 0.0f};
    mesh.vertices[0].joints = {1, 0, 0, 0};
    const MeshDecodeResult result = decode_mesh_asset_payload(geometry_blob(mesh));
    ASSERT_TRUE(result.valid);
    std::uint16_t joints[4];
    std::uint8_t weights[4];
    // Starts at 1 so that the zero checked below must have been read from the record.
    std::uint32_t tail = 1;
    // A skin record is 16 bytes: four 16-bit joints at 0, four 8-bit weights at 8 and four zero
    // bytes at 12.
    std::memcpy(joints, result.skin_stream->data(), 8);
    std::memcpy(weights, result.skin_stream->data() + 8, 4);
    std::memcpy(&tail, result.skin_stream->data() + 12, 4);
    EXPECT_EQ(joints[0], 1);
    EXPECT_EQ(joints[2], 0);
    // 0.5 x 255 = 127.5 rounds up to 128. Both halves do so, which makes the stored weights add up
    // to 256, not 255.
    EXPECT_EQ(weights[0], 128);
    EXPECT_EQ(weights[1], 128);
    EXPECT_EQ(weights[3], 0);
    EXPECT_EQ(tail, 0u);
}

TEST(MeshDecode, RejectedGeometriesAreNotValid) {
    struct Case {
        const char* name;
        void (*edit)(MeshGeometry&);
    };
    const Case cases[] = {
        {"no vertices", [](MeshGeometry& m) { m = MeshGeometry{}; }},
        {"frames one matrix short", [](MeshGeometry& m) {
             test::add_skin(m, 2);
             // The second frame keeps one matrix for two joints, so frames x joints no longer
             // describes the palette.
             m.skinning_frames[1].joint_matrices.pop_back();
         }},
        {"joint index beyond the skeleton", [](MeshGeometry& m) {
             test::add_skin(m, 2);
             // 70000 doesn't fit the 16-bit joint field. Cut down it would become 4464, so the
             // check has to look at the full value.
             m.vertices[3].joints = {70000, 0, 0, 0};
             // The weight on that joint is above zero, so the bad index really takes part in
             // skinning.
             m.vertices[3].weights = {0.5f, 0.5f, 0, 0};
         }},
        {"frames without a skeleton", [](MeshGeometry& m) {
             test::add_skin(m, 2);
             m.joints.clear();
             // Without weights no vertex refers to a joint, which leaves the frames without a
             // skeleton as the reason to refuse.
             for (auto& v : m.vertices) v.weights = {0, 0, 0, 0};
         }},
    };
    for (const Case& c : cases) {
        MeshGeometry mesh = test::grid_mesh(2);
        c.edit(mesh);
        const CookedAssetBlob blob = geometry_blob(mesh);
        const MeshDecodeResult result = decode_mesh_asset_payload(blob);
        EXPECT_FALSE(result.valid) << c.name;
        // A refused mesh must not hand out the geometry it was partly read into.
        EXPECT_FALSE(result.geometry) << c.name;
    }
}

TEST(MeshDecode, CorruptPayloadsAreNotValidAndNeverCrash) {
    MeshGeometry mesh = test::grid_mesh(3);
    test::add_skin(mesh, 2);
    for (const CookedAssetBlob& whole : {artifact_blob(mesh), geometry_blob(mesh)}) {
        const std::size_t size = whole.compressed_payload.size();
        // The step is 1 for the first 16 cuts and grows with the offset, for example 11 at 160.
        // The start of the payload is tested byte by byte while large payloads stay quick.
        for (std::size_t cut = 0; cut < size; cut += 1 + cut / 16) {
            CookedAssetBlob blob = whole;
            blob.compressed_payload.resize(cut);
            EXPECT_FALSE(decode_mesh_asset_payload(blob).valid) << "cut at " << cut;
        }
        // A valid result's every stream holds what its counts promise: the
        // upload copies by the counts. Each byte is also set to 0, 1 and 3:
        // small counts (a frame count of 0 beside the frames' chunk) that a
        // flip alone seldom gives.
        for (std::size_t at = 0; at < size; at += 1 + at / 8) {
            for (const std::byte change : {std::byte{0x5A}, std::byte{0x00}, std::byte{0x01}, std::byte{0x03}}) {
                CookedAssetBlob blob = whole;
                if (change == std::byte{0x5A}) {
                    // XOR with a nonzero value always changes the byte; the plain assignments
                    // below may write what was already there.
                    blob.compressed_payload[at] ^= change;
                } else {
                    blob.compressed_payload[at] = change;
                }
                const MeshDecodeResult result = decode_mesh_asset_payload(blob);
                // Damage to plain data, such as a coordinate, can leave a valid mesh. The test
                // therefore asks for matching sizes and not for refusal.
                if (!result.valid) continue;
                EXPECT_EQ(result.vertex_stream->size(), 32u * result.vertex_count) << "byte " << at;
                EXPECT_EQ(result.index_stream->size(), 4u * result.index_count) << "byte " << at;
                if (result.skin_stream) {
                    EXPECT_EQ(result.skin_stream->size(), 16u * result.vertex_count) << "byte " << at;
                }
                if (result.joint_matrix_stream) {
                    EXPECT_EQ(result.joint_matrix_stream->size(),
                              std::uint64_t{64} * result.joint_count * result.frame_count)
                        << "byte " << at;
                }
            }
        }
    }
    CookedAssetBlob foreign = artifact_blob(mesh);
    foreign.content_hash = kHash + 1; // cooked from other content
    EXPECT_FALSE(decode_mesh_asset_payload(foreign).valid);
}

// A stored artifact whose header says no animation frames beside a chunk of
// joint matrices (found by fuzzing; the file is the fuzzer's input, its
// first byte choosing the stored-artifact decoder): the upload would copy a
// palette its counts do not describe, so the mesh is not valid.
TEST(MeshDecode, AnArtifactWhoseFramesDisagreeWithItsCountsIsNotValid) {
    std::ifstream in(std::string(TOVEL_ASSETS_TEST_DATA) + "/artifact_frames_without_frame_count.bin", std::ios::binary);
    ASSERT_TRUE(in.good());
    // The extra parentheses around the first iterator stop the line from being read as a function
    // declaration.
    const std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An empty payload would be refused as well, and the test would then pass without testing the
    // frame count.
    ASSERT_GT(raw.size(), 1u);
    CookedAssetBlob blob;
    blob.asset_id = kAsset;
    blob.kind = AssetKind::mesh;
    // If the stored file changes, its id and hash must agree with these: foreign content is
    // refused too, which would hide the check meant here.
    blob.content_hash = kHash;
    for (std::size_t at = 1; at < raw.size(); ++at) blob.compressed_payload.push_back(static_cast<std::byte>(raw[at]));
    blob.compressed_size = blob.compressed_payload.size();
    EXPECT_FALSE(decode_mesh_asset_payload(blob).valid);
}

} // namespace
} // namespace tovel::runtime

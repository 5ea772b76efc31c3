/*
 * Checks the GPU mesh artifact format from both ends: the bytes that the packer and encoder
 * produce, and what the header reader accepts. Most tests encode a small mesh and pass the bytes
 * to inspect_gpu_mesh_artifact, so one test exercises writer and reader together. Refusals are
 * tested from tables: each case spoils one thing in an otherwise valid mesh or byte buffer and
 * names the exact error expected. The header cases patch bytes at fixed offsets, so a change of
 * layout must be matched here.
 */
#include "engine/core/mesh/gpu_mesh_artifact.hpp"

#include "engine/core/binary/binary_reader.hpp"
#include "engine/core/mesh/mesh_geometry_payload.hpp"
#include "engine/core/tests/expect_error.hpp"
#include "engine/core/tests/mesh_geometry_test_support.hpp"
#include "engine/core/tests/test_support.hpp"

#include <cstring>
#include <limits>

namespace tovel {
namespace {

const StableAssetId kAsset{42};
// Must not be zero, because the encoder refuses a zero hash just as it refuses an empty id.
constexpr std::uint64_t kHash = 7;

// Overwrites four bytes in place, lowest byte first, without changing the size. The caller must
// keep at + 3 inside the buffer, as nothing here checks it.
void put_u32(std::vector<std::byte>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::byte>(value >> (8 * i));
}

// Goes through uint8_t and then int8_t so that the top bit becomes the sign: byte 0x81 reads as
// -127, where u8 would give 129.
int s8(std::byte b) { return static_cast<std::int8_t>(std::to_integer<std::uint8_t>(b)); }
int u8(std::byte b) { return std::to_integer<int>(b); }
int u16_at(const std::array<std::byte, 32>& v, int at) { return u8(v[at]) | (u8(v[at + 1]) << 8); }

// The inputs are chosen to leave the range of the packed formats, so clamping, rounding and NaN
// handling are tested along with the byte positions.
TEST(GpuMeshArtifact, PacksTheRendererVertex) {
    MeshVertex v;
    v.position = {1.5f, -2.0f, 1e30f};
    v.normal = {2.0f, -3.0f, 0.5f};
    v.color = {1.5f, -1.0f, 0.5f, 1.0f};
    v.uv = {0.5f, 1.0f};
    v.tangent = {std::numeric_limits<float>::quiet_NaN(), 0.0f, -0.5f, -1.0f};
    const auto packed = pack_gpu_mesh_vertex(v);
    float position[3];
    std::memcpy(position, packed.data(), 12);
    EXPECT_EQ(position[0], 1.5f);
    EXPECT_EQ(position[2], 1e30f);
    // Normals clamp to [-1, 1] and scale by 127: 2.0 gives 127, -3.0 gives -127 rather than -128,
    // and 0.5 gives 63.5, which rounds to 64. The fourth byte is padding and must be zero.
    EXPECT_EQ((std::array{s8(packed[12]), s8(packed[13]), s8(packed[14]), u8(packed[15])}), (std::array{127, -127, 64, 0}));
    // Colours clamp to [0, 1] and scale by 255, so 1.5 gives 255, -1.0 gives 0, and 0.5 gives
    // 127.5, which rounds to 128.
    EXPECT_EQ((std::array{u8(packed[16]), u8(packed[17]), u8(packed[18]), u8(packed[19])}), (std::array{255, 0, 128, 255}));
    for (int i = 20; i < 24; ++i) EXPECT_EQ(u8(packed[i]), 0);
    // UVs are stored as half floats: 0x3800 is 0.5 and 0x3c00 is 1.0.
    EXPECT_EQ(u16_at(packed, 24), 0x3800);
    EXPECT_EQ(u16_at(packed, 26), 0x3c00);
    // NaN must come out as 0, since converting it straight to an integer is undefined. -0.5 gives
    // -63.5 and rounds away from zero to -64; the handedness of -1 lands on -127.
    EXPECT_EQ((std::array{s8(packed[28]), s8(packed[29]), s8(packed[30]), s8(packed[31])}), (std::array{0, 0, -64, -127}));
}

// Three default vertices with no indices, slots, joints or clips leave a single chunk, which makes
// every header size easy to work out by hand.
TEST(GpuMeshArtifact, SmallestHeaderAndFirstChunkOffset) {
    MeshGeometry mesh;
    mesh.vertices.resize(3);
    const auto bytes = encode_gpu_mesh_artifact(kAsset, kHash, mesh);
    const auto header = inspect_gpu_mesh_artifact(bytes, true);
    // 108 fixed bytes, three 4-byte words and one 40-byte chunk entry make 160.
    EXPECT_EQ(header.header_size, 108u + 4 + 4 + 4 + 40);
    ASSERT_EQ(header.chunks.size(), 1u);
    // The header ends at 160, and the next multiple of 256 is where the first chunk may start.
    EXPECT_EQ(header.chunks[0].byte_offset, 256u);
    EXPECT_EQ(header.chunks[0].kind, 0u);
    // Three vertices of 32 packed bytes each.
    EXPECT_EQ(header.chunks[0].decoded_size, 96u);
    EXPECT_EQ(header.artifact_size, bytes.size());
    EXPECT_EQ(bytes.size() % 256, 0u);
    EXPECT_EQ(header.index_count, 0u);
    EXPECT_EQ(header.encoding, GpuMeshArtifactEncoding::packed_world_lit_v2);
    // Magic, version, then the header and artifact sizes.
    EXPECT_EQ(std::vector(bytes.begin(), bytes.begin() + 16),
              test::bytes_of({'V', 'G', 'M', 'A', 1, 0, 0, 0, 160, 0, 0, 0, 0, 0, 0, 0}));
    // The gap between header and first chunk is zero-filled, so the same mesh does not yield stray
    // bytes there.
    EXPECT_TRUE(std::all_of(bytes.begin() + 160, bytes.begin() + 256, [](std::byte b) { return b == std::byte{0}; }));
}

// Joints alone do not make a mesh skinned: the joint is counted, but the skin stride stays 0 and
// no extra chunk appears. Adding skin data brings the count from two chunks to five.
TEST(GpuMeshArtifact, ChunksFollowTheGeometry) {
    MeshGeometry joints_only = test::grid_mesh(1);
    joints_only.joints = {{"root", -1}};
    auto header = inspect_gpu_mesh_artifact(encode_gpu_mesh_artifact(kAsset, kHash, joints_only), true);
    EXPECT_EQ(header.skin_stride, 0u);
    EXPECT_EQ(header.joint_count, 1u);
    ASSERT_EQ(header.chunks.size(), 2u);  // vertices and indices

    MeshGeometry skinned = test::grid_mesh(2);
    test::add_skin(skinned, 4);
    header = inspect_gpu_mesh_artifact(encode_gpu_mesh_artifact(kAsset, kHash, skinned), true);
    EXPECT_EQ(header.skin_stride, 16u);
    ASSERT_EQ(header.chunks.size(), 5u);
    // Two frames of four joints, each a 4x4 float matrix of 64 bytes, give 512 bytes.
    EXPECT_EQ(header.chunks[3].decoded_size, 2u * 4 * 64);
    EXPECT_EQ(header.material_slots, skinned.material_slots);
    EXPECT_TRUE(header.animation_clips.empty());  // inspection leaves clips out
    // Chunks must start on 256-byte boundaries, in ascending order and without overlap; gaps
    // between them are allowed.
    for (std::size_t i = 1; i < header.chunks.size(); ++i) {
        EXPECT_EQ(header.chunks[i].byte_offset % 256, 0u);
        EXPECT_GE(header.chunks[i].byte_offset, header.chunks[i - 1].byte_offset + header.chunks[i - 1].byte_size);
    }
}

TEST(GpuMeshArtifact, EncoderRefusals) {
    struct Case {
        const char* what;
        StableAssetId id;
        std::uint64_t hash;
        // A lambda without captures converts to a plain function pointer, so the table needs no
        // std::function. A spoiler that needs outside state would not fit here.
        void (*spoil)(MeshGeometry&);
        const char* message;
    };
    // Clearing the vertices also clears the indices, so no leftover index can cause a different
    // error. In the submesh cases the fields are first index, index count and slot: {3, 4, 0} ends
    // at 7, past the six indices, and {0, 6, 1} has a valid range but a bad slot.
    const Case cases[] = {
        {"no id", StableAssetId{}, kHash, [](MeshGeometry&) {}, "GPU mesh artifact source is incomplete or too large"},
        {"no hash", kAsset, 0, [](MeshGeometry&) {}, "GPU mesh artifact source is incomplete or too large"},
        {"no vertices", kAsset, kHash, [](MeshGeometry& m) { m.vertices.clear(); m.indices.clear(); },
         "GPU mesh artifact source is incomplete or too large"},
        {"index out of range", kAsset, kHash, [](MeshGeometry& m) { m.indices[0] = 4; },
         "GPU mesh artifact source contains an out-of-range index"},
        {"partial triangle", kAsset, kHash, [](MeshGeometry& m) { m.indices.pop_back(); },
         "meshopt failed to encode GPU index stream"},
        {"joint 65536", kAsset, kHash, [](MeshGeometry& m) { m.vertices[1].joints[2] = 65536; },
         "GPU mesh skin joint index exceeds portable layout"},
        {"frame missing a joint", kAsset, kHash, [](MeshGeometry& m) { m.skinning_frames[1].joint_matrices.pop_back(); },
         "GPU mesh animation frame joint count is inconsistent"},
        {"clip past the frames", kAsset, kHash, [](MeshGeometry& m) { m.animation_clips[1].frame_count = 3; },
         "GPU mesh artifact animation clip metadata is invalid"},
        {"zero-length clip", kAsset, kHash, [](MeshGeometry& m) { m.animation_clips[0].duration_seconds = 0; },
         "GPU mesh artifact animation clip metadata is invalid"},
        {"too many clips", kAsset, kHash, [](MeshGeometry& m) { m.animation_clips.resize(4097, m.animation_clips[0]); },
         "GPU mesh artifact has too many animation clips"},
        {"submesh past the indices", kAsset, kHash, [](MeshGeometry& m) { m.submeshes = {{3, 4, 0}}; },
         "GPU mesh artifact submesh range is invalid"},
        {"submesh slot", kAsset, kHash, [](MeshGeometry& m) { m.submeshes = {{0, 6, 1}}; },
         "GPU mesh artifact submesh range is invalid"},
    };
    for (const auto& c : cases) {
        // A fresh mesh for each case keeps one spoiler's damage out of the next.
        MeshGeometry mesh = test::grid_mesh(1);
        test::add_skin(mesh, 4);
        c.spoil(mesh);
        EXPECT_RUNTIME_ERROR((void)encode_gpu_mesh_artifact(c.id, c.hash, mesh), c.message);
    }
}

TEST(GpuMeshArtifact, HeaderReaderChecks) {
    MeshGeometry mesh = test::grid_mesh(1);
    const auto valid = encode_gpu_mesh_artifact(kAsset, kHash, mesh);
    const auto header = inspect_gpu_mesh_artifact(valid, true);
    // The chunk entries close the header, so counting back 40 bytes per chunk finds the table. Its
    // 32-bit count sits just before it, at chunk_table - 4.
    const std::size_t chunk_table = header.header_size - 40 * header.chunks.size();

    auto one_short = valid;
    one_short.pop_back();
    // With false the reader needs just the header, so a buffer cut after it is accepted. With true
    // the buffer length must equal the recorded artifact size, and one byte too few or too many is
    // refused.
    EXPECT_NO_THROW((void)inspect_gpu_mesh_artifact(one_short, false));
    EXPECT_RUNTIME_ERROR((void)inspect_gpu_mesh_artifact(one_short, true), "GPU mesh artifact metadata is incompatible or incomplete");
    auto one_long = valid;
    one_long.push_back(std::byte{0});
    EXPECT_RUNTIME_ERROR((void)inspect_gpu_mesh_artifact(one_long, true), "GPU mesh artifact metadata is incompatible or incomplete");
    const std::vector<std::byte> header_only(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(header.header_size));
    EXPECT_NO_THROW((void)inspect_gpu_mesh_artifact(header_only, false));
    // One byte less than the header cuts into the last chunk entry, so even the lenient mode runs
    // out of input.
    const std::vector<std::byte> less(header_only.begin(), header_only.end() - 1);
    EXPECT_RUNTIME_ERROR((void)inspect_gpu_mesh_artifact(less, false), kBinaryReadOverrun);

    struct Case {
        const char* what;
        std::size_t at;
        std::uint32_t value;
        const char* message;
    };
    // Offsets below 108 lie in the fixed part, and 108 is the material slot count that follows it.
    // Within a chunk entry, +4 is the lod, +12 the alignment, +16 the byte offset and +24 a size.
    // 257 is refused because it is no multiple of 256.
    const Case cases[] = {
        {"magic", 0, 0x46524D47, "unsupported GPU mesh artifact header"},
        {"version", 4, 2, "unsupported GPU mesh artifact header"},
        {"skin stride 8", 56, 8, "GPU mesh artifact metadata is incompatible or incomplete"},
        {"vertex stride", 52, 36, "GPU mesh artifact metadata is incompatible or incomplete"},
        {"artifact version", 40, 2, "GPU mesh artifact metadata is incompatible or incomplete"},
        {"chunk lod 1", chunk_table + 4, 1, "GPU mesh artifact chunk metadata is invalid"},
        {"chunk alignment 0", chunk_table + 12, 0, "GPU mesh artifact chunk metadata is invalid"},
        {"chunk misaligned", chunk_table + 16, 257, "GPU mesh artifact chunk metadata is invalid"},
        {"chunk inside the header", chunk_table + 16, 0, "GPU mesh artifact chunk metadata is invalid"},
        {"chunk past the end", chunk_table + 24, 0xffffff, "GPU mesh artifact chunk metadata is invalid"},
        {"no chunks", chunk_table - 4, 0, "GPU mesh artifact chunk count is invalid"},
        {"65 chunks", chunk_table - 4, 65, "GPU mesh artifact chunk count is invalid"},
        {"65537 slots", 108, 65537, "GPU mesh artifact has too many material slots"},
    };
    for (const auto& c : cases) {
        auto bytes = valid;
        put_u32(bytes, c.at, c.value);
        SCOPED_TRACE(c.what);
        EXPECT_RUNTIME_ERROR((void)inspect_gpu_mesh_artifact(bytes, true), c.message);
    }
}

TEST(GpuMeshArtifact, Recognition) {
    MeshGeometry mesh = test::grid_mesh(1);
    EXPECT_TRUE(is_gpu_mesh_artifact(encode_gpu_mesh_artifact(kAsset, kHash, mesh)));
    // Four magic bytes are enough for recognition, with no header behind them, and the VGMF form
    // counts as well as VGMA. Three bytes are too few.
    EXPECT_TRUE(is_gpu_mesh_artifact(test::bytes_of({'V', 'G', 'M', 'F'})));
    EXPECT_FALSE(is_gpu_mesh_artifact(test::bytes_of({'V', 'G', 'M'})));
    EXPECT_FALSE(is_gpu_mesh_artifact(encode_mesh_geometry_payload(mesh, false)));
}

}  // namespace
}  // namespace tovel

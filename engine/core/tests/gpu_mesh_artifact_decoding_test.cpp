/*
 * Tests the GPU mesh artifact format from encoding through inspection to decoding, both as one
 * whole buffer and as a header with separate chunk ranges. Most tests build a small grid mesh,
 * encode it with make_artifact, and then either compare the decoded streams with the mesh or
 * overwrite a few bytes and expect one exact error text. The inspected header supplies the offsets
 * for those overwrites, so it must belong to the same bytes. Changes to the field layout therefore
 * show up here as wrong or missing errors. The last test sweeps damaged input over both
 * containers.
 */
#include "engine/core/mesh/gpu_mesh_artifact_decoding.hpp"

#include "engine/core/binary/binary_reader.hpp"
#include "engine/core/binary/binary_writer.hpp"
#include "engine/core/tests/expect_error.hpp"
#include "engine/core/tests/mesh_geometry_test_support.hpp"
#include "engine/core/tests/test_support.hpp"

#include <meshoptimizer.h>

#include <algorithm>
#include <cstring>

namespace tovel {
namespace {

// The identity stored in every artifact built here. The mismatch tests use 43 and 8 instead; the
// hash must not be zero, because an expected hash of zero turns the comparison off.
const StableAssetId kAsset{42};
constexpr std::uint64_t kHash = 7;

// The error texts passed to the sweep at the end. A new or reworded decoder error has to be
// entered here too. The two texts about incomplete fragments and empty ranges are absent because
// the tests expect them from the fragment encoder, not from decoding.
const std::vector<std::string> kDecoderErrors = {
    "cooked binary read exceeded buffer",
    "unsupported GPU mesh artifact header",
    "GPU mesh artifact has too many material slots",
    "GPU mesh artifact has too many submeshes",
    "GPU mesh artifact chunk count is invalid",
    "GPU mesh artifact chunk metadata is invalid",
    "GPU mesh artifact metadata is incompatible or incomplete",
    "GPU mesh artifact submesh range is invalid",
    "GPU mesh artifact belongs to a different logical asset",
    "GPU mesh artifact source content hash does not match",
    "GPU mesh artifact chunk range is invalid",
    "GPU mesh index chunk failed meshopt validation",
    "GPU mesh vertex chunk failed meshopt validation",
    "GPU mesh raw chunk size is inconsistent",
    "GPU mesh artifact uses an unsupported chunk codec",
    "GPU mesh artifact has too many animation clips",
    "GPU mesh artifact animation clip metadata is invalid",
    "GPU mesh artifact animation clip metadata has trailing data",
    "GPU mesh artifact decoded stream sizes are inconsistent",
    "GPU mesh artifact contains an out-of-range index",
    "unsupported GPU mesh artifact fragment",
    "GPU mesh artifact fragment header is invalid",
    "GPU mesh artifact fragment header size is inconsistent",
    "GPU mesh artifact fragment range count is invalid",
    "GPU mesh artifact fragment range is invalid",
    "GPU mesh artifact fragment range size is inconsistent",
    "GPU mesh artifact fragment is missing a required chunk",
};

// Overwrites four bytes in place, lowest byte first, so 7 becomes 07 00 00 00. The buffer does not
// grow; all four positions must already exist.
void put_u32(std::vector<std::byte>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::byte>(value >> (8 * i));
}
void put_u64(std::vector<std::byte>& bytes, std::size_t at, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) bytes[at + i] = static_cast<std::byte>(value >> (8 * i));
}

// The parts fit together exactly: a grid of 3 by 3 cells has 18 triangles or 54 indices, split
// into submeshes of 30 and 24. The clips cover frames 0 to 3 and 4 to 9 of the ten skinning
// frames.
MeshGeometry skinned_mesh() {
    MeshGeometry mesh = test::grid_mesh(3);
    test::add_skin(mesh, 10);
    mesh.animation_clips = {{"Idle", make_animation_clip_id("Idle"), 0, 4, 0.1f, 30.0f},
                            {"Walk", make_animation_clip_id("Walk"), 4, 6, 0.2f, 30.0f}};
    mesh.submeshes = {{0, 30, 0}, {30, 24, 0}};
    return mesh;
}

// Keeps encoded bytes next to the header read from them, since the helpers use header offsets to
// address the bytes.
struct Artifact {
    std::vector<std::byte> bytes;
    GpuMeshArtifactHeader header;

    // The span points into bytes, so it is valid only while this object lives and its buffer is
    // not reallocated.
    std::span<const std::byte> header_bytes() const {
        return std::span(bytes).first(static_cast<std::size_t>(header.header_size));
    }
    // Copies each chunk together with its offset in the whole artifact. The result is in chunk
    // table order, so ranges[i] belongs to chunks[i], and callers may alter it without touching
    // bytes.
    std::vector<GpuMeshArtifactRange> chunk_ranges() const {
        std::vector<GpuMeshArtifactRange> ranges;
        for (const auto& c : header.chunks) {
            const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(c.byte_offset);
            ranges.push_back({c.byte_offset, {begin, begin + static_cast<std::ptrdiff_t>(c.byte_size)}});
        }
        return ranges;
    }
    // Offset of chunk i's entry in the chunk table at the end of the header.
    std::size_t chunk_entry(std::size_t i) const {
        // Entries are 40 bytes each and end where the header ends. With five chunks, entry 3
        // starts 80 bytes before that point. The tests patch the kind at +0, the codec at +8, the
        // stored size at +24 and the decoded size at +32.
        return static_cast<std::size_t>(header.header_size) - 40 * (header.chunks.size() - i);
    }
};

Artifact make_artifact(const MeshGeometry& mesh) {
    Artifact a;
    a.bytes = encode_gpu_mesh_artifact(kAsset, kHash, mesh);
    a.header = inspect_gpu_mesh_artifact(a.bytes, true);
    return a;
}

// The byte counters are compared as well as the streams, so decoding from a fragment must report
// the same amount of work as decoding the whole.
void expect_same_streams(const DecodedGpuMeshArtifact& a, const DecodedGpuMeshArtifact& b) {
    EXPECT_EQ(a.header, b.header);
    EXPECT_EQ(a.vertices, b.vertices);
    EXPECT_EQ(a.indices, b.indices);
    EXPECT_EQ(a.skin, b.skin);
    EXPECT_EQ(a.animation_frames, b.animation_frames);
    EXPECT_EQ(a.upload_bytes, b.upload_bytes);
    EXPECT_EQ(a.copied_bytes, b.copied_bytes);
}

TEST(GpuMeshArtifactDecoding, EncodeInspectAndDecodeAgree) {
    const MeshGeometry mesh = skinned_mesh();
    const Artifact a = make_artifact(mesh);
    const DecodedGpuMeshArtifact d = decode_gpu_mesh_artifact(a.bytes, kAsset, kHash);

    // Clip names and frame ranges are stored in a chunk of their own, not in the fixed header.
    // Decoding fills them in, so the expected header takes them from the mesh.
    GpuMeshArtifactHeader expected_header = a.header;
    expected_header.animation_clips = mesh.animation_clips;
    EXPECT_EQ(d.header, expected_header);
    EXPECT_EQ(d.header.submeshes, (std::vector<GpuMeshSubmesh>{{0, 30, 0}, {30, 24, 0}}));

    // A packed vertex takes 32 bytes. Compression after packing must be lossless and keep the
    // order, otherwise the indices would point at the wrong vertices.
    ASSERT_EQ(d.vertices.size(), mesh.vertices.size() * 32);
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
        const auto packed = pack_gpu_mesh_vertex(mesh.vertices[i]);
        EXPECT_TRUE(std::equal(packed.begin(), packed.end(), d.vertices.begin() + static_cast<std::ptrdiff_t>(i * 32))) << i;
    }
    // Copying the bytes into real integers avoids reading a byte buffer through a pointer of
    // another type.
    std::vector<std::uint32_t> indices(d.indices.size() / 4);
    std::memcpy(indices.data(), d.indices.data(), d.indices.size());
    // The index codec may rotate a triangle's corners; the triangles stay.
    ASSERT_EQ(indices.size(), mesh.indices.size());
    for (std::size_t t = 0; t < indices.size(); t += 3) {
        std::array<std::uint32_t, 3> got{indices[t], indices[t + 1], indices[t + 2]};
        const std::array<std::uint32_t, 3> want{mesh.indices[t], mesh.indices[t + 1], mesh.indices[t + 2]};
        bool rotated = false;
        for (int r = 0; r < 3 && !rotated; ++r) {
            // Compares first and rotates afterwards, so the unrotated triangle counts too. For a
            // wanted (0 1 3), a decoded (3 0 1) matches on the second pass, while (0 3 1) never
            // matches because its winding is reversed.
            rotated = got == want;
            std::rotate(got.begin(), got.begin() + 1, got.end());
        }
        EXPECT_TRUE(rotated) << "triangle " << t / 3;
    }
    // Each vertex has 16 bytes of skin data. The joint numbers are two bytes apart, starting at
    // byte 0, and the one-byte weights start at byte 8.
    ASSERT_EQ(d.skin.size(), mesh.vertices.size() * 16);
    EXPECT_EQ(std::to_integer<int>(d.skin[16 * 1 + 0]), 0);  // vertex 1: joints 0 and 1, weights 255 and 0
    EXPECT_EQ(std::to_integer<int>(d.skin[16 * 1 + 2]), 1);
    EXPECT_EQ(std::to_integer<int>(d.skin[16 * 1 + 8]), 255);
    // Weights are scaled to 0 to 255, so 0.2 becomes 51.
    EXPECT_EQ(std::to_integer<int>(d.skin[16 * 2 + 8]), 51);  // weight 0.2
    // Ten frames of two joints, with 64 bytes for each matrix. Frame 1, joint 1 is matrix 1 * 2 +
    // 1 = 3 and so starts at byte 192.
    ASSERT_EQ(d.animation_frames.size(), 10u * 2 * 64);
    EXPECT_EQ(std::memcmp(d.animation_frames.data() + 64 * 3, mesh.skinning_frames[1].joint_matrices[1].data(), 64), 0);
    // Chunk 4 holds the clip metadata. It has no output stream of its own, but its decoded bytes
    // are still part of both counters.
    const std::uint64_t decoded_total = d.vertices.size() + d.indices.size() + d.skin.size() + d.animation_frames.size() +
                                        a.header.chunks[4].decoded_size;
    EXPECT_EQ(d.upload_bytes, decoded_total);
    EXPECT_EQ(d.copied_bytes, decoded_total);
}

// An identity check applies only if both sides have something to compare. An unset expected asset
// or an expected hash of zero accepts any artifact, and so does an artifact whose stored asset id
// is zero.
TEST(GpuMeshArtifactDecoding, ExpectedIdentity) {
    const Artifact a = make_artifact(test::grid_mesh(1));
    EXPECT_NO_THROW((void)decode_gpu_mesh_artifact(a.bytes, kAsset, kHash));
    EXPECT_NO_THROW((void)decode_gpu_mesh_artifact(a.bytes, StableAssetId{}, 0));
    EXPECT_NO_THROW((void)decode_gpu_mesh_artifact(a.bytes, kAsset, 0));
    EXPECT_RUNTIME_ERROR((void)decode_gpu_mesh_artifact(a.bytes, StableAssetId{43}, kHash),
                         "GPU mesh artifact belongs to a different logical asset");
    EXPECT_RUNTIME_ERROR((void)decode_gpu_mesh_artifact(a.bytes, kAsset, 8),
                         "GPU mesh artifact source content hash does not match");
    auto no_stored_id = a.bytes;
    // The asset id is stored at byte 24. With it cleared, expecting asset 43 succeeds although 42
    // was refused as a mismatch before; the hash is still compared and still matches.
    put_u64(no_stored_id, 24, 0);
    EXPECT_NO_THROW((void)decode_gpu_mesh_artifact(no_stored_id, StableAssetId{43}, kHash));
}

// One byte too many is refused with the same message as one byte too few, so a buffer with
// trailing data cannot be passed as a whole artifact.
TEST(GpuMeshArtifactDecoding, WholeArtifactMustBeExact) {
    const Artifact a = make_artifact(test::grid_mesh(1));
    auto longer = a.bytes;
    longer.push_back(std::byte{0});
    EXPECT_RUNTIME_ERROR((void)decode_gpu_mesh_artifact(longer, kAsset, kHash), "GPU mesh artifact metadata is incompatible or incomplete");
    auto shorter = a.bytes;
    shorter.pop_back();
    EXPECT_RUNTIME_ERROR((void)decode_gpu_mesh_artifact(shorter, kAsset, kHash), "GPU mesh artifact metadata is incompatible or incomplete");
}

TEST(GpuMeshArtifactDecoding, FragmentsDecodeLikeTheWholeArtifact) {
    const Artifact a = make_artifact(skinned_mesh());
    const auto whole = decode_gpu_mesh_artifact(a.bytes, kAsset, kHash);
    auto ranges = a.chunk_ranges();
    // Reversing the ranges shows that they are matched to chunks by offset and not by position in
    // the list.
    std::reverse(ranges.begin(), ranges.end());
    // An extra range that matches no chunk is ignored.
    ranges.push_back({3, {std::byte{1}, std::byte{2}}});
    expect_same_streams(decode_gpu_mesh_artifact_ranges(a.header_bytes(), ranges, kAsset, kHash), whole);
    const auto fragment = encode_gpu_mesh_artifact_fragment(a.header_bytes(), ranges);
    EXPECT_LT(fragment.size(), a.bytes.size());
    EXPECT_TRUE(is_gpu_mesh_artifact(fragment));
    expect_same_streams(decode_gpu_mesh_artifact(fragment, kAsset, kHash), whole);
    // The identity check must also hold when the input is a fragment.
    EXPECT_RUNTIME_ERROR((void)decode_gpu_mesh_artifact(fragment, kAsset, 8), "GPU mesh artifact source content hash does not match");
    // The leading bytes may run past the header.
    const std::span<const std::byte> more(a.bytes.data(), static_cast<std::size_t>(a.header.header_size) + 50);
    expect_same_streams(decode_gpu_mesh_artifact_ranges(more, ranges, kAsset, kHash), whole);
}

// A fragment written by hand, so that the decoder sees what the encoder refuses.
std::vector<std::byte> raw_fragment(std::span<const std::byte> header, const std::vector<GpuMeshArtifactRange>& ranges,
                                    std::uint32_t version = 1) {
    // The layout is a fixed leading word, the version, the header size, the header, the range
    // count, and then offset, size and bytes for each range. write_bytes puts a four-byte length
    // ahead of its data, so each size is stored twice and the decoder can compare the two.
    BinaryWriter out;
    out.write_u32(0x464D4756);
    out.write_u32(version);
    out.write_u64(header.size());
    out.write_bytes(header);
    out.write_u32(static_cast<unsigned>(ranges.size()));
    for (const auto& r : ranges) {
        out.write_u64(r.byte_offset);
        out.write_u64(r.bytes.size());
        out.write_bytes(r.bytes);
    }
    return out.bytes();
}

TEST(GpuMeshArtifactDecoding, FragmentFaults) {
    const Artifact a = make_artifact(test::grid_mesh(2));
    const auto ranges = a.chunk_ranges();
    // A mesh without a skin has just a vertex chunk and an index chunk, so ranges[1] below is the
    // index data.
    ASSERT_EQ(ranges.size(), 2u);

    auto without_indices = ranges;
    without_indices.pop_back();
    auto index_short = ranges;
    // A range one byte short of its chunk does not count as that chunk, so it is reported as
    // missing and not as damaged.
    index_short[1].bytes.pop_back();
    for (const auto& partial : {without_indices, index_short}) {
        EXPECT_RUNTIME_ERROR((void)decode_gpu_mesh_artifact(raw_fragment(a.header_bytes(), partial), kAsset, kHash),
                             "GPU mesh artifact fragment is missing a required chunk");
        EXPECT_RUNTIME_ERROR((void)decode_gpu_mesh_artifact_ranges(a.header_bytes(), partial, kAsset, kHash),
                             "GPU mesh artifact fragment is missing a required chunk");
        EXPECT_RUNTIME_ERROR((void)encode_gpu_mesh_artifact_fragment(a.header_bytes(), partial),
                             "GPU mesh artifact fragment is missing a required chunk");
    }

    EXPECT_RUNTIME_ERROR((void)decode_gpu_mesh_artifact(raw_fragment({}, ranges), kAsset, kHash),
                         "GPU mesh artifact fragment header is invalid");
    EXPECT_RUNTIME_ERROR((void)decode_gpu_mesh_artifact(raw_fragment(a.header_bytes(), ranges, 2), kAsset, kHash),
                         "unsupported GPU mesh artifact fragment");
    std::vector<GpuMeshArtifactRange> many = ranges;
    // Fills the list up to 65 entries with copies of the first range. The decoder complains about
    // the count, while the encoder reports the same list as incomplete.
    many.resize(65, ranges[0]);
    EXPECT_RUNTIME_ERROR((void)decode_gpu_mesh_artifact(raw_fragment(a.header_bytes(), many), kAsset, kHash),
                         "GPU mesh artifact fragment range count is invalid");
    EXPECT_RUNTIME_ERROR((void)encode_gpu_mesh_artifact_fragment(a.header_bytes(), many),
                         "GPU mesh artifact fragment is incomplete");
    EXPECT_RUNTIME_ERROR((void)encode_gpu_mesh_artifact_fragment({}, ranges), "GPU mesh artifact fragment is incomplete");
    EXPECT_RUNTIME_ERROR((void)encode_gpu_mesh_artifact_fragment(a.header_bytes(), {}), "GPU mesh artifact fragment is incomplete");
    // The required chunks are all still present, so the empty range alone causes the refusal.
    auto with_empty = ranges;
    with_empty.push_back({0, {}});
    EXPECT_RUNTIME_ERROR((void)encode_gpu_mesh_artifact_fragment(a.header_bytes(), with_empty),
                         "GPU mesh artifact fragment contains an empty range");

    auto inconsistent = raw_fragment(a.header_bytes(), ranges);
    // Byte 8 holds the header size. One less than the truth still fits inside the buffer, so the
    // comparison with the length written ahead of the header is what fails.
    put_u64(inconsistent, 8, a.header.header_size - 1);
    EXPECT_RUNTIME_ERROR((void)decode_gpu_mesh_artifact(inconsistent, kAsset, kHash),
                         "GPU mesh artifact fragment header size is inconsistent");
    auto long_range = raw_fragment(a.header_bytes(), ranges);
    // Finds the size field of the first range: 16 bytes up to the header, 4 for its length, the
    // header, 4 for the range count and 8 for the range offset.
    const std::size_t first_length = 16 + 4 + static_cast<std::size_t>(a.header.header_size) + 4 + 8;
    // A size larger than the whole fragment fails the bounds check. The next patch is only one
    // byte too large and stays in bounds, so it reaches the comparison of the two stored sizes.
    put_u64(long_range, first_length, long_range.size() + 1);
    EXPECT_RUNTIME_ERROR((void)decode_gpu_mesh_artifact(long_range, kAsset, kHash), "GPU mesh artifact fragment range is invalid");
    put_u64(long_range, first_length, ranges[0].bytes.size() + 1);
    EXPECT_RUNTIME_ERROR((void)decode_gpu_mesh_artifact(long_range, kAsset, kHash),
                         "GPU mesh artifact fragment range size is inconsistent");
}

// The clip starts at frame 4 and has 6 frames, ending exactly at the ten available, which is
// allowed. With 7 frames it would end at 11, and decoder and encoder refuse it with the same text.
TEST(GpuMeshArtifactDecoding, ClipFramesBound) {
    MeshGeometry mesh = test::grid_mesh(1);
    test::add_skin(mesh, 10);
    mesh.animation_clips = {{"A", 1, 4, 6, 0.2f, 30.0f}};
    const Artifact a = make_artifact(mesh);
    EXPECT_EQ(decode_gpu_mesh_artifact(a.bytes, kAsset, kHash).header.animation_clips, mesh.animation_clips);
    // Frame count 7 from frame 4 runs past the ten frames.
    auto bytes = a.bytes;
    const std::size_t clip_chunk = static_cast<std::size_t>(a.header.chunks.back().byte_offset);
    // Skips the clip count (4), the name length (4), the one letter of the name (1), the id (8)
    // and the first frame (4) to reach the frame count. Another clip name would move this offset.
    put_u32(bytes, clip_chunk + 4 + 4 + 1 + 8 + 4, 7);
    EXPECT_RUNTIME_ERROR((void)decode_gpu_mesh_artifact(bytes, kAsset, kHash), "GPU mesh artifact animation clip metadata is invalid");
    mesh.animation_clips[0].frame_count = 7;
    EXPECT_RUNTIME_ERROR((void)encode_gpu_mesh_artifact(kAsset, kHash, mesh), "GPU mesh artifact animation clip metadata is invalid");
}

// The five chunks are, in order, vertices, indices, skin, animation frames and clip metadata. Each
// case patches a fresh copy, so one fault at a time is seen.
TEST(GpuMeshArtifactDecoding, ChunkChecks) {
    MeshGeometry mesh = test::grid_mesh(1);
    test::add_skin(mesh, 2);
    const Artifact a = make_artifact(mesh);
    ASSERT_EQ(a.header.chunks.size(), 5u);
    auto decode = [&](const std::vector<std::byte>& bytes) { (void)decode_gpu_mesh_artifact(bytes, kAsset, kHash); };

    auto index_size = a.bytes;
    // Four more bytes mean one more index than the mesh has.
    put_u64(index_size, a.chunk_entry(1) + 32, a.header.chunks[1].decoded_size + 4);
    EXPECT_RUNTIME_ERROR(decode(index_size), "GPU mesh index chunk failed meshopt validation");

    // A vertex count far beyond what the stream can hold is refused before
    // count x stride bytes are allocated.
    auto huge = a.bytes;
    // The count at byte 60 and the decoded size are raised together, so they agree and the case
    // gets as far as the vertex check. The product is about 137 GB; the ull suffix keeps the
    // multiplication from wrapping at 32 bits.
    put_u32(huge, 60, 0xfffffff0u);
    put_u64(huge, a.chunk_entry(0) + 32, 0xfffffff0ull * 32);
    EXPECT_RUNTIME_ERROR(decode(huge), "GPU mesh vertex chunk failed meshopt validation");

    auto raw_size = a.bytes;
    // Raw data is stored as it is, so its decoded size must equal its stored size; one byte less
    // is already an error.
    put_u64(raw_size, a.chunk_entry(3) + 32, a.header.chunks[3].decoded_size - 1);
    EXPECT_RUNTIME_ERROR(decode(raw_size), "GPU mesh raw chunk size is inconsistent");

    auto codec = a.bytes;
    put_u32(codec, a.chunk_entry(3) + 8, 3);
    EXPECT_RUNTIME_ERROR(decode(codec), "GPU mesh artifact uses an unsupported chunk codec");

    // An unknown kind with the raw codec is decoded, counted and dropped.
    auto unknown = a.bytes;
    put_u32(unknown, a.chunk_entry(4), 7);
    const auto d = decode_gpu_mesh_artifact(unknown, kAsset, kHash);
    EXPECT_TRUE(d.header.animation_clips.empty());
    EXPECT_EQ(d.upload_bytes, decode_gpu_mesh_artifact(a.bytes, kAsset, kHash).upload_bytes);

    // Without its frame chunk the declared frames are missing.
    auto no_frames = a.bytes;
    // This chunk is dropped like the one above, but the header still declares frames, so the final
    // size check fails. Clip metadata may be absent, declared frames may not.
    put_u32(no_frames, a.chunk_entry(3), 9);
    EXPECT_RUNTIME_ERROR(decode(no_frames), "GPU mesh artifact decoded stream sizes are inconsistent");
}

// Four vertices allow indices 0 to 3, so 4 is the smallest bad value and catches a comparison that
// is off by one. The stream itself is validly encoded, so only the range check can refuse it.
TEST(GpuMeshArtifactDecoding, IndexEqualToVertexCountIsRefused) {
    MeshGeometry mesh = test::grid_mesh(1);  // four vertices, triangles (0 1 3) (0 3 2)
    const Artifact a = make_artifact(mesh);
    const unsigned bad[] = {0, 1, 3, 0, 3, 4};
    // The bound is computed for five vertices because index 4 occurs. The buffer starts at that
    // upper bound and is then cut to the length actually written.
    std::vector<unsigned char> encoded(meshopt_encodeIndexBufferBound(6, 5));
    encoded.resize(meshopt_encodeIndexBuffer(encoded.data(), encoded.size(), bad, 6));
    auto header = std::vector<std::byte>(a.header_bytes().begin(), a.header_bytes().end());
    // The new stream may differ in length, so the stored size in the chunk table must follow it;
    // otherwise the range would be reported as a missing chunk. The decoded size stays right, as
    // there are still six indices.
    put_u64(header, a.chunk_entry(1) + 24, encoded.size());
    auto ranges = a.chunk_ranges();
    ranges[1].bytes.assign(reinterpret_cast<const std::byte*>(encoded.data()),
                           reinterpret_cast<const std::byte*>(encoded.data()) + encoded.size());
    // Passing ranges avoids rebuilding the whole artifact, whose total length would have to match
    // exactly.
    EXPECT_RUNTIME_ERROR((void)decode_gpu_mesh_artifact_ranges(header, ranges, kAsset, kHash),
                         "GPU mesh artifact contains an out-of-range index");
}

// Damaged input must end in a listed error or decode normally. The whole artifact and the fragment
// are both swept, because they have separate framing that is parsed before the shared chunk
// checks.
TEST(GpuMeshArtifactDecoding, SurvivesTruncationAndFlips) {
    MeshGeometry mesh = test::grid_mesh(1);
    test::add_skin(mesh, 2);
    const Artifact a = make_artifact(mesh);
    // Expecting the real asset and hash keeps the identity checks active, so a flip in those
    // stored fields can lead to the mismatch errors.
    auto decode = [](std::span<const std::byte> b) { (void)decode_gpu_mesh_artifact(b, kAsset, kHash); };
    test::sweep_truncations_and_flips(a.bytes, decode, kDecoderErrors);
    test::sweep_truncations_and_flips(encode_gpu_mesh_artifact_fragment(a.header_bytes(), a.chunk_ranges()), decode,
                                      kDecoderErrors);
}

}  // namespace
}  // namespace tovel

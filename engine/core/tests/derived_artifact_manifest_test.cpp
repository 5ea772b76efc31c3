/*
 * Tests the manifest codec for derived artifacts: its bytes, its limits, its validation rules and
 * its reading of older versions. The encoder writes version 9, so older or invalid records are
 * assembled by hand with a BinaryWriter, in the order manifest_header, then write_head, a metadata
 * block and write_tail for a descriptor. Sample functions supply valid records that a test spoils
 * in one place. Results are compared as records, as bytes where NaNs are involved, or as the
 * exception text from error_of.
 */
#include "engine/core/artifacts/derived_artifact_manifest.hpp"

#include "engine/core/binary/binary_writer.hpp"
#include "engine/core/tests/test_support.hpp"

#include <bit>
#include <cmath>
#include <limits>
#include <string>

namespace tovel {
namespace {

using test::bytes_of;
using test::error_of;

// Named because several tests expect these texts and the list below repeats them. They are
// compared whole, so they must match the codec's messages exactly.
constexpr const char* kOverrun = "cooked binary read exceeded buffer";
constexpr const char* kInvalidAverage = "invalid texture average in derived artifact manifest";
constexpr const char* kInvalidTexture = "invalid texture metadata in derived artifact manifest";
constexpr const char* kInvalidAudio = "invalid audio metadata in derived artifact manifest";
constexpr const char* kInvalidGpuMesh = "invalid GPU mesh metadata in derived artifact manifest";
constexpr const char* kInvalidPhysicsMesh = "invalid physics mesh metadata in derived artifact manifest";

// The sweeps over damaged input accept these texts and no others. A new error in the manifest
// decoder that damaged bytes can trigger must be added here.
const std::vector<std::string> kEveryManifestError = {
    kOverrun,
    "invalid derived artifact manifest magic",
    "unsupported derived artifact manifest version",
    "derived artifact manifest contains too many artifacts",
    "derived artifact manifest contains too many compatibility requirements",
    "derived artifact manifest contains too many dependencies",
    "derived artifact manifest contains too many texture levels",
    "derived artifact manifest contains too many audio seek points",
    "derived artifact manifest contains too many GPU mesh chunks",
    kInvalidAverage,
    kInvalidTexture,
    kInvalidAudio,
    "GPU mesh metadata requires manifest version 4",
    kInvalidGpuMesh,
    "physics mesh metadata requires manifest version 8",
    kInvalidPhysicsMesh,
    "unknown derived artifact metadata kind",
    "derived artifact manifest contains trailing bytes",
};

// Joins hex digits in pairs, high half first, and skips other characters, so golden strings may be
// spaced freely. Only lower-case letters count as digits. An unpaired digit at the end produces no
// byte.
std::vector<std::byte> from_hex(std::string_view hex) {
    std::vector<std::byte> out;
    // Holds the first digit of a pair; -1 means that the next digit starts a new byte.
    int high = -1;
    for (char c : hex) {
        int nibble = -1;
        if (c >= '0' && c <= '9') nibble = c - '0';
        if (c >= 'a' && c <= 'f') nibble = c - 'a' + 10;
        if (nibble < 0) continue;
        if (high < 0) {
            high = nibble;
        } else {
            // For the digits 7 and 5 this is 7 * 16 + 5 = 117, the byte 0x75.
            out.push_back(static_cast<std::byte>(high * 16 + nibble));
            high = -1;
        }
    }
    return out;
}

std::vector<DerivedArtifactDescriptor> decode(const std::vector<std::byte>& bytes) {
    return decode_derived_artifact_manifest(bytes);
}

// Views the one descriptor as a list of length one without copying it. The span is used within
// this call and does not outlive the argument.
std::vector<std::byte> encode_one(const DerivedArtifactDescriptor& descriptor) {
    return encode_derived_artifact_manifest(std::span(&descriptor, 1));
}

// Gives exact control over NaN payloads, signed zeros and subnormals, which decimal literals
// cannot express reliably.
float float_of_bits(std::uint32_t bits) { return std::bit_cast<float>(bits); }

// --- Sample records, valid unless a test spoils them -------------------------

TextureArtifactMetadata sample_texture() {
    // The sizes agree with each other. With 4 x 4 blocks, 256 x 128 pixels are 64 * 32 = 2048
    // blocks, and at 16 bytes that is the 32768 of the first level; the second has 32 * 16 blocks
    // and 8192 bytes.
    TextureArtifactMetadata t;
    t.width = 256;
    t.height = 128;
    t.mip_count = 2;
    t.encoding = TextureArtifactEncoding::ktx2_bc7;
    t.color_space = 1;
    t.semantic = TextureArtifactSemantic::normal;
    t.alpha_mode = TextureArtifactAlphaMode::coverage;
    t.block_width = 4;
    t.block_height = 4;
    t.bytes_per_block = 16;
    t.hdr = true;
    t.maximum_dimension = 256;
    t.supercompression_scheme = 2;
    t.range_addressable = true;
    // Four values inside 0 to 1, including a negative zero, which the range check must let pass,
    // and about one third, which has no exact binary form.
    t.average_rgba = std::array<float, 4>{0.25f, -0.0f, 1.0f, float_of_bits(0x3eaaaaab)};
    // The second level begins at 80 + 32768 = 32848, directly after the first.
    t.levels = {{0, 256, 128, 80, 32768, 32768}, {1, 128, 64, 32848, 8192, 8192}};
    return t;
}

AudioArtifactMetadata sample_audio() {
    // Codec, container and packet duration keep their defaults, which must be valid: clearing any
    // of them makes the encoder refuse the record.
    AudioArtifactMetadata a;
    a.encoding = AudioArtifactEncoding::ogg_opus;
    a.sample_rate = 48000;
    a.channels = 2;
    a.channel_mapping = "stereo";
    a.frame_count = 96000;
    // 96000 frames at 48000 per second last two seconds.
    a.duration_microseconds = 2000000;
    a.target_bitrate = 96000;
    a.measured_bitrate = 91234;
    a.pre_skip_frames = 312;
    a.end_trim_frames = 17;
    a.ogg_page_count = 9;
    // The frame count plus the pre-skip, 96000 + 312.
    a.final_granule_position = 96312;
    // Negative, so a codec that treated the field as unsigned and widened it would give a
    // different value.
    a.output_gain_q8 = -256;
    a.seek_index = {{0, 0}, {4096, 48312}};
    a.vbr = false;
    a.has_loop = true;
    a.loop_start_frame = 100;
    // Equal to the frame count, the highest loop end that is accepted.
    a.loop_end_frame = 96000;
    a.encoded_download_size = 24000;
    a.decoded_working_set_size = 384000;
    a.encoder_name = "libopus";
    a.encoder_version = "1.3.1";
    return a;
}

// Sizes fit together here too: 24 vertices of 32 bytes make the 768 bytes of the first chunk, and
// the second chunk continues at 768. Because of the NaN in its bounds this record has to be
// compared by bytes or bits.
GpuMeshArtifactMetadata sample_gpu_mesh() {
    GpuMeshArtifactMetadata m;
    m.encoding = GpuMeshArtifactEncoding::packed_world_lit_v2;
    m.artifact_version = 2;
    m.vertex_layout_version = 2;
    m.index_format = 1;
    m.vertex_stride = 32;
    m.skin_stride = 8;
    m.vertex_count = 24;
    m.index_count = 36;
    m.joint_count = 1;
    m.animation_frame_count = 3;
    m.lod_count = 1;
    // A NaN with a payload and a negative zero: bounds are stored, not judged.
    m.bounds_center = {float_of_bits(0x7fc01234), -0.0f, 1.5f};
    // Infinity and the smallest positive subnormal, which would be lost if floats were rounded or
    // flushed to zero on the way.
    m.bounds_dimensions = {2.0f, std::numeric_limits<float>::infinity(), float_of_bits(0x00000001)};
    m.animation_duration_seconds = 0.1f;
    m.chunks = {{1, 0, 0, 768, 768, 16}, {2, 0, 768, 72, 144, 4}};
    return m;
}

// All floats are finite, so descriptors with this metadata can be compared with ==.
PhysicsMeshArtifactMetadata sample_physics_mesh() {
    PhysicsMeshArtifactMetadata m;
    m.encoding = PhysicsMeshArtifactEncoding::portable_static_mesh_v1;
    m.artifact_version = 1;
    m.backend_version = "5.0";
    m.vertex_count = 8;
    m.triangle_count = 12;
    m.bounds_center = {0.0f, 1.0f, -2.0f};
    m.bounds_dimensions = {1.0f, 1.0f, 1.0f};
    m.per_triangle_user_data = true;
    return m;
}

// Wraps any metadata in a descriptor whose other fields are filled. The state is ready, which
// matters for meshes: a ready mesh must have its vertices and its chunks or triangles, while one
// still cooking need not.
DerivedArtifactDescriptor sample_descriptor(DerivedArtifactMetadata metadata) {
    DerivedArtifactDescriptor d;
    d.logical_asset_id = StableAssetId{0xfedcba9876543210ull};
    d.asset_kind = AssetKind::texture;
    d.source_generation = 0x1122334455667788ull;
    d.usage_semantic = "normal";
    d.artifact_id = "artifact-1";
    d.representation = "texture.bc7";
    d.recipe_key = "sha256:recipe";
    d.production_key = "sha256:production";
    d.producer = "cooker";
    d.producer_version = "3";
    // The empty second entry checks that a blank requirement is kept and not skipped.
    d.runtime_requirements = {"mesh.index-u32", ""};
    d.quality_profile = "high";
    d.content_hash = "abc";
    d.content_key = "sha256:content";
    d.content_url = "/api/blobs/abc";
    d.download_size = 40960;
    d.runtime_resident_size = 43690;
    d.state = DerivedArtifactState::ready;
    // The second dependency has the largest possible id and two empty strings.
    d.dependencies = {{StableAssetId{7}, "dep", "sha256:dep"}, {StableAssetId{~0ull}, "", ""}};
    d.metadata = std::move(metadata);
    d.diagnostic = "fine";
    d.attempt_count = 2;
    d.created_unix_ms = 1700000000000ull;
    d.updated_unix_ms = 1700000000123ull;
    return d;
}

// The order is part of the contract. Tests look up index 1 for the texture, index 3 for the GPU
// mesh with its NaN and index 7 for the descriptor with unnamed enum numbers, so new entries
// belong at the end.
std::vector<DerivedArtifactDescriptor> every_kind() {
    std::vector<DerivedArtifactDescriptor> list;
    list.push_back(sample_descriptor(std::monostate{}));
    list.push_back(sample_descriptor(sample_texture()));
    list.push_back(sample_descriptor(sample_audio()));
    list.push_back(sample_descriptor(sample_gpu_mesh()));
    list.push_back(sample_descriptor(sample_physics_mesh()));
    // An absent average colour, no levels, an empty seek index, a failed state
    // with unnamed numbers: all stored as they are.
    auto bare_texture = sample_texture();
    bare_texture.average_rgba.reset();
    bare_texture.levels.clear();
    list.push_back(sample_descriptor(bare_texture));
    auto bare_audio = sample_audio();
    bare_audio.seek_index.clear();
    // The loop frames keep their values; without a loop they are stored but not checked.
    bare_audio.has_loop = false;
    list.push_back(sample_descriptor(bare_audio));
    DerivedArtifactDescriptor odd;
    odd.asset_kind = static_cast<AssetKind>(99);
    odd.state = static_cast<DerivedArtifactState>(7);
    list.push_back(odd);
    return list;
}

// --- Writing manifests of older versions, field by field ---------------------

// The fields every version shares before the metadata kind; `production_key`
// only from version 6 on.
void write_head(BinaryWriter& out, std::uint32_t version, std::uint32_t state) {
    // Fields stand in wire order, with different values for neighbouring strings, so a decoder
    // that skips or swaps one returns a visibly wrong value.
    out.write_u64(42);
    out.write_u32(1);
    out.write_string("artifact");
    out.write_string("repr");
    out.write_string("recipe");
    if (version >= 6) out.write_string("production");
    out.write_string("producer");
    out.write_string("1.0");
    out.write_u32(1);
    out.write_string("mesh.index-u32");
    out.write_string("quality");
    out.write_string("hash");
    out.write_string("key");
    out.write_string("url");
    out.write_u64(100);
    out.write_u64(200);
    // 0 is ready and 1 is cooking. The number also decides how strictly a mesh block that follows
    // is judged.
    out.write_u32(state);
    // The dependency count, with no dependencies. It must stay the last field here: the test for
    // nested counts cuts off these four bytes to write its own count.
    out.write_u32(0);
}

// Completes a descriptor after its metadata block. Source generation and usage were added at the
// very end with version 9, so a manifest of an earlier version stops after the two timestamps.
void write_tail(BinaryWriter& out, std::uint32_t version) {
    out.write_string("diag");
    out.write_u32(3);
    out.write_u64(1000);
    out.write_u64(2000);
    if (version >= 9) {
        out.write_u64(77);
        out.write_string("color");
    }
}

// The magic 0x54464144 is written little-endian as 44 41 46 54, which reads "DAFT". The caller
// must append exactly count descriptors, or decoding ends in an overrun or in trailing bytes.
BinaryWriter manifest_header(std::uint32_t version, std::uint32_t count = 1) {
    BinaryWriter out;
    out.write_u32(0x54464144);
    out.write_u32(version);
    out.write_u32(count);
    return out;
}

// A texture block of the given version; `average` is written only from version 7.
void write_texture_block(BinaryWriter& out, std::uint32_t version, std::uint32_t width, std::uint32_t height,
                         std::uint32_t block_width, std::optional<std::array<float, 4>> average) {
    // Metadata kind 1. It is written here and not by write_head, so that a test can put any kind
    // after the same head.
    out.write_u32(1);
    // Ten numbers: width, height, mip count, encoding, colour space, semantic, alpha mode, block
    // width, block height and bytes per block. The block width is a parameter so that a test can
    // write the refused value 0.
    for (std::uint32_t v : {width, height, 3u, 4u, 0u, 0u, 0u, block_width, 4u, 16u}) out.write_u32(v);
    out.write_u8(0);
    // Version 5 added maximum dimension, supercompression, the range flag and a level count. All
    // are zero here, so no levels follow.
    if (version >= 5) {
        out.write_u32(0);
        out.write_u32(0);
        out.write_u8(0);
        out.write_u32(0);
    }
    if (version >= 7) {
        // One presence byte, then four floats if it is 1. For version 6 and below a passed average
        // is left out without notice, which lets one call serve several versions.
        out.write_u8(average ? 1 : 0);
        if (average) {
            for (float value : *average) out.write_f32(value);
        }
    }
}

// An audio block of version 1 or 2 (before codec names and seek points).
void write_old_audio_block(BinaryWriter& out, std::uint32_t sample_rate, std::uint32_t channels,
                           std::uint64_t frames, std::uint32_t pre_skip) {
    // Metadata kind 2, followed by the encoding. This layout stores neither a duration nor a final
    // granule position, so the decoder has to compute both.
    out.write_u32(2);
    out.write_u32(1);
    out.write_u32(sample_rate);
    out.write_u32(channels);
    out.write_u64(frames);
    out.write_u32(960);
    out.write_u32(64000);
    out.write_u32(pre_skip);
    out.write_u32(0);
    out.write_u32(3840);
    out.write_u32(4);
    out.write_u8(1);
    out.write_u8(0);
    out.write_u64(0);
    out.write_u64(0);
}

// --- Tests -------------------------------------------------------------------

TEST(DerivedArtifactManifest, EmptyListIsTwelveFixedBytes) {
    // Three u32 values: the magic, version 9 and a count of zero.
    const auto bytes = encode_derived_artifact_manifest({});
    EXPECT_EQ(bytes, bytes_of({0x44, 0x41, 0x46, 0x54, 9, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(decode(bytes).empty());
}

// Checks both directions against bytes written out by hand: the record must encode to them, and
// they must decode to the record. An error made in the same way by encoder and decoder would pass
// a round trip but not this test.
TEST(DerivedArtifactManifest, GoldenVersion9Descriptor) {
    DerivedArtifactDescriptor d;
    // Eight different bytes. Little-endian order turns them around, so the golden text has
    // 0807060504030201.
    d.logical_asset_id = StableAssetId{0x0102030405060708ull};
    d.asset_kind = AssetKind::texture;
    d.artifact_id = "a";
    d.runtime_requirements = {"r"};
    d.download_size = 0x10;
    d.state = DerivedArtifactState::ready;
    d.dependencies = {{StableAssetId{2}, "d", ""}};
    TextureArtifactMetadata t;
    t.width = 4;
    t.height = 8;
    t.encoding = TextureArtifactEncoding::ktx2_bc7;
    t.block_width = 4;
    t.block_height = 4;
    t.bytes_per_block = 16;
    t.average_rgba = std::array<float, 4>{1.0f, 0.5f, 0.0f, 1.0f};
    t.levels = {{0, 4, 8, 0, 32, 32}};
    d.metadata = t;
    d.attempt_count = 1;
    // These two fields belong to the descriptor itself, yet they are stored at its end, after the
    // timestamps, because version 9 appended them.
    d.source_generation = 0xff;
    d.usage_semantic = "ui";

    const auto golden = from_hex(
        "44414654 09000000 01000000"                  // "DAFT", version 9, one descriptor
        "0807060504030201 01000000"                   // asset id, kind texture
        "01000000 61 00000000 00000000 00000000"      // artifact "a", representation, recipe, production
        "00000000 00000000"                           // producer, producer version
        "01000000 01000000 72"                        // one requirement "r"
        "00000000 00000000 00000000 00000000"         // quality, hash, key, url
        "1000000000000000 0000000000000000 00000000"  // download 16, resident 0, ready
        "01000000 0200000000000000 01000000 64 00000000"  // dependency 2 "d" ""
        "01000000"                                    // texture metadata
        "04000000 08000000 00000000"                  // 4 x 8, no mips
        "04000000 00000000 00000000 00000000"         // bc7, colour space, semantic, alpha
        "04000000 04000000 10000000 00"               // 4 x 4 blocks of 16 bytes, not hdr
        "00000000 00000000 00"                        // maximum dimension, supercompression, ranges
        "01000000 00000000 04000000 08000000"         // one level: 0, 4 x 8
        "0000000000000000 2000000000000000 2000000000000000"
        "01 0000803f 0000003f 00000000 0000803f"      // average 1, 0.5, 0, 1
        "00000000 01000000"                           // diagnostic, attempts
        "0000000000000000 0000000000000000"           // created, updated
        "ff00000000000000 02000000 7569");            // source generation, usage "ui"
    EXPECT_EQ(encode_one(d), golden);
    const auto decoded = decode(golden);
    // Asserted so that a wrong count ends the test before the first element is accessed.
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0], d);
}

// Compares decoded records one by one where equality works, and then the bytes of the whole list,
// which also covers the record with a NaN.
TEST(DerivedArtifactManifest, EveryMetadataKindRoundTripsBitExact) {
    const auto list = every_kind();
    const auto bytes = encode_derived_artifact_manifest(list);
    const auto decoded = decode(bytes);
    ASSERT_EQ(decoded.size(), list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i == 3) continue;  // holds a NaN, which never compares equal; checked by bits below
        EXPECT_EQ(decoded[i], list[i]) << "descriptor " << i;
    }
    // Re-encoding the decoded list gives the same bytes, so every float kept its bits.
    EXPECT_EQ(encode_derived_artifact_manifest(decoded), bytes);
    // std::get throws if the decoded record holds another kind, so this line also checks the kind
    // at index 3.
    const auto& mesh = std::get<GpuMeshArtifactMetadata>(decoded[3].metadata);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(mesh.bounds_center[0]), 0x7fc01234u);
    // The sign bit alone: -0.0f compares equal to 0.0f, so only the bits can show that the sign
    // was kept.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(mesh.bounds_center[1]), 0x80000000u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(mesh.bounds_dimensions[2]), 0x00000001u);
    EXPECT_EQ(mesh.chunks, sample_gpu_mesh().chunks);
    const auto& texture = std::get<TextureArtifactMetadata>(decoded[1].metadata);
    ASSERT_TRUE(texture.average_rgba.has_value());
    EXPECT_EQ(std::bit_cast<std::uint32_t>((*texture.average_rgba)[1]), 0x80000000u);
    // Numbers without a named enumerator are expected to come back unchanged; the codec neither
    // refuses nor replaces them.
    EXPECT_EQ(decoded[7].state, static_cast<DerivedArtifactState>(7));
    EXPECT_EQ(decoded[7].asset_kind, static_cast<AssetKind>(99));
}

// Fields that arrived after version 5 are absent from the bytes and must read as empty or zero:
// the production key from version 6, the average from 7, source generation and usage from 9.
TEST(DerivedArtifactManifest, Version5FillsLaterFieldsWithFixedValues) {
    auto out = manifest_header(5);
    write_head(out, 5, 0);
    write_texture_block(out, 5, 64, 32, 4, std::nullopt);
    write_tail(out, 5);
    const auto decoded = decode(out.bytes());
    ASSERT_EQ(decoded.size(), 1u);
    const auto& d = decoded[0];
    EXPECT_EQ(d.logical_asset_id, StableAssetId{42});
    EXPECT_EQ(d.recipe_key, "recipe");
    EXPECT_EQ(d.production_key, "");
    EXPECT_EQ(d.producer, "producer");
    EXPECT_EQ(d.runtime_requirements, std::vector<std::string>{"mesh.index-u32"});
    EXPECT_EQ(d.state, DerivedArtifactState::ready);
    EXPECT_EQ(d.diagnostic, "diag");
    EXPECT_EQ(d.attempt_count, 3u);
    EXPECT_EQ(d.updated_unix_ms, 2000u);
    EXPECT_EQ(d.source_generation, 0u);
    EXPECT_EQ(d.usage_semantic, "");
    const auto& t = std::get<TextureArtifactMetadata>(d.metadata);
    EXPECT_FALSE(t.average_rgba.has_value());
    // The sides are 64 and 32, so a decoder that derived the value, as it must for version 4,
    // would give 64 here and not the stored 0.
    EXPECT_EQ(t.maximum_dimension, 0u);  // version 5 stores it
}

TEST(DerivedArtifactManifest, Version4TextureTakesMaximumDimensionFromItsSides) {
    // One pair has the larger height and one the larger width, so taking a fixed side would fail
    // for one of them.
    for (auto [width, height] : {std::pair{64u, 256u}, std::pair{300u, 20u}}) {
        auto out = manifest_header(4);
        write_head(out, 4, 1);
        write_texture_block(out, 4, width, height, 4, std::nullopt);
        write_tail(out, 4);
        const auto decoded = decode(out.bytes());
        const auto& t = std::get<TextureArtifactMetadata>(decoded.at(0).metadata);
        EXPECT_EQ(t.maximum_dimension, std::max(width, height));
        EXPECT_TRUE(t.levels.empty());
        EXPECT_EQ(t.supercompression_scheme, 0u);
        EXPECT_FALSE(t.range_addressable);
    }
}

// Duration is frames * 1000000 / sample rate, and the final granule position is frames + pre-skip.
// Neither may wrap around on extreme input.
TEST(DerivedArtifactManifest, OldAudioBlockComputesDurationAndFinalGranule) {
    struct Case {
        std::uint32_t version, sample_rate, channels;
        std::uint64_t frames;
        std::uint32_t pre_skip;
        std::uint64_t duration, final_granule;
    };
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    // For 44101 frames at 44100 the quotient is about 1000022.68 and is cut to 1000022. The sum
    // kMax - 5 + 10 would wrap to 4 and must stay at kMax. For 18000000000000000000 frames at rate
    // 3 even the true duration, 6 * 10^24, does not fit into 64 bits, so it saturates, while the
    // position still fits and is exact.
    const Case cases[] = {
        {2, 48000, 2, 96000, 312, 2000000, 96312},
        {1, 44100, 1, 44101, 0, 1000022, 44101},  // quotient truncated
        {2, 48000, 0, 0, 312, 0, 312},
        // Lengths whose product would wrap 64 bits saturate instead of
        // turning into a short sound.
        {2, 48000, 1, kMax, 0, kMax, kMax},
        {2, 1, 1, kMax - 5, 10, kMax, kMax},
        {2, 3, 1, 18000000000000000000ull, 0, kMax, 18000000000000000000ull},
    };
    for (const auto& c : cases) {
        auto out = manifest_header(c.version);
        write_head(out, c.version, 0);
        write_old_audio_block(out, c.sample_rate, c.channels, c.frames, c.pre_skip);
        write_tail(out, c.version);
        const auto decoded = decode(out.bytes());
        const auto& a = std::get<AudioArtifactMetadata>(decoded.at(0).metadata);
        EXPECT_EQ(a.duration_microseconds, c.duration) << c.frames << " at " << c.sample_rate;
        EXPECT_EQ(a.final_granule_position, c.final_granule) << c.frames;
        // The old block has no place for these names, so the decoder supplies them, and it leaves
        // the seek index and the encoder name empty.
        EXPECT_EQ(a.codec, "opus");
        EXPECT_EQ(a.container, "ogg");
        EXPECT_TRUE(a.seek_index.empty());
        EXPECT_TRUE(a.encoder_name.empty());
        EXPECT_EQ(a.target_bitrate, 64000u);
        EXPECT_EQ(a.ogg_page_count, 4u);
    }
}

// Decoder and encoder are both held to the same rule for the average colour.
TEST(DerivedArtifactManifest, TextureAverageMustBeFiniteWithinZeroAndOne) {
    struct Case {
        std::uint32_t bits;
        bool valid;
    };
    // The bounds themselves and -0.0 are valid. 0x3f800347 is just above 1 and shows that there is
    // no tolerance. NaNs need cases of their own, because both x < 0 and x > 1 are false for them
    // and a plain test for those two would let them pass.
    const Case cases[] = {
        {0x3f800000, true},   // 1.0
        {0x80000000, true},   // -0.0
        {0x00000000, true},   // 0.0
        {0x00000001, true},   // smallest subnormal
        {0x3f800347, false},  // 1.0001
        {0xbf000000, false},  // -0.5
        {0x7f800000, false},  // +inf
        {0xff800000, false},  // -inf
        {0x7fc00000, false},  // NaN
        {0xffc00001, false},  // negative NaN with payload
    };
    for (const auto& c : cases) {
        // The tested value visits each of the four components while the others stay at 0.5, so a
        // check that skips one component is noticed.
        for (int slot = 0; slot < 4; ++slot) {
            std::array<float, 4> average{0.5f, 0.5f, 0.5f, 0.5f};
            average[slot] = float_of_bits(c.bits);
            // Version 7 is the first whose texture block carries an average.
            auto out = manifest_header(7);
            write_head(out, 7, 0);
            write_texture_block(out, 7, 64, 64, 4, average);
            write_tail(out, 7);
            const auto text = error_of([&] { (void)decode(out.bytes()); });
            EXPECT_EQ(text, c.valid ? "<no error>" : kInvalidAverage) << std::hex << c.bits << " slot " << slot;

            // The same value goes through the encoder, which must refuse it before any bytes are
            // handed out.
            auto texture = sample_texture();
            texture.average_rgba = average;
            const auto encoded = error_of([&] { (void)encode_one(sample_descriptor(texture)); });
            EXPECT_EQ(encoded, c.valid ? "<no error>" : kInvalidAverage) << std::hex << c.bits;
        }
    }
}

// Both faults are present at once, an average of 2 and a block width of 0. The text tells which
// rule ran first, and encoder and decoder must agree on it.
TEST(DerivedArtifactManifest, AverageIsCheckedBeforeBlockSize) {
    auto out = manifest_header(9);
    write_head(out, 9, 0);
    write_texture_block(out, 9, 64, 64, 0, std::array<float, 4>{2.0f, 0.0f, 0.0f, 0.0f});
    write_tail(out, 9);
    EXPECT_EQ(error_of([&] { (void)decode(out.bytes()); }), kInvalidAverage);

    auto texture = sample_texture();
    texture.block_width = 0;
    texture.average_rgba = std::array<float, 4>{2.0f, 0.0f, 0.0f, 0.0f};
    EXPECT_EQ(error_of([&] { (void)encode_one(sample_descriptor(texture)); }), kInvalidAverage);
}

// The encoder applies every rule of the decoder, with the decoder's text, so a
// cook cannot report success for bytes a runtime would refuse.
TEST(DerivedArtifactManifest, EncoderRefusesWhatTheDecoderRefuses) {
    // A case starts from a valid texture descriptor, spoil changes it, and the encoder's message
    // is compared with error.
    struct Case {
        const char* what;
        std::function<void(DerivedArtifactDescriptor&)> spoil;
        const char* error;  // nullptr: valid
    };
    // Edits the texture already in the descriptor, so the descriptor must hold one, or std::get
    // throws. The change is captured by value because the returned function outlives this call.
    auto texture = [](auto change) {
        return [change](DerivedArtifactDescriptor& d) { change(std::get<TextureArtifactMetadata>(d.metadata)); };
    };
    // Replaces the texture with a sample audio record after changing it. The audio rules tie
    // fields together: zero channels are accepted with zero frames, while one or two channels need
    // frames, and three are refused.
    auto audio = [](auto change) {
        return [change](DerivedArtifactDescriptor& d) {
            auto a = sample_audio();
            change(a);
            d.metadata = a;
        };
    };
    // Takes the state as well, because the rules depend on it. Missing vertices or chunks are
    // refused for a ready mesh but accepted while it is cooking or after it failed. A bad
    // encoding, version, stride or lod count is refused even while cooking.
    auto gpu = [](DerivedArtifactState state, auto change) {
        return [state, change](DerivedArtifactDescriptor& d) {
            auto m = sample_gpu_mesh();
            change(m);
            d.metadata = m;
            d.state = state;
        };
    };
    // Works like the GPU mesh helper: counts are required once the mesh is ready, while encoding,
    // version and backend are required in any state.
    auto physics = [](DerivedArtifactState state, auto change) {
        return [state, change](DerivedArtifactDescriptor& d) {
            auto m = sample_physics_mesh();
            change(m);
            d.metadata = m;
            d.state = state;
        };
    };
    using S = DerivedArtifactState;
    using A = AudioArtifactMetadata;
    using G = GpuMeshArtifactMetadata;
    using P = PhysicsMeshArtifactMetadata;
    // Limits are tested around the edge where both sides are listed: 32 and 33 levels, 64 and 65
    // chunks, 16384 and 16385 requirements. A loop needs start < end <= frame count, so with 96000
    // frames an end of 96000 passes and 96001 fails; without a loop the range is ignored. Cases
    // that set the frame count to 0 also switch the loop off, since the sample's loop end of 96000
    // would otherwise be refused for a different reason.
    const Case cases[] = {
        {"block width 0", texture([](auto& t) { t.block_width = 0; }), kInvalidTexture},
        {"block height 0", texture([](auto& t) { t.block_height = 0; }), kInvalidTexture},
        {"bytes per block 0", texture([](auto& t) { t.bytes_per_block = 0; }), kInvalidTexture},
        {"33 levels", texture([](auto& t) { t.levels.resize(33); }),
         "derived artifact manifest contains too many texture levels"},
        {"32 levels", texture([](auto& t) { t.levels.resize(32); }), nullptr},
        {"audio valid", audio([](A&) {}), nullptr},
        {"three channels", audio([](A& a) { a.channels = 3; }), kInvalidAudio},
        {"one channel no frames", audio([](A& a) { a.channels = 1, a.frame_count = 0, a.has_loop = false; }),
         kInvalidAudio},
        {"no channels with frames", audio([](A& a) { a.channels = 0; }), kInvalidAudio},
        {"no channels no frames", audio([](A& a) { a.channels = 0, a.frame_count = 0, a.has_loop = false; }),
         nullptr},
        {"encoding 0", audio([](A& a) { a.encoding = AudioArtifactEncoding::unknown; }), kInvalidAudio},
        {"unnamed encoding", audio([](A& a) { a.encoding = static_cast<AudioArtifactEncoding>(9); }), nullptr},
        {"sample rate 0", audio([](A& a) { a.sample_rate = 0; }), kInvalidAudio},
        {"packet duration 0", audio([](A& a) { a.packet_duration_frames = 0; }), kInvalidAudio},
        {"codec empty", audio([](A& a) { a.codec.clear(); }), kInvalidAudio},
        {"container empty", audio([](A& a) { a.container.clear(); }), kInvalidAudio},
        {"loop start = end", audio([](A& a) { a.loop_start_frame = a.loop_end_frame; }), kInvalidAudio},
        {"loop past the end", audio([](A& a) { a.loop_end_frame = a.frame_count + 1; }), kInvalidAudio},
        {"loop ends at the end", audio([](A& a) { a.loop_start_frame = 0, a.loop_end_frame = a.frame_count; }),
         nullptr},
        {"bad range without loop", audio([](A& a) { a.has_loop = false, a.loop_start_frame = 9, a.loop_end_frame = 1; }),
         nullptr},
        {"65537 seek points", audio([](A& a) { a.seek_index.resize(65537); }),
         "derived artifact manifest contains too many audio seek points"},
        {"gpu cooking bare", gpu(S::cooking, [](G& m) { m.vertex_count = 0, m.chunks.clear(); }), nullptr},
        {"gpu ready bare", gpu(S::ready, [](G& m) { m.vertex_count = 0, m.chunks.clear(); }), kInvalidGpuMesh},
        {"gpu ready no chunks", gpu(S::ready, [](G& m) { m.chunks.clear(); }), kInvalidGpuMesh},
        {"gpu ready no vertices", gpu(S::ready, [](G& m) { m.vertex_count = 0; }), kInvalidGpuMesh},
        {"gpu failed bare", gpu(S::failed, [](G& m) { m.vertex_count = 0, m.chunks.clear(); }), nullptr},
        {"gpu encoding 0", gpu(S::cooking, [](G& m) { m.encoding = GpuMeshArtifactEncoding::unknown; }),
         kInvalidGpuMesh},
        {"gpu artifact version 0", gpu(S::cooking, [](G& m) { m.artifact_version = 0; }), kInvalidGpuMesh},
        {"gpu layout version 0", gpu(S::cooking, [](G& m) { m.vertex_layout_version = 0; }), kInvalidGpuMesh},
        {"gpu stride 0", gpu(S::cooking, [](G& m) { m.vertex_stride = 0; }), kInvalidGpuMesh},
        {"gpu lods 0", gpu(S::cooking, [](G& m) { m.lod_count = 0; }), kInvalidGpuMesh},
        {"gpu 65 chunks", gpu(S::ready, [](G& m) { m.chunks.resize(65); }),
         "derived artifact manifest contains too many GPU mesh chunks"},
        {"gpu 64 chunks", gpu(S::ready, [](G& m) { m.chunks.resize(64); }), nullptr},
        {"physics cooking bare", physics(S::cooking, [](P& m) { m.vertex_count = 0, m.triangle_count = 0; }),
         nullptr},
        {"physics ready no triangles", physics(S::ready, [](P& m) { m.triangle_count = 0; }), kInvalidPhysicsMesh},
        {"physics ready no vertices", physics(S::ready, [](P& m) { m.vertex_count = 0; }), kInvalidPhysicsMesh},
        {"physics encoding 0", physics(S::cooking, [](P& m) { m.encoding = PhysicsMeshArtifactEncoding::unknown; }),
         kInvalidPhysicsMesh},
        {"physics version 0", physics(S::cooking, [](P& m) { m.artifact_version = 0; }), kInvalidPhysicsMesh},
        {"physics no backend", physics(S::cooking, [](P& m) { m.backend_version.clear(); }), kInvalidPhysicsMesh},
        {"16385 requirements", [](DerivedArtifactDescriptor& d) { d.runtime_requirements.resize(16385); },
         "derived artifact manifest contains too many compatibility requirements"},
        {"16384 requirements", [](DerivedArtifactDescriptor& d) { d.runtime_requirements.resize(16384); }, nullptr},
        {"65537 dependencies", [](DerivedArtifactDescriptor& d) { d.dependencies.resize(65537); },
         "derived artifact manifest contains too many dependencies"},
    };
    for (const auto& c : cases) {
        // Built anew for each case, so that one case's damage does not carry over to the next.
        auto descriptor = sample_descriptor(sample_texture());
        c.spoil(descriptor);
        const std::string expected = c.error ? c.error : "<no error>";
        EXPECT_EQ(error_of([&] { (void)encode_one(descriptor); }), expected) << c.what;

        // What the encoder accepts, the decoder reads back unchanged (compared
        // as bytes: the GPU sample holds a NaN).
        if (!c.error) {
            // Decoding has to succeed, and encoding the result must give the same bytes, so an
            // accepted record is both readable and complete.
            const auto bytes = encode_one(descriptor);
            EXPECT_EQ(encode_derived_artifact_manifest(decode(bytes)), bytes) << c.what;
        }
    }
}

TEST(DerivedArtifactManifest, DecoderRefusesInvalidMetadataBytes) {
    // Records the encoder will not write, laid out by hand at version 9.
    struct Case {
        const char* what;
        // Written into the head as a number: 0 for ready, 1 for cooking.
        std::uint32_t state;
        // Writes the metadata kind and its fields, everything that stands between head and tail.
        std::function<void(BinaryWriter&)> block;
        const char* error;
    };
    // Lays out a complete audio block with variable channels and frames. The inner function copies
    // both values, because it is stored in the table and runs after this call has returned.
    auto audio_block = [](std::uint32_t channels, std::uint64_t frames) {
        return [=](BinaryWriter& out) {
            out.write_u32(2);
            for (std::uint32_t v : {1u, 48000u, channels}) out.write_u32(v);
            out.write_u64(frames);
            for (std::uint32_t v : {960u, 0u, 0u, 0u, 3840u, 0u}) out.write_u32(v);
            out.write_u8(1);
            out.write_u8(0);
            out.write_u64(0);
            out.write_u64(0);
            // Codec and container names are part of the block in this version and must not be
            // empty, so valid ones are given to let the channel rule decide.
            out.write_string("opus");
            out.write_string("ogg");
            out.write_string("");
            out.write_u64(0);
            out.write_u32(0);
            out.write_u64(0);
            out.write_u32(0);
            // The number of seek points, zero here. The two sizes and the two encoder strings
            // follow directly.
            out.write_u32(0);
            out.write_u64(0);
            out.write_u64(0);
            out.write_string("");
            out.write_string("");
        };
    };
    // Lays out a GPU mesh block with the given vertex count and number of chunks. Chunk records
    // are really written, so the case with 64 chunks can be read to its end.
    auto gpu_block = [](std::uint32_t vertices, std::uint32_t chunks) {
        return [=](BinaryWriter& out) {
            out.write_u32(3);
            out.write_u32(1);
            // Stored in the order artifact version, layout version, index format, vertex stride,
            // skin stride, vertices, indices, joints, animation frames and lods. All values that
            // must not be zero are set, except the vertex count under test.
            for (std::uint32_t v : {2u, 2u, 1u, 32u, 0u, vertices, 0u, 0u, 0u, 1u}) out.write_u32(v);
            // Three floats for the centre, three for the dimensions and one for the animation
            // duration.
            for (int i = 0; i < 7; ++i) out.write_f32(0.0f);
            out.write_u32(chunks);
            for (std::uint32_t i = 0; i < chunks; ++i) {
                out.write_u32(1);
                out.write_u32(0);
                out.write_u64(0);
                out.write_u64(8);
                out.write_u64(8);
                out.write_u32(4);
            }
        };
    };
    // Lays out a physics mesh block of three vertices. The captured backend pointer refers to a
    // string literal, so it stays valid until the block is written.
    auto physics_block = [](std::uint32_t triangles, const char* backend) {
        return [=](BinaryWriter& out) {
            out.write_u32(4);
            out.write_u32(2);
            out.write_u32(1);
            out.write_string(backend);
            out.write_u32(3);
            out.write_u32(triangles);
            for (int i = 0; i < 6; ++i) out.write_f32(1.0f);
            out.write_u8(0);
        };
    };
    // Pairs a refused block with an accepted one that differs in a single respect, such as the
    // state or one more chunk. Kind 5 is the first number after the four known kinds; it fails as
    // soon as it is read, so no block needs to follow it.
    const Case cases[] = {
        {"audio 3 channels", 0, audio_block(3, 10), kInvalidAudio},
        {"audio 1 channel 0 frames", 0, audio_block(1, 0), kInvalidAudio},
        {"audio 0 channels 0 frames", 0, audio_block(0, 0), nullptr},
        {"gpu cooking bare", 1, gpu_block(0, 0), nullptr},
        {"gpu ready bare", 0, gpu_block(0, 0), kInvalidGpuMesh},
        {"gpu ready complete", 0, gpu_block(3, 1), nullptr},
        {"gpu 64 chunks", 0, gpu_block(3, 64), nullptr},
        {"gpu 65 chunks", 0, gpu_block(3, 65), "derived artifact manifest contains too many GPU mesh chunks"},
        {"physics ready no triangles", 0, physics_block(0, "5"), kInvalidPhysicsMesh},
        {"physics cooking no triangles", 1, physics_block(0, "5"), nullptr},
        {"physics no backend", 1, physics_block(1, ""), kInvalidPhysicsMesh},
        {"texture 4 x 0 blocks", 0, [](BinaryWriter& out) { write_texture_block(out, 9, 8, 8, 0, std::nullopt); },
         kInvalidTexture},
        {"metadata kind 5", 0, [](BinaryWriter& out) { out.write_u32(5); }, "unknown derived artifact metadata kind"},
        {"metadata kind 2^32-1", 0, [](BinaryWriter& out) { out.write_u32(0xffffffffu); },
         "unknown derived artifact metadata kind"},
    };
    for (const auto& c : cases) {
        auto out = manifest_header(9);
        write_head(out, 9, c.state);
        c.block(out);
        // Even cases that fail earlier get a tail. The valid ones need it, since decoding must use
        // up the input exactly to report no error.
        write_tail(out, 9);
        EXPECT_EQ(error_of([&] { (void)decode(out.bytes()); }), c.error ? c.error : "<no error>") << c.what;
    }
}

// GPU meshes are readable from version 4 and physics meshes from version 8. The cases with
// versions 3 and 7 stand right below these limits.
TEST(DerivedArtifactManifest, MeshMetadataNeedsTheVersionThatIntroducedIt) {
    struct Case {
        std::uint32_t version, kind;
        const char* error;
    };
    const Case cases[] = {
        {3, 3, "GPU mesh metadata requires manifest version 4"},
        {1, 3, "GPU mesh metadata requires manifest version 4"},
        {7, 4, "physics mesh metadata requires manifest version 8"},
        {4, 4, "physics mesh metadata requires manifest version 8"},
    };
    for (const auto& c : cases) {
        auto out = manifest_header(c.version);
        write_head(out, c.version, 0);
        // Writes the kind without any block. The version must be checked before the block is read;
        // otherwise the tail's bytes would be taken for mesh fields and another error would
        // appear.
        out.write_u32(c.kind);
        write_tail(out, c.version);
        EXPECT_EQ(error_of([&] { (void)decode(out.bytes()); }), c.error) << c.version << "/" << c.kind;
    }
}

TEST(DerivedArtifactManifest, HeaderErrors) {
    struct Case {
        const char* what;
        std::vector<std::byte> bytes;
        const char* error;
    };
    // Unlike manifest_header it also takes the magic, so that the magic can be wrong.
    auto header = [](std::uint32_t magic, std::uint32_t version, std::uint32_t count) {
        BinaryWriter out;
        out.write_u32(magic);
        out.write_u32(version);
        out.write_u32(count);
        return out.bytes();
    };
    // A manifest with all kinds of metadata that decodes without error, plus one zero byte. The
    // decoder must not accept leftover input.
    auto with_trailing = encode_derived_artifact_manifest(every_kind());
    with_trailing.push_back(std::byte{0});
    // Versions 0 and 10 lie just outside the accepted range. A count of 65536 passes the limit and
    // then fails for lack of bytes, while 65537 is refused by the limit itself. Four bytes with
    // the correct magic fail at the version that should follow.
    const Case cases[] = {
        {"wrong magic", header(0x54464145, 9, 0), "invalid derived artifact manifest magic"},
        {"magic big-endian", header(0x44414654, 9, 0), "invalid derived artifact manifest magic"},
        {"version 0", header(0x54464144, 0, 0), "unsupported derived artifact manifest version"},
        {"version 10", header(0x54464144, 10, 0), "unsupported derived artifact manifest version"},
        {"version 1 empty", header(0x54464144, 1, 0), nullptr},
        {"65536 artifacts, no bytes", header(0x54464144, 9, 65536), kOverrun},
        {"65537 artifacts", header(0x54464144, 9, 65537), "derived artifact manifest contains too many artifacts"},
        {"2^32-1 artifacts", header(0x54464144, 9, 0xffffffffu),
         "derived artifact manifest contains too many artifacts"},
        {"one trailing byte", with_trailing, "derived artifact manifest contains trailing bytes"},
        {"empty input", {}, kOverrun},
        {"magic only", bytes_of({0x44, 0x41, 0x46, 0x54}), kOverrun},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_of([&] { (void)decode(c.bytes); }), c.error ? c.error : "<no error>") << c.what;
    }
}

TEST(DerivedArtifactManifest, NestedCountsAboveTheirLimitsFailBeforeReading) {
    // Counts declared in the bytes, with nothing behind them: the limit check
    // must answer before any element is read or reserved.
    struct Case {
        std::uint32_t version;
        std::function<void(BinaryWriter&)> body;
        const char* error;
    };
    const Case cases[] = {
        {9,
         [](BinaryWriter& out) {
             // Version 9 places id, kind and six strings before the requirement count; the sixth
             // is there because the production key exists from version 6 on. Empty strings are
             // enough, since none of them is judged before the count.
             out.write_u64(1);
             out.write_u32(1);
             for (int i = 0; i < 6; ++i) out.write_string("");
             out.write_u32(16385);
         },
         "derived artifact manifest contains too many compatibility requirements"},
        {9,
         [](BinaryWriter& out) {
             out.write_u64(1);
             out.write_u32(1);
             for (int i = 0; i < 6; ++i) out.write_string("");
             out.write_u32(0xffffffffu);
         },
         "derived artifact manifest contains too many compatibility requirements"},
        {5,
         [](BinaryWriter& out) {
             write_head(out, 5, 0);
             out.write_u32(1);
             // Fills all ten leading texture numbers with 4, so the block sizes are not zero and
             // the level count below is the one thing wrong.
             for (int i = 0; i < 10; ++i) out.write_u32(4);
             out.write_u8(0);
             out.write_u32(0);
             out.write_u32(0);
             out.write_u8(0);
             // One above the limit of 32 levels, with no level behind it.
             out.write_u32(33);
         },
         "derived artifact manifest contains too many texture levels"},
        {3,
         [](BinaryWriter& out) {
             // From version 3 the audio block contains names and a seek index, so this is the
             // oldest version in which the seek count can be tested.
             write_head(out, 3, 0);
             out.write_u32(2);
             for (std::uint32_t v : {1u, 48000u, 1u}) out.write_u32(v);
             out.write_u64(480);
             for (std::uint32_t v : {960u, 0u, 0u, 0u, 3840u, 1u}) out.write_u32(v);
             out.write_u8(1);
             out.write_u8(0);
             out.write_u64(0);
             out.write_u64(0);
             for (const char* text : {"opus", "ogg", ""}) out.write_string(text);
             out.write_u64(10000);
             out.write_u32(0);
             out.write_u64(480);
             out.write_u32(0);
             // One above the limit of 65536 seek points.
             out.write_u32(65537);
         },
         "derived artifact manifest contains too many audio seek points"},
    };
    for (const auto& c : cases) {
        auto out = manifest_header(c.version);
        c.body(out);
        // With nothing behind the count, a decoder that began reading elements would report an
        // overrun. Getting the text about too many entries proves that the limit was checked
        // first.
        EXPECT_EQ(error_of([&] { (void)decode(out.bytes()); }), c.error);
    }

    // A dependency count above the limit, right after a valid head.
    BinaryWriter deps = manifest_header(9);
    {
        BinaryWriter head;
        write_head(head, 9, 0);
        auto bytes = head.bytes();
        // Relies on write_head ending with the dependency count, a u32.
        bytes.resize(bytes.size() - 4);  // drop the zero dependency count
        // Appends the shortened head without adding a length in front of it, so the new count
        // lands exactly where the old one was.
        deps.write_raw(bytes);
        deps.write_u32(65537);
    }
    EXPECT_EQ(error_of([&] { (void)decode(deps.bytes()); }), "derived artifact manifest contains too many dependencies");
}

TEST(DerivedArtifactManifest, EncoderRefusesListsTheDecoderWouldRefuse) {
    // Default descriptors are valid, so the number of entries alone makes the encoder refuse this
    // list.
    std::vector<DerivedArtifactDescriptor> many(65537);
    EXPECT_EQ(error_of([&] { (void)encode_derived_artifact_manifest(many); }),
              "derived artifact manifest contains too many artifacts");
    // Exactly at the limit. Encoder and decoder must both accept it, so a manifest that was
    // written can be read again.
    many.resize(65536);
    const auto bytes = encode_derived_artifact_manifest(many);
    EXPECT_EQ(decode(bytes).size(), 65536u);
}

TEST(DerivedArtifactManifest, TruncatedAndFlippedInputFailsCleanly) {
    // Starts from the list with all metadata kinds, so the damage reaches the fields of every
    // block and not just the header.
    test::sweep_truncations_and_flips(encode_derived_artifact_manifest(every_kind()),
                                      [](std::span<const std::byte> bytes) {
                                          (void)decode_derived_artifact_manifest(bytes);
                                      },
                                      kEveryManifestError);
}

// Does the same for manifests that the current encoder cannot produce. The versions were chosen
// around changes in the layout, such as version 7 with its average and versions 1 and 2 with the
// short audio block.
TEST(DerivedArtifactManifest, TruncatedAndFlippedOldVersionsFailCleanly) {
    for (std::uint32_t version : {1u, 2u, 4u, 7u, 8u}) {
        // Audio blocks of this shape exist only before version 3.
        const bool with_audio = version < 3;
        // The count has to match the descriptors written below: texture and bare entry, plus audio
        // for versions 1 and 2.
        auto out = manifest_header(version, with_audio ? 3 : 2);
        write_head(out, version, 0);
        // The average is passed for all versions, but the helper writes it for 7 and 8 alone.
        write_texture_block(out, version, 16, 16, 4, std::array<float, 4>{0.5f, 0.5f, 0.5f, 1.0f});
        write_tail(out, version);
        if (with_audio) {
            write_head(out, version, 0);
            write_old_audio_block(out, 48000, 1, 480, 312);
            write_tail(out, version);
        }
        write_head(out, version, 1);
        // Kind 0 means no metadata, so the tail follows directly.
        out.write_u32(0);
        write_tail(out, version);
        // Confirms that the undamaged manifest decodes. Without this, a mistake in the
        // hand-written layout could pass as an allowed error in the sweep.
        ASSERT_EQ(decode(out.bytes()).size(), with_audio ? 3u : 2u) << version;
        test::sweep_truncations_and_flips(out.bytes(),
                                          [](std::span<const std::byte> bytes) {
                                              (void)decode_derived_artifact_manifest(bytes);
                                          },
                                          kEveryManifestError);
    }
}

}  // namespace
}  // namespace tovel

/*
 * Checks how a derived-artifact descriptor crosses the wire in both directions. The full_ builders
 * make records with telling values, and the tests push them through to_proto, in places through
 * serialized bytes, and back through from_proto. Writing is held to exact texts and enum values.
 * Reading is tried with messages a peer might fill badly: malformed numbers, unnamed enum values,
 * lists of the wrong length. Such input is expected to give a fallback value, while text that is
 * not UTF-8 makes writing throw.
 */
#include "client/wire/proto_convert.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace v1 = tovel::protocol::v1;
using tovel::transport::from_proto;
using tovel::transport::to_proto;

// Fills the fields that do not depend on the kind of artifact and leaves metadata for the caller
// to set. The asset id is 2^64 - 1, which a signed 64-bit integer or a double cannot hold exactly.
tovel::DerivedArtifactDescriptor full_descriptor() {
    tovel::DerivedArtifactDescriptor d;
    d.logical_asset_id = tovel::StableAssetId{18446744073709551615ull};
    d.asset_kind = tovel::AssetKind::texture;
    d.source_generation = 77;
    d.usage_semantic = "normal";
    d.artifact_id = "art-1";
    d.representation = "ktx2-bc7";
    d.recipe_key = "sha256:aa";
    d.production_key = "sha256:bb";
    d.producer = "cooker";
    d.producer_version = "3";
    d.runtime_requirements = {"mesh.index-u32", "cpu.arm64"};
    d.quality_profile = "high";
    d.content_hash = "h";
    d.content_key = "sha256:cc";
    d.content_url = "https://example.invalid/a";
    d.download_size = 1000;
    d.runtime_resident_size = 2000;
    d.state = tovel::DerivedArtifactState::failed;
    // The second dependency has two empty texts and must still come back as an entry of its own.
    // RefusesTextsThatAreNotUtf8 also relies on an entry at index 1.
    d.dependencies = {{tovel::StableAssetId{5}, "dep", "sha256:dd"}, {tovel::StableAssetId{6}, "", ""}};
    d.diagnostic = "ran out of patience";
    d.attempt_count = 3;
    // Both times need more than 32 bits and differ by one millisecond, so cutting them short or
    // swapping them makes the round trip unequal.
    d.created_unix_ms = 1700000000000ull;
    d.updated_unix_ms = 1700000000001ull;
    return d;
}

// The parts need not agree with each other: a width of 256 halves down to 1 in 9 levels, which
// matches mip_count, yet levels lists two rows. The round trip expects both to be carried as they
// stand, with neither checked against or derived from the other.
tovel::TextureArtifactMetadata full_texture() {
    tovel::TextureArtifactMetadata t;
    t.width = 256;
    t.height = 128;
    t.mip_count = 9;
    t.encoding = tovel::TextureArtifactEncoding::rgba8_mip_tail;
    t.color_space = 1;
    t.semantic = tovel::TextureArtifactSemantic::hdr_color;
    t.alpha_mode = tovel::TextureArtifactAlphaMode::coverage;
    t.block_width = 4;
    t.block_height = 4;
    t.bytes_per_block = 16;
    t.hdr = true;
    t.maximum_dimension = 256;
    t.supercompression_scheme = 2;
    t.range_addressable = true;
    // Both ends of the accepted range, 0 and 1, appear here, so a reader that treated the limits
    // as out of range would drop the colour and fail the round trip.
    t.average_rgba = std::array<float, 4>{0.0f, 0.5f, 1.0f, 1.0f};
    // Within each row the six numbers differ, so two swapped columns show up as an unequal record.
    t.levels = {{0, 256, 128, 100, 200, 300}, {1, 128, 64, 400, 50, 60}};
    return t;
}

// Related values agree: 88200 frames at 44100 Hz last 2 seconds, or 2000000 microseconds, and
// 88200 frames plus 312 of pre-skip give the final granule position 88512. Sample rate, packet
// duration and vbr differ from the record's defaults, so a field lost on the way is not hidden by
// its default.
tovel::AudioArtifactMetadata full_audio() {
    tovel::AudioArtifactMetadata a;
    a.encoding = tovel::AudioArtifactEncoding::ogg_opus;
    a.codec = "opus";
    a.container = "ogg";
    a.sample_rate = 44100;
    a.channels = 2;
    a.channel_mapping = "stereo";
    a.frame_count = 88200;
    a.duration_microseconds = 2000000;
    a.packet_duration_frames = 480;
    a.target_bitrate = 96000;
    a.measured_bitrate = 95000;
    a.pre_skip_frames = 312;
    a.end_trim_frames = 17;
    a.seek_preroll_frames = 0;
    a.ogg_page_count = 40;
    a.final_granule_position = 88512;
    // This has to come back with its sign. In Q8 fixed point, -256 stands for -1.0.
    a.output_gain_q8 = -256;
    a.seek_index = {{0, 0}, {4096, 48000}};
    a.vbr = false;
    a.has_loop = true;
    a.loop_start_frame = 100;
    a.loop_end_frame = 80000;
    a.encoded_download_size = 30000;
    a.decoded_working_set_size = 352800;
    a.encoder_name = "libopus";
    a.encoder_version = "1.3";
    return a;
}

// The first chunk row holds six different numbers, so swapped columns are noticed there even
// though the second row repeats 32.
tovel::GpuMeshArtifactMetadata full_gpu_mesh() {
    tovel::GpuMeshArtifactMetadata g;
    // Both the current and the older wire name read as this value; MeshAndAudioFieldsFromAPeer
    // checks the two names.
    g.encoding = tovel::GpuMeshArtifactEncoding::packed_world_lit_v2;
    g.artifact_version = 2;
    g.vertex_layout_version = 2;
    g.index_format = 1;
    g.vertex_stride = 32;
    g.skin_stride = 8;
    g.vertex_count = 24;
    g.index_count = 36;
    g.joint_count = 1;
    g.animation_frame_count = 10;
    g.lod_count = 2;
    g.bounds_center = {0.0f, -0.0f, 2.5f};
    g.bounds_dimensions = {1.0f, 2.0f, 3.0f};
    g.animation_duration_seconds = 0.25f;
    g.chunks = {{1, 0, 64, 128, 256, 16}, {2, 1, 192, 32, 32, 4}};
    return g;
}

// Centre and dimensions hold six different numbers, so mixing up the two arrays or their axes
// changes the record.
tovel::PhysicsMeshArtifactMetadata full_physics_mesh() {
    tovel::PhysicsMeshArtifactMetadata p;
    p.encoding = tovel::PhysicsMeshArtifactEncoding::portable_static_mesh_v1;
    p.artifact_version = 1;
    p.backend_version = "bullet-3.24";
    p.vertex_count = 8;
    p.triangle_count = 12;
    p.bounds_center = {1.0f, 2.0f, 3.0f};
    p.bounds_dimensions = {4.0f, 5.0f, 6.0f};
    p.per_triangle_user_data = true;
    return p;
}

// Runs one shared descriptor through each alternative of the metadata variant, with the oneof case
// that to_proto must choose for it. A new alternative needs a builder and a row here to be
// covered.
TEST(DerivedArtifactConvert, EveryMetadataKindRoundTripsUnchanged) {
    const std::vector<std::pair<tovel::DerivedArtifactMetadata, v1::DerivedArtifactDescriptor::MetadataCase>>
        kinds = {
            {std::monostate{}, v1::DerivedArtifactDescriptor::METADATA_NOT_SET},
            {full_texture(), v1::DerivedArtifactDescriptor::kTexture},
            {full_audio(), v1::DerivedArtifactDescriptor::kAudio},
            {full_gpu_mesh(), v1::DerivedArtifactDescriptor::kGpuMesh},
            {full_physics_mesh(), v1::DerivedArtifactDescriptor::kPhysicsMesh},
        };
    for (const auto& [metadata, wire_case] : kinds) {
        // Adds the number of the oneof case to failure messages, since the assertions in the loop
        // look the same for all rows.
        SCOPED_TRACE(static_cast<int>(wire_case));
        auto record = full_descriptor();
        record.metadata = metadata;
        const v1::DerivedArtifactDescriptor message = to_proto(record);
        // Checked apart from the round trip, because two converters that agreed on the wrong oneof
        // member would still give back an equal record.
        EXPECT_EQ(message.metadata_case(), wire_case);
        // Through bytes, as a peer would see it.
        v1::DerivedArtifactDescriptor received;
        // A failed parse ends the test here, as comparing a half-filled message would only add
        // misleading failures.
        ASSERT_TRUE(received.ParseFromString(message.SerializeAsString()));
        EXPECT_EQ(from_proto(received), record);
    }
}

// Fixes the written form itself, which a round trip cannot do: a change made alike in both
// converters would pass there and still break peers. Ids become decimal text, states and kinds
// become wire enum values, and encodings become names.
TEST(DerivedArtifactConvert, WritesIdsKindsStatesAndEncodingsAsTheWireNamesThem) {
    auto record = full_descriptor();
    record.logical_asset_id = tovel::StableAssetId{1};
    record.metadata = full_texture();
    auto message = to_proto(record);
    EXPECT_EQ(message.logical_asset_id(), "1");
    EXPECT_EQ(message.dependencies(0).logical_asset_id(), "5");
    EXPECT_EQ(message.asset_kind(), v1::ASSET_KIND_TEXTURE);
    EXPECT_EQ(message.state(), v1::DERIVED_ARTIFACT_STATE_FAILED);
    EXPECT_EQ(message.texture().pixel_format(), "rgba8-mip-tail");
    // Colour space, semantic and alpha mode travel as the decimal text of their engine number, so
    // renumbering those engine enums changes what peers receive.
    EXPECT_EQ(message.texture().color_space(), "1");
    EXPECT_EQ(message.texture().semantic(), "8");
    EXPECT_EQ(message.texture().alpha_mode(), "3");

    record.logical_asset_id = tovel::StableAssetId{18446744073709551615ull};
    EXPECT_EQ(to_proto(record).logical_asset_id(), "18446744073709551615");

    // Engine states are given as raw numbers so that values past failed can be tried too. The wire
    // has its own numbering, so the converter has to map the states and not cast them: engine 0 is
    // READY, and 3 or 99 become UNKNOWN.
    const struct {
        std::uint32_t engine_state;
        v1::DerivedArtifactState wire;
    } states[] = {
        {0, v1::DERIVED_ARTIFACT_STATE_READY},    {1, v1::DERIVED_ARTIFACT_STATE_COOKING},
        {2, v1::DERIVED_ARTIFACT_STATE_FAILED},   {3, v1::DERIVED_ARTIFACT_STATE_UNKNOWN},
        {99, v1::DERIVED_ARTIFACT_STATE_UNKNOWN},
    };
    for (const auto& s : states) {
        record.state = static_cast<tovel::DerivedArtifactState>(s.engine_state);
        EXPECT_EQ(to_proto(record).state(), s.wire) << s.engine_state;
    }

    // Asset kinds without a wire counterpart, up to the largest 32-bit value, must be written as
    // UNKNOWN and not passed through as a bare number.
    for (std::uint32_t kind : {0u, 8u, 9u, 0xFFFFFFFFu}) {
        record.asset_kind = static_cast<tovel::AssetKind>(kind);
        EXPECT_EQ(to_proto(record).asset_kind(), v1::ASSET_KIND_UNKNOWN) << kind;
    }

    // Encodings outside the named values travel as "unknown".
    auto texture = full_texture();
    texture.encoding = static_cast<tovel::TextureArtifactEncoding>(11);
    texture.average_rgba.reset();
    record.metadata = texture;
    message = to_proto(record);
    EXPECT_EQ(message.texture().pixel_format(), "unknown");
    EXPECT_EQ(message.texture().average_rgba_size(), 0) << "no average colour means no values at all";

    auto gpu = full_gpu_mesh();
    // A repeated field has no default to leave out, so three zeros stay three entries. A reader
    // can thereby tell a centre at the origin from one that was not sent.
    gpu.bounds_center = {0.0f, 0.0f, 0.0f};
    record.metadata = gpu;
    EXPECT_EQ(to_proto(record).gpu_mesh().bounds_center_size(), 3) << "zeros still make three values";
}

// Covers a field that exists in the message but has no effect: to_proto leaves it unset and
// from_proto ignores it.
TEST(DerivedArtifactConvert, NominalBitrateNeverTravels) {
    auto record = full_descriptor();
    record.metadata = full_audio();
    const auto message = to_proto(record);
    // Found by its number, 6, through the descriptor, which avoids the deprecated accessors. If
    // that number were reassigned, this test would look at another field.
    const auto* nominal_bitrate = v1::AudioArtifactMetadata::descriptor()->FindFieldByNumber(6);
    EXPECT_FALSE(message.audio().GetReflection()->HasField(message.audio(), nominal_bitrate));

    // A peer that still sets it changes nothing in the record. (Set through
    // reflection: the generated setter is marked deprecated.)
    v1::DerivedArtifactDescriptor from_peer = message;
    from_peer.mutable_audio()->GetReflection()->SetUInt32(from_peer.mutable_audio(), nominal_bitrate, 64000);
    // Proves that the bitrate really reached the message. Without this check the next comparison
    // would also pass if the reflection call had done nothing.
    ASSERT_NE(from_peer.SerializeAsString(), message.SerializeAsString());
    EXPECT_EQ(from_proto(from_peer), from_proto(message));
}

// Feeds hand-built messages to from_proto to pin its fallbacks for ids, states, kinds and missing
// metadata. None of these inputs is expected to throw.
TEST(DerivedArtifactConvert, ReadingMapsWhatAPeerSendsOntoTheRecord) {
    const struct {
        const char* id_text;
        std::uint64_t id;
    } ids[] = {{"0042", 42}, {"42x", 0}, {"-1", 0}, {"", 0}, {"123456789012345678901", 0}, {" 42", 0}};
    for (const auto& c : ids) {
        v1::DerivedArtifactDescriptor message;
        message.set_logical_asset_id(c.id_text);
        // The same text goes into a dependency, because its id has to follow the same rule as the
        // descriptor's own.
        message.add_dependencies()->set_logical_asset_id(c.id_text);
        const auto record = from_proto(message);
        EXPECT_EQ(record.logical_asset_id.value, c.id) << c.id_text;
        EXPECT_EQ(record.dependencies.at(0).logical_asset_id.value, c.id) << c.id_text;
    }

    // The wire side is an int so that 7, which has no name, can be sent. Unknown and unnamed
    // states read as cooking, so a record of unclear state is never taken for ready or failed.
    const struct {
        int wire;
        tovel::DerivedArtifactState state;
    } states[] = {
        {v1::DERIVED_ARTIFACT_STATE_UNKNOWN, tovel::DerivedArtifactState::cooking},
        {v1::DERIVED_ARTIFACT_STATE_READY, tovel::DerivedArtifactState::ready},
        {v1::DERIVED_ARTIFACT_STATE_COOKING, tovel::DerivedArtifactState::cooking},
        {v1::DERIVED_ARTIFACT_STATE_FAILED, tovel::DerivedArtifactState::failed},
        {7, tovel::DerivedArtifactState::cooking},
    };
    for (const auto& s : states) {
        v1::DerivedArtifactDescriptor message;
        message.set_state(static_cast<v1::DerivedArtifactState>(s.wire));
        EXPECT_EQ(from_proto(message).state, s.state) << s.wire;
    }

    // These numbers must collapse to unknown, so no engine enum value without a name comes out of
    // a message.
    for (int kind : {0, 8, 9, -1}) {
        v1::DerivedArtifactDescriptor message;
        message.set_asset_kind(static_cast<v1::AssetKind>(kind));
        EXPECT_EQ(from_proto(message).asset_kind, tovel::AssetKind::unknown) << kind;
    }

    v1::DerivedArtifactDescriptor unset;
    EXPECT_TRUE(std::holds_alternative<std::monostate>(from_proto(unset).metadata));
}

// Covers the texture fields that from_proto checks or parses: the average colour, the pixel format
// name and the numbers sent as text.
TEST(DerivedArtifactConvert, TextureFieldsFromAPeer) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The average colour is taken whole or not at all: exactly four values, each from 0 to 1. One
    // bad value, such as 1.5 or NaN, discards the other three as well, with no clamping.
    const struct {
        const char* what;
        std::vector<float> values;
        bool taken;
    } averages[] = {
        {"four values in range", {0.0f, 0.5f, 1.0f, 1.0f}, true},
        {"three values", {0.1f, 0.2f, 0.3f}, false},
        {"five values", {0.1f, 0.2f, 0.3f, 0.4f, 0.5f}, false},
        {"1.5", {0.1f, 1.5f, 0.3f, 0.4f}, false},
        {"negative", {0.1f, -0.01f, 0.3f, 0.4f}, false},
        {"NaN", {0.1f, nan, 0.3f, 0.4f}, false},
        {"infinity", {inf, 0.2f, 0.3f, 0.4f}, false},
        {"none", {}, false},
    };
    for (const auto& c : averages) {
        v1::DerivedArtifactDescriptor message;
        for (float v : c.values) message.mutable_texture()->add_average_rgba(v);
        // Selects the texture member even when the loop added nothing. Without it the "none" row
        // would leave the oneof unset, and std::get below would throw.
        message.mutable_texture();
        // Kept in a named variable because the reference taken next points into its metadata.
        const auto record = from_proto(message);
        const auto& texture = std::get<tovel::TextureArtifactMetadata>(record.metadata);
        ASSERT_EQ(texture.average_rgba.has_value(), c.taken) << c.what;
        if (c.taken) {
            // The literal repeats the values of the first row, the one row marked as taken.
            // Another accepted row would need its own expected value.
            EXPECT_EQ(*texture.average_rgba, (std::array<float, 4>{0.0f, 0.5f, 1.0f, 1.0f}));
        }
    }

    // Names match exactly, so other capitals or a trailing blank give unknown. The text "unknown"
    // gives the same result as an empty name.
    const struct {
        const char* pixel_format;
        tovel::TextureArtifactEncoding encoding;
    } formats[] = {
        {"ktx2-bc7", tovel::TextureArtifactEncoding::ktx2_bc7},
        {"KTX2-BC7", tovel::TextureArtifactEncoding::unknown},
        {"ktx2-bc7 ", tovel::TextureArtifactEncoding::unknown},
        {"unknown", tovel::TextureArtifactEncoding::unknown},
        {"", tovel::TextureArtifactEncoding::unknown},
    };
    for (const auto& f : formats) {
        v1::DerivedArtifactDescriptor message;
        message.mutable_texture()->set_pixel_format(f.pixel_format);
        EXPECT_EQ(std::get<tovel::TextureArtifactMetadata>(from_proto(message).metadata).encoding, f.encoding)
            << f.pixel_format;
    }

    // Colour space, semantic and alpha mode are numbers in text; 32 bits kept.
    v1::DerivedArtifactDescriptor message;
    message.mutable_texture()->set_color_space("1");
    // Text that is not a number reads as color and raises no error.
    message.mutable_texture()->set_semantic("srgb");
    message.mutable_texture()->set_alpha_mode("4294967299");  // 2^32 + 3
    const auto record = from_proto(message);
    const auto& texture = std::get<tovel::TextureArtifactMetadata>(record.metadata);
    EXPECT_EQ(texture.color_space, 1u);
    EXPECT_EQ(texture.semantic, tovel::TextureArtifactSemantic::color);
    EXPECT_EQ(texture.alpha_mode, tovel::TextureArtifactAlphaMode::coverage);
}

// Covers lists of the wrong length, an older encoding name, and an audio part that is present but
// empty.
TEST(DerivedArtifactConvert, MeshAndAudioFieldsFromAPeer) {
    v1::DerivedArtifactDescriptor gpu;
    gpu.mutable_gpu_mesh()->set_encoding("gpu-mesh-world-lit-v1");
    // Short lists are padded with zeros and long ones cut to their first three values: 2.5 alone
    // gives {2.5, 0, 0}, and 1 to 5 give {1, 2, 3}. This is looser than the average colour, which
    // is dropped when its count is wrong.
    gpu.mutable_gpu_mesh()->add_bounds_center(2.5f);
    for (float v : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f}) gpu.mutable_gpu_mesh()->add_bounds_dimensions(v);
    const auto gpu_record = from_proto(gpu);
    const auto& mesh = std::get<tovel::GpuMeshArtifactMetadata>(gpu_record.metadata);
    EXPECT_EQ(mesh.encoding, tovel::GpuMeshArtifactEncoding::packed_world_lit_v2);
    EXPECT_EQ(mesh.bounds_center, (std::array<float, 3>{2.5f, 0.0f, 0.0f}));
    EXPECT_EQ(mesh.bounds_dimensions, (std::array<float, 3>{1.0f, 2.0f, 3.0f}));
    // The older name is read but the current one is written back.
    EXPECT_EQ(to_proto(gpu_record).gpu_mesh().encoding(), "gpu-mesh-packed-world-lit-v2");

    v1::DerivedArtifactDescriptor physics;
    physics.mutable_physics_mesh()->set_encoding("portable-static-mesh-v1");
    EXPECT_EQ(std::get<tovel::PhysicsMeshArtifactMetadata>(from_proto(physics).metadata).encoding,
              tovel::PhysicsMeshArtifactEncoding::portable_static_mesh_v1);

    // Empty names fall back; every number is taken as sent, zero included,
    // so the record's own defaults (48000 Hz, 960 frames, vbr) do not survive.
    v1::DerivedArtifactDescriptor audio;
    // Creates an empty audio part. Merely choosing the oneof member is enough for from_proto to
    // build audio metadata.
    audio.mutable_audio();
    const auto audio_record = from_proto(audio);
    const auto& sound = std::get<tovel::AudioArtifactMetadata>(audio_record.metadata);
    EXPECT_EQ(sound.codec, "opus");
    EXPECT_EQ(sound.container, "ogg");
    EXPECT_EQ(sound.sample_rate, 0u);
    EXPECT_EQ(sound.packet_duration_frames, 0u);
    EXPECT_EQ(sound.seek_preroll_frames, 0u);
    EXPECT_FALSE(sound.vbr);
    // Unlike codec and container, a missing encoding gets no usable fallback.
    EXPECT_EQ(sound.encoding, tovel::AudioArtifactEncoding::unknown);
}

// Writing fails as a whole when one text is not valid UTF-8, and the error gives the full name of
// the message and field, so the culprit can be found in a large record.
TEST(DerivedArtifactConvert, RefusesTextsThatAreNotUtf8) {
    auto record = full_descriptor();
    // 0xC3 opens a two-byte sequence whose second byte is absent. The bad text sits in the second
    // dependency, so a check of the first entry alone would miss it.
    record.dependencies[1].artifact_id = std::string("a\xC3", 2);
    try {
        (void)to_proto(record);
        FAIL() << "a descriptor with a cut-off UTF-8 sequence was written";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(),
                     "tovel.protocol.v1.DerivedArtifactDependency.artifact_id is not valid UTF-8");
    }
}

}  // namespace

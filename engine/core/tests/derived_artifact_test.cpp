/*
 * Checks the numeric values, text names and defaults that stored artifact records depend on. Enum
 * values are cast from plain numbers, turned into text and looked up again, so a renumbered enum
 * or a changed spelling fails here. The lookups are strict, while the conversions to text accept
 * any number and fall back to a fixed word. The last two tests check the values of
 * default-constructed records and the unit of the time stamp. The tests share no state and can run
 * in any order.
 */
#include "engine/core/artifacts/derived_artifact.hpp"
#include "engine/core/artifacts/runtime_capabilities.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

namespace tovel {
namespace {

// The position in the array is the numeric enum value, so inserting or reordering an encoding
// breaks the match even when each name is still spelled correctly.
TEST(TextureEncodingNames, EveryValueRoundTripsThroughItsName) {
    const std::array<const char*, 11> names = {"unknown",  "ktx2-uastc", "ktx2-astc-4x4", "ktx2-astc-6x6",
                                               "ktx2-bc7", "ktx2-bc5",   "ktx2-bc4",      "ktx2-etc2",
                                               "ktx2-eac", "ktx2-rgba8", "rgba8-mip-tail"};
    for (std::uint32_t value = 0; value < names.size(); ++value) {
        const auto encoding = static_cast<TextureArtifactEncoding>(value);
        EXPECT_EQ(to_string(encoding), names[value]) << value;
        // Zero converts to "unknown", but that text is not accepted as input: the lookup returns
        // no value for it, so there is no round trip to check.
        if (value == 0) continue;
        EXPECT_EQ(texture_encoding_from_string(names[value]), encoding) << names[value];
    }
}

// The numbers 11, 2, 2 and 3 are the first ones past the end of each enum. Together with the
// largest 32-bit value they show that conversion to text is bounded and does not index a table
// with an unchecked number.
TEST(EncodingNames, ValuesOutsideTheTablesAreUnknown) {
    EXPECT_EQ(to_string(static_cast<TextureArtifactEncoding>(11)), "unknown");
    EXPECT_EQ(to_string(static_cast<TextureArtifactEncoding>(0xffffffffu)), "unknown");
    EXPECT_EQ(to_string(AudioArtifactEncoding::unknown), "unknown");
    EXPECT_EQ(to_string(static_cast<AudioArtifactEncoding>(2)), "unknown");
    EXPECT_EQ(to_string(GpuMeshArtifactEncoding::unknown), "unknown");
    EXPECT_EQ(to_string(static_cast<GpuMeshArtifactEncoding>(2)), "unknown");
    EXPECT_EQ(to_string(PhysicsMeshArtifactEncoding::unknown), "unknown");
    EXPECT_EQ(to_string(static_cast<PhysicsMeshArtifactEncoding>(3)), "unknown");
}

// Each row goes through all four lookups, so a name must be accepted by its own kind and refused
// by the other three.
TEST(EncodingNames, LookupMatchesWholeTextByteForByte) {
    struct Case {
        std::string text;
        // The expected enum value as a number; an empty optional means that the lookup must refuse
        // the text.
        std::optional<std::uint32_t> texture, audio, gpu_mesh, physics_mesh;
    };
    // Near misses differ by case, by a space at either end, or by being only part of a name. The
    // row with an explicit length of 9 keeps the trailing zero byte; without the length the string
    // would stop after 8 characters and equal the first row. Two GPU mesh names map to 1, and the
    // similar "packed" v1 spelling maps to nothing.
    const Case cases[] = {
        {"ktx2-bc7", 4, {}, {}, {}},
        {"KTX2-BC7", {}, {}, {}, {}},
        {"ktx2-bc7 ", {}, {}, {}, {}},
        {" ktx2-bc7", {}, {}, {}, {}},
        {"ktx2", {}, {}, {}, {}},
        {std::string("ktx2-bc7\0", 9), {}, {}, {}, {}},
        {"rgba8-mip-tail", 10, {}, {}, {}},
        {"unknown", {}, {}, {}, {}},
        {"", {}, {}, {}, {}},
        {"ogg-opus", {}, 1, {}, {}},
        {"OGG-OPUS", {}, {}, {}, {}},
        {"opus", {}, {}, {}, {}},
        {"gpu-mesh-packed-world-lit-v2", {}, {}, 1, {}},
        {"gpu-mesh-world-lit-v1", {}, {}, 1, {}},
        {"gpu-mesh-packed-world-lit-v1", {}, {}, {}, {}},
        {"jolt-static-mesh-v1", {}, {}, {}, 1},
        {"portable-static-mesh-v1", {}, {}, {}, 2},
        {"portable-static-mesh", {}, {}, {}, {}},
    };
    // The lookups return optionals of four different enum types. A generic lambda reduces them to
    // one optional number type, so a single table can hold the expectations for all of them.
    auto as_number = [](auto value) -> std::optional<std::uint32_t> {
        if (!value) return std::nullopt;
        return static_cast<std::uint32_t>(*value);
    };
    for (const auto& c : cases) {
        // The quotes in the failure message make leading and trailing spaces visible.
        EXPECT_EQ(as_number(texture_encoding_from_string(c.text)), c.texture) << '"' << c.text << '"';
        EXPECT_EQ(as_number(audio_encoding_from_string(c.text)), c.audio) << '"' << c.text << '"';
        EXPECT_EQ(as_number(gpu_mesh_encoding_from_string(c.text)), c.gpu_mesh) << '"' << c.text << '"';
        EXPECT_EQ(as_number(physics_mesh_encoding_from_string(c.text)), c.physics_mesh) << '"' << c.text << '"';
    }
}

// Both GPU mesh names lead to the same enum value, so the older spelling is lost on reading: v1
// goes in and v2 comes out. Dropping v1 from the lookup would make records that carry it
// unreadable.
TEST(EncodingNames, OlderGpuMeshNameIsReadButNeverWritten) {
    const auto read = gpu_mesh_encoding_from_string("gpu-mesh-world-lit-v1");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(to_string(*read), "gpu-mesh-packed-world-lit-v2");
    EXPECT_EQ(to_string(PhysicsMeshArtifactEncoding::portable_static_mesh_v1), "portable-static-mesh-v1");
    EXPECT_EQ(to_string(AudioArtifactEncoding::ogg_opus), "ogg-opus");
}

// Here zero is a real semantic, "color", so the loop needs no exception for it. Numbers past the
// table also become "color", yet an unmatched text gives no value, which leaves the caller to
// decide what to do.
TEST(TextureSemanticNames, UsageTextsNameSemanticsExactly) {
    const std::array<const char*, 9> names = {"color",  "normal", "roughness", "metallic", "scalar",
                                              "mask",   "ui",     "emissive",  "hdr-color"};
    for (std::uint32_t value = 0; value < names.size(); ++value) {
        const auto semantic = static_cast<TextureArtifactSemantic>(value);
        EXPECT_EQ(texture_semantic_name(semantic), names[value]);
        EXPECT_EQ(texture_semantic_from_usage(names[value]), semantic);
    }
    EXPECT_EQ(texture_semantic_name(static_cast<TextureArtifactSemantic>(9)), "color");
    EXPECT_EQ(texture_semantic_name(static_cast<TextureArtifactSemantic>(0xffffffffu)), "color");
    for (const char* other : {"", "Normal", "NORMAL", "render", "hdr_color", "color "}) {
        EXPECT_FALSE(texture_semantic_from_usage(other).has_value()) << other;
    }
}

// A const object without an initialiser compiles only if its type supplies its own defaults, so
// these declarations also guard against a plain member being added without one.
TEST(DerivedArtifactRecords, DefaultsAreTheDocumentedOnes) {
    const DerivedArtifactDescriptor descriptor;
    EXPECT_FALSE(descriptor.logical_asset_id.is_set());
    EXPECT_EQ(descriptor.asset_kind, AssetKind::unknown);
    EXPECT_EQ(descriptor.state, DerivedArtifactState::cooking);
    // Index 0 is the first alternative of the variant, meaning that no specific metadata has been
    // stored yet.
    EXPECT_EQ(descriptor.metadata.index(), 0u);
    EXPECT_TRUE(descriptor.artifact_id.empty());
    EXPECT_TRUE(descriptor.usage_semantic.empty());
    EXPECT_TRUE(descriptor.runtime_requirements.empty());
    EXPECT_TRUE(descriptor.dependencies.empty());
    EXPECT_EQ(descriptor.download_size, 0u);
    EXPECT_EQ(descriptor.source_generation, 0u);

    const AudioArtifactMetadata audio;
    EXPECT_EQ(audio.codec, "opus");
    EXPECT_EQ(audio.container, "ogg");
    EXPECT_EQ(audio.sample_rate, 48000u);
    // At 48000 frames per second, 960 frames last 20 ms and the preroll of 3840 frames lasts 80
    // ms, which is four packets.
    EXPECT_EQ(audio.packet_duration_frames, 960u);
    EXPECT_EQ(audio.seek_preroll_frames, 3840u);
    EXPECT_TRUE(audio.vbr);
    EXPECT_FALSE(audio.has_loop);
    EXPECT_EQ(audio.channels, 0u);

    const RuntimeCapabilities capabilities;
    EXPECT_TRUE(capabilities.texture.rgba8);
    // One compressed format switched on by default would make the whole expression true. Plain
    // rgba8 is the only texture format assumed without being reported.
    EXPECT_FALSE(capabilities.texture.basis_uastc_transcode || capabilities.texture.astc_4x4 ||
                 capabilities.texture.astc_6x6 || capabilities.texture.bc7 || capabilities.texture.bc5 ||
                 capabilities.texture.bc4 || capabilities.texture.etc2 || capabilities.texture.eac);
    EXPECT_EQ(capabilities.texture.max_dimension_2d, 4096u);
    EXPECT_EQ(capabilities.texture.max_mip_count, 16u);
    EXPECT_TRUE(capabilities.mesh.uint32_indices && capabilities.mesh.normalized_vertex_formats &&
                capabilities.mesh.half_float_vertices);
    EXPECT_FALSE(capabilities.mesh.mesh_shaders);
    EXPECT_EQ(capabilities.mesh.max_vertex_attributes, 16u);
    EXPECT_EQ(capabilities.mesh.max_vertex_stride, 256u);
    EXPECT_TRUE(capabilities.audio.codecs.empty());
    EXPECT_EQ(capabilities.audio.max_channels, 2u);
    EXPECT_EQ(capabilities.audio.max_sample_rate, 192000u);
    EXPECT_EQ(capabilities.audio.preferred_sample_rate, 48000u);
    EXPECT_EQ(capabilities.limits, RuntimeResourceLimits{});
    EXPECT_EQ(capabilities.graphics_api, 0u);
}

// The stamp is taken between two clock readings cut to whole milliseconds in the same way. All
// three may fall in the same millisecond, so the bounds include equality. The order relies on the
// system clock not being set back in between.
TEST(UnixTime, MillisecondsFollowTheSystemClock) {
    const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    const auto stamp = unix_time_milliseconds();
    const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    EXPECT_GE(stamp, static_cast<std::uint64_t>(before));
    EXPECT_LE(stamp, static_cast<std::uint64_t>(after));
}

}  // namespace
}  // namespace tovel

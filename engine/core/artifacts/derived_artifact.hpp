#pragma once

// Records that describe the derived representations of a cooked asset: a KTX2
// texture in one block format, an Ogg Opus sound, a packed GPU mesh, a static
// collision mesh. They are plain values; the manifest codec stores lists of
// them, the recipe keys are computed from DerivedArtifactRecipe, and selection
// picks one descriptor for a runtime.
//
// Every enumeration here is a 32-bit number that decoders store as read, so a
// value outside the named enumerators is legal and must survive a round trip.

#include "engine/core/ids/stable_id.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tovel {

// The same numbers as the wire enumeration of asset kinds.
enum class AssetKind : std::uint32_t {
    unknown = 0,
    texture = 1,
    mesh = 2,
    sound = 3,
    animation = 4,
    script = 5,
    material = 6,
    font = 7,
};

// The engine numbers are one less than the wire numbers; the transport shifts them.
enum class DerivedArtifactState : std::uint32_t {
    ready = 0,    // bytes exist and can be fetched
    cooking = 1,  // being produced, or waiting to be
    failed = 2,   // production failed; the descriptor's diagnostic says why
};

enum class TextureArtifactEncoding : std::uint32_t {
    unknown = 0,
    ktx2_uastc = 1,
    ktx2_astc_4x4 = 2,
    ktx2_astc_6x6 = 3,
    ktx2_bc7 = 4,
    ktx2_bc5 = 5,
    ktx2_bc4 = 6,
    ktx2_etc2 = 7,
    ktx2_eac = 8,
    ktx2_rgba8 = 9,
    rgba8_mip_tail = 10,
};

enum class AudioArtifactEncoding : std::uint32_t {
    unknown = 0,
    ogg_opus = 1,
};

enum class GpuMeshArtifactEncoding : std::uint32_t {
    unknown = 0,
    packed_world_lit_v2 = 1,
};

enum class PhysicsMeshArtifactEncoding : std::uint32_t {
    unknown = 0,
    jolt_static_mesh_v1 = 1,
    portable_static_mesh_v1 = 2,
};

// The numbers match the usage texts a runtime asks with ("color", "normal", ...).
enum class TextureArtifactSemantic : std::uint32_t {
    color = 0,
    normal = 1,
    roughness = 2,
    metallic = 3,
    scalar = 4,
    mask = 5,
    ui = 6,
    emissive = 7,
    hdr_color = 8,
};

// Only these three values are produced. Selection compares them for equality;
// code that needs a name calls every value other than 1 and 3 "opaque".
enum class TextureArtifactAlphaMode : std::uint32_t {
    opaque = 0,
    straight = 1,
    coverage = 3,
};

struct DerivedArtifactDependency {
    StableAssetId logical_asset_id;
    std::string artifact_id;
    std::string content_key;

    friend bool operator==(const DerivedArtifactDependency&, const DerivedArtifactDependency&) = default;
};

struct TextureArtifactLevelMetadata {
    std::uint32_t level = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t byte_offset = 0;   // where the level's bytes start in the artifact
    std::uint64_t byte_size = 0;     // stored (possibly supercompressed) size
    std::uint64_t decoded_size = 0;  // size once decoded

    friend bool operator==(const TextureArtifactLevelMetadata&, const TextureArtifactLevelMetadata&) = default;
};

struct TextureArtifactMetadata {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t mip_count = 0;
    TextureArtifactEncoding encoding = TextureArtifactEncoding::unknown;
    std::uint32_t color_space = 0;
    TextureArtifactSemantic semantic = TextureArtifactSemantic::color;
    TextureArtifactAlphaMode alpha_mode = TextureArtifactAlphaMode::opaque;
    std::uint32_t block_width = 0;
    std::uint32_t block_height = 0;
    std::uint32_t bytes_per_block = 0;
    bool hdr = false;
    std::uint32_t maximum_dimension = 0;  // 0 means the larger of width and height
    std::uint32_t supercompression_scheme = 0;
    bool range_addressable = false;
    std::optional<std::array<float, 4>> average_rgba;  // red, green, blue, alpha in 0..1
    std::vector<TextureArtifactLevelMetadata> levels;

    friend bool operator==(const TextureArtifactMetadata&, const TextureArtifactMetadata&) = default;
};

struct AudioArtifactSeekPoint {
    std::uint64_t byte_offset = 0;  // start of an Ogg page within the artifact
    std::uint64_t granule_position = 0;

    friend bool operator==(const AudioArtifactSeekPoint&, const AudioArtifactSeekPoint&) = default;
};

struct AudioArtifactMetadata {
    AudioArtifactEncoding encoding = AudioArtifactEncoding::unknown;
    std::string codec = "opus";
    std::string container = "ogg";
    std::uint32_t sample_rate = 48000;
    std::uint32_t channels = 0;
    std::string channel_mapping;
    std::uint64_t frame_count = 0;  // audible length, one sample per channel
    std::uint64_t duration_microseconds = 0;
    std::uint32_t packet_duration_frames = 960;
    std::uint32_t target_bitrate = 0;
    std::uint32_t measured_bitrate = 0;
    std::uint32_t pre_skip_frames = 0;
    std::uint32_t end_trim_frames = 0;
    std::uint32_t seek_preroll_frames = 3840;
    std::uint32_t ogg_page_count = 0;
    std::uint64_t final_granule_position = 0;
    std::int32_t output_gain_q8 = 0;  // dB with 8 fraction bits, as in the Opus header
    std::vector<AudioArtifactSeekPoint> seek_index;  // ascending
    bool vbr = true;
    bool has_loop = false;
    std::uint64_t loop_start_frame = 0;
    std::uint64_t loop_end_frame = 0;
    std::uint64_t encoded_download_size = 0;
    std::uint64_t decoded_working_set_size = 0;
    std::string encoder_name;
    std::string encoder_version;

    friend bool operator==(const AudioArtifactMetadata&, const AudioArtifactMetadata&) = default;
};

struct GpuMeshArtifactChunkMetadata {
    std::uint32_t kind = 0;
    std::uint32_t lod = 0;
    std::uint64_t byte_offset = 0;
    std::uint64_t byte_size = 0;
    std::uint64_t decoded_size = 0;
    std::uint32_t alignment = 0;

    friend bool operator==(const GpuMeshArtifactChunkMetadata&, const GpuMeshArtifactChunkMetadata&) = default;
};

struct GpuMeshArtifactMetadata {
    GpuMeshArtifactEncoding encoding = GpuMeshArtifactEncoding::unknown;
    std::uint32_t artifact_version = 0;
    std::uint32_t vertex_layout_version = 0;
    std::uint32_t index_format = 0;
    std::uint32_t vertex_stride = 0;  // bytes per vertex
    std::uint32_t skin_stride = 0;    // bytes per skinning record
    std::uint32_t vertex_count = 0;
    std::uint32_t index_count = 0;
    std::uint32_t joint_count = 0;
    std::uint32_t animation_frame_count = 0;
    std::uint32_t lod_count = 0;
    std::array<float, 3> bounds_center{};
    std::array<float, 3> bounds_dimensions{};
    float animation_duration_seconds = 0.0f;
    std::vector<GpuMeshArtifactChunkMetadata> chunks;

    friend bool operator==(const GpuMeshArtifactMetadata&, const GpuMeshArtifactMetadata&) = default;
};

struct PhysicsMeshArtifactMetadata {
    PhysicsMeshArtifactEncoding encoding = PhysicsMeshArtifactEncoding::unknown;
    std::uint32_t artifact_version = 0;
    std::string backend_version;  // version text of the physics backend it was made for
    std::uint32_t vertex_count = 0;
    std::uint32_t triangle_count = 0;
    std::array<float, 3> bounds_center{};
    std::array<float, 3> bounds_dimensions{};
    bool per_triangle_user_data = false;

    friend bool operator==(const PhysicsMeshArtifactMetadata&, const PhysicsMeshArtifactMetadata&) = default;
};

// The alternative index is the metadata kind number the manifest stores:
// 0 none, 1 texture, 2 audio, 3 GPU mesh, 4 physics mesh. Keep this order.
using DerivedArtifactMetadata = std::variant<std::monostate, TextureArtifactMetadata, AudioArtifactMetadata,
                                             GpuMeshArtifactMetadata, PhysicsMeshArtifactMetadata>;

// One derived representation of one asset.
struct DerivedArtifactDescriptor {
    StableAssetId logical_asset_id;
    AssetKind asset_kind = AssetKind::unknown;
    std::uint64_t source_generation = 0;  // content hash of the source it was made from; 0 means none
    std::string usage_semantic;           // "normal", "render", "collision", "sound", ...; empty: any usage
    std::string artifact_id;
    std::string representation;
    std::string recipe_key;
    std::string production_key;
    std::string producer;
    std::string producer_version;
    std::vector<std::string> runtime_requirements;
    std::string quality_profile;
    std::string content_hash;
    std::string content_key;
    std::string content_url;
    std::uint64_t download_size = 0;
    std::uint64_t runtime_resident_size = 0;
    DerivedArtifactState state = DerivedArtifactState::cooking;
    std::vector<DerivedArtifactDependency> dependencies;
    DerivedArtifactMetadata metadata;
    std::string diagnostic;
    std::uint32_t attempt_count = 0;
    std::uint64_t created_unix_ms = 0;
    std::uint64_t updated_unix_ms = 0;

    friend bool operator==(const DerivedArtifactDescriptor&, const DerivedArtifactDescriptor&) = default;
};

// The inputs that determine an artifact; its keys and "RECP" form live in
// derived_artifact_recipe.hpp.
struct DerivedArtifactRecipe {
    StableAssetId logical_asset_id;
    AssetKind asset_kind = AssetKind::unknown;
    std::string source_content_key;
    std::uint64_t source_generation = 0;
    std::string representation;
    std::string producer;
    std::string producer_version;
    std::string quality_profile;
    std::vector<std::pair<std::string, std::string>> parameters;  // (name, value)
    std::vector<DerivedArtifactDependency> dependencies;

    friend bool operator==(const DerivedArtifactRecipe&, const DerivedArtifactRecipe&) = default;
};

// Encoding names. The views point at constant text that lives for the whole
// program. Lookups compare the whole text byte for byte: no case folding, no
// trimming, no prefixes; "unknown" and "" name nothing.
[[nodiscard]] std::string_view to_string(TextureArtifactEncoding encoding);
[[nodiscard]] std::optional<TextureArtifactEncoding> texture_encoding_from_string(std::string_view name);
[[nodiscard]] std::string_view to_string(AudioArtifactEncoding encoding);
[[nodiscard]] std::optional<AudioArtifactEncoding> audio_encoding_from_string(std::string_view name);
// Reads the older name "gpu-mesh-world-lit-v1" too, but only ever writes the current one.
[[nodiscard]] std::string_view to_string(GpuMeshArtifactEncoding encoding);
[[nodiscard]] std::optional<GpuMeshArtifactEncoding> gpu_mesh_encoding_from_string(std::string_view name);
[[nodiscard]] std::string_view to_string(PhysicsMeshArtifactEncoding encoding);
[[nodiscard]] std::optional<PhysicsMeshArtifactEncoding> physics_mesh_encoding_from_string(std::string_view name);

// The usage text of a texture semantic; values outside 1 to 8 name "color".
[[nodiscard]] std::string_view texture_semantic_name(TextureArtifactSemantic semantic);
// The semantic a usage text names, byte for byte; no value for any other text
// (including "" and the names in other cases).
[[nodiscard]] std::optional<TextureArtifactSemantic> texture_semantic_from_usage(std::string_view usage);

// The system clock in whole milliseconds since the Unix epoch: the stamp for
// created_unix_ms and updated_unix_ms.
[[nodiscard]] std::uint64_t unix_time_milliseconds();

}  // namespace tovel

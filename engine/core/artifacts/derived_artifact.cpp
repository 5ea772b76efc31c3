/*
 * Translates artifact enums to and from the names used for them in text, and supplies a
 * millisecond time stamp. Tables are indexed by enumerator value, so one array serves both
 * directions; enums with a single named value are compared directly. Text that matches no name
 * gives an empty result, while an unlisted encoding value prints as "unknown".
 */
#include "engine/core/artifacts/derived_artifact.hpp"

#include <chrono>

namespace tovel {
namespace {

// Index = enumerator value. The texture lookup walks 1..10 in order and takes
// the first match, so a name listed twice would resolve to its lower value.
constexpr std::array<std::string_view, 11> kTextureEncodingNames = {
    "unknown",       "ktx2-uastc", "ktx2-astc-4x4", "ktx2-astc-6x6", "ktx2-bc7", "ktx2-bc5",
    "ktx2-bc4",      "ktx2-etc2",  "ktx2-eac",      "ktx2-rgba8",    "rgba8-mip-tail",
};

// The position is the enumerator value here too, so a new name goes at the index of its
// enumerator; inserting one in the middle would shift the meaning of those after it.
constexpr std::array<std::string_view, 3> kPhysicsMeshEncodingNames = {
    "unknown",
    "jolt-static-mesh-v1",
    "portable-static-mesh-v1",
};

// Unlike the encoding tables, index 0 is a real value here, "color", so this table must not go
// through value_in, which skips index 0.
constexpr std::array<std::string_view, 9> kTextureSemanticNames = {
    "color", "normal", "roughness", "metallic", "scalar", "mask", "ui", "emissive", "hdr-color",
};

constexpr std::string_view kUnknown = "unknown";

template <class Enum, std::size_t N>
std::string_view name_in(const std::array<std::string_view, N>& names, Enum value) {
    // The unsigned cast turns a negative value into a large one, so the single bound test covers
    // both ends. A texture encoding of 11 is past the 11 names (0 to 10) and gives "unknown".
    const auto index = static_cast<std::uint32_t>(value);
    return index < N ? names[index] : kUnknown;
}

// Index 0 is "unknown" in every table, and "unknown" names no value.
template <class Enum, std::size_t N>
std::optional<Enum> value_in(const std::array<std::string_view, N>& names, std::string_view name) {
    // The match is exact, including case. "ktx2-bc7" is found at index 4 and becomes the
    // enumerator with value 4.
    for (std::size_t i = 1; i < N; ++i) {
        if (names[i] == name) return static_cast<Enum>(i);
    }
    return std::nullopt;
}

}  // namespace

std::string_view to_string(TextureArtifactEncoding encoding) {
    return name_in(kTextureEncodingNames, encoding);
}

std::optional<TextureArtifactEncoding> texture_encoding_from_string(std::string_view name) {
    return value_in<TextureArtifactEncoding>(kTextureEncodingNames, name);
}

std::string_view to_string(AudioArtifactEncoding encoding) {
    return encoding == AudioArtifactEncoding::ogg_opus ? std::string_view("ogg-opus") : kUnknown;
}

std::optional<AudioArtifactEncoding> audio_encoding_from_string(std::string_view name) {
    if (name == "ogg-opus") return AudioArtifactEncoding::ogg_opus;
    return std::nullopt;
}

std::string_view to_string(GpuMeshArtifactEncoding encoding) {
    return encoding == GpuMeshArtifactEncoding::packed_world_lit_v2 ? std::string_view("gpu-mesh-packed-world-lit-v2")
                                                                    : kUnknown;
}

std::optional<GpuMeshArtifactEncoding> gpu_mesh_encoding_from_string(std::string_view name) {
    // Artifacts cooked before the packed layout carry the older name; both
    // decode through the same reader.
    if (name == "gpu-mesh-packed-world-lit-v2" || name == "gpu-mesh-world-lit-v1") {
        // The mapping is not reversible for the older name: reading it and writing the result back
        // gives the packed name.
        return GpuMeshArtifactEncoding::packed_world_lit_v2;
    }
    return std::nullopt;
}

std::string_view to_string(PhysicsMeshArtifactEncoding encoding) {
    return name_in(kPhysicsMeshEncodingNames, encoding);
}

std::optional<PhysicsMeshArtifactEncoding> physics_mesh_encoding_from_string(std::string_view name) {
    return value_in<PhysicsMeshArtifactEncoding>(kPhysicsMeshEncodingNames, name);
}

std::string_view texture_semantic_name(TextureArtifactSemantic semantic) {
    const auto index = static_cast<std::uint32_t>(semantic);
    // A value outside the table falls back to "color" rather than "unknown", so the result is
    // always a name that texture_semantic_from_usage accepts.
    return index < kTextureSemanticNames.size() ? kTextureSemanticNames[index] : kTextureSemanticNames[0];
}

std::optional<TextureArtifactSemantic> texture_semantic_from_usage(std::string_view usage) {
    // Starts at 0 so that "color" can be found. A usage outside the table, such as "preview",
    // gives no semantic instead of falling back to color.
    for (std::size_t i = 0; i < kTextureSemanticNames.size(); ++i) {
        if (kTextureSemanticNames[i] == usage) return static_cast<TextureArtifactSemantic>(i);
    }
    return std::nullopt;
}

std::uint64_t unix_time_milliseconds() {
    // This is wall-clock time, which can jump when the system clock is set, so differences between
    // two stamps are not reliable durations.
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
    // A clock set before 1970 has no meaningful stamp in an unsigned count.
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

}  // namespace tovel

#pragma once

// Turning a downloaded texture artifact (a KTX2 file or a "TXFR" fragment of
// some mip levels) or a legacy RGBA8 image into one GPU-ready record: format,
// pixel bytes and a mip table, checked against what the device can take.
// Decode workers call these off the main thread; they keep no state.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/core/artifacts/derived_artifact.hpp"
#include "engine/core/artifacts/runtime_capabilities.hpp"
#include "engine/core/texture/texture_image_payload.hpp"
#include "libs/ktx/ktx2_result.hpp"

namespace tovel::runtime {

enum class TextureGpuFormat : std::uint32_t {
    rgba8_unorm = 1,
    rgba8_srgb = 2,
    bc7_unorm = 3,
    bc7_srgb = 4,
    bc5_unorm = 5,
    bc4_unorm = 6,
    etc2_rgba8_unorm = 7,
    etc2_rgba8_srgb = 8,
    eac_r11_unorm = 9,
    eac_rg11_unorm = 10,
    astc_4x4_unorm = 11,
    astc_4x4_srgb = 12,
    astc_6x6_unorm = 13,
    astc_6x6_srgb = 14,
};

struct PreparedTextureLevel {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t byte_offset = 0;  // into PreparedTextureArtifact::pixels
    std::uint64_t byte_size = 0;

    friend bool operator==(const PreparedTextureLevel&, const PreparedTextureLevel&) = default;
};

struct PreparedTextureArtifact {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    TextureGpuFormat format = TextureGpuFormat::rgba8_unorm;
    std::vector<std::byte> pixels;
    std::vector<PreparedTextureLevel> levels;  // level 0 first
};

[[nodiscard]] bool texture_gpu_format_compatible(TextureGpuFormat format, const TextureRuntimeCapabilities& capabilities);

// Throws `context` + ": " + the reader's text for any result but success.
void check_ktx(ktx::Ktx2Result result, std::string_view context);

[[nodiscard]] bool is_texture_artifact_fragment(std::span<const std::byte> bytes);

// A fragment or a KTX2 file; throws std::runtime_error with a fixed text.
[[nodiscard]] PreparedTextureArtifact prepare_texture_artifact(std::span<const std::byte> bytes,
                                                               const TextureArtifactMetadata& metadata,
                                                               const TextureRuntimeCapabilities& capabilities);

// One mip level's bytes, the input of the fragment writer.
struct TextureArtifactRange {
    std::uint32_t level = 0;
    std::span<const std::byte> bytes;
};

// The "TXFR" fragment of the given levels of a range-addressable artifact,
// levels in ascending order whatever order they come in.
[[nodiscard]] std::vector<std::byte> encode_texture_artifact_fragment(const TextureArtifactMetadata& metadata,
                                                                      std::span<const TextureArtifactRange> ranges);

// Moves the image's pixels into the result.
[[nodiscard]] PreparedTextureArtifact prepare_legacy_texture_artifact(TextureImage image);

}  // namespace tovel::runtime

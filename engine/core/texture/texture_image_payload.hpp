#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tovel {

enum class TextureColorSpace : std::uint32_t { linear = 0, srgb = 1 };

// An uncompressed RGBA8 image with its full mip chain, stored as the "VTXF"
// payload. Level i is max(1, width_(i-1) / 2) by max(1, height_(i-1) / 2)
// pixels; rows run from the bottom of the image to the top.
struct TextureImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t mip_count = 0;
    TextureColorSpace color_space = TextureColorSpace::linear;
    std::vector<std::byte> pixels;  // every level, level 0 first

    friend bool operator==(const TextureImage&, const TextureImage&) = default;
};

// The bytes of the whole chain, or `limit` + 1 once the sum passes `limit`,
// so a corrupt mip count costs at most 32 iterations of real halving.
[[nodiscard]] std::uint64_t texture_mip_chain_size(std::uint32_t width, std::uint32_t height, std::uint32_t mip_count,
                                                   std::uint64_t limit);

// Throws std::runtime_error("texture image contains invalid RGBA8 mip data")
// unless the sizes are non-zero and the pixels are exactly the chain.
[[nodiscard]] std::vector<std::byte> encode_texture_image_payload(const TextureImage& image);
// Refuses anything that is not exactly well formed, trailing bytes included.
[[nodiscard]] TextureImage decode_texture_image_payload(std::span<const std::byte> bytes);

}  // namespace tovel

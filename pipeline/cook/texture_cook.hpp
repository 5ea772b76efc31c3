#pragma once

// Turns an image file (anything the image library decodes) into an RGBA8
// TextureImage: rows stored bottom-up, level 0 held within a maximum size, and
// a full chain of smaller levels down to 1 x 1 made with a 2 x 2 box filter
// that averages in linear light for sRGB colour and renormalises normal maps.
//
// Failures never throw: the result is empty and the optional error text gets
// a fixed message.

#include "engine/core/texture/texture_image_payload.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tovel {

struct TextureCookSettings {
    std::uint32_t color_space = 0;  // 1: sRGB-encoded colour; anything else: linear
    // 1: tangent-space normal map; 2 to 5: non-colour data averaged linearly; else colour.
    std::uint32_t usage = 0;
    std::uint32_t alpha_mode = 0;  // 3: keep alpha-test coverage in smaller levels
    std::uint32_t mip_mode = 0;    // 2: level 0 only; else the full chain
    // Largest side of level 0; 0 acts as 1 and anything from 16384 up as 16384.
    std::uint32_t max_dimension = 4096;
    std::uint32_t reserved = 64;  // carried for the texture recipe; no cook step reads it
};

// Images of more pixels than this are refused from their header, before decoding.
inline constexpr std::uint64_t kMaxTexturePixels = std::uint64_t{1} << 26;

inline constexpr const char* kTextureSourceUnreadable = "texture source could not be read";
inline constexpr const char* kTextureSourceEmptyOrTooLarge = "texture source is empty or too large";
inline constexpr const char* kTextureFormatNotSupported = "texture format is not supported";
inline constexpr const char* kTextureTooLargeToCook = "texture image is too large to cook";

[[nodiscard]] std::optional<TextureImage> cook_texture_image(const std::filesystem::path& path,
                                                             TextureColorSpace color_space,
                                                             std::string* error = nullptr);
[[nodiscard]] std::optional<TextureImage> cook_texture_image(std::span<const std::byte> bytes,
                                                             TextureColorSpace color_space,
                                                             std::string* error = nullptr);
[[nodiscard]] std::optional<TextureImage> cook_texture_image(std::span<const std::byte> bytes,
                                                             const TextureCookSettings& settings,
                                                             std::string* error = nullptr);

// The next level of a `width` x `height` RGBA8 level: each side halves (sides
// below 3 become 1); for an odd side of 3 or more the last column or row is
// not sampled. `level` must hold width x height x 4 bytes.
[[nodiscard]] std::vector<std::byte> downsample_rgba8(std::span<const std::byte> level, std::uint32_t width,
                                                      std::uint32_t height, const TextureCookSettings& settings);

// The mean colour of level 0, in linear light for sRGB colour; none for an
// image whose bytes do not hold its level 0.
[[nodiscard]] std::optional<std::array<float, 4>> texture_average_rgba(const TextureImage& image,
                                                                       const TextureCookSettings& settings);

}  // namespace tovel

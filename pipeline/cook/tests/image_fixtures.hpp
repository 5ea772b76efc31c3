#pragma once

// Encoded test images made with the image library's own writers, so the
// texture tests work on real PNG, BMP, TGA and JPEG files of known content.

#include <stb_image_write.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tovel::test {

enum class ImageFormat { png, bmp, tga, jpg };

inline void append_to(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::byte>*>(context);
    const auto* bytes = static_cast<const std::byte*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

// `rgba` holds width x height x 4 bytes, rows from the top.
inline std::vector<std::byte> encode_image(ImageFormat format, int width, int height,
                                           const std::vector<std::uint8_t>& rgba) {
    std::vector<std::byte> out;
    switch (format) {
        case ImageFormat::png: stbi_write_png_to_func(append_to, &out, width, height, 4, rgba.data(), width * 4); break;
        case ImageFormat::bmp: stbi_write_bmp_to_func(append_to, &out, width, height, 4, rgba.data()); break;
        case ImageFormat::tga: stbi_write_tga_to_func(append_to, &out, width, height, 4, rgba.data()); break;
        case ImageFormat::jpg: stbi_write_jpg_to_func(append_to, &out, width, height, 4, rgba.data(), 90); break;
    }
    return out;
}

// Every texel the same colour.
inline std::vector<std::uint8_t> solid(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                       std::uint8_t a = 255) {
    std::vector<std::uint8_t> rgba;
    rgba.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (int i = 0; i < width * height; ++i) rgba.insert(rgba.end(), {r, g, b, a});
    return rgba;
}

// A smooth pattern, different in every channel, so flips and cuts land on varied data.
inline std::vector<std::uint8_t> gradient(int width, int height) {
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            rgba.insert(rgba.end(), {static_cast<std::uint8_t>(x * 255 / std::max(1, width - 1)),
                                     static_cast<std::uint8_t>(y * 255 / std::max(1, height - 1)),
                                     static_cast<std::uint8_t>((x * 37 + y * 91) & 0xff),
                                     static_cast<std::uint8_t>(255 - x * 10)});
        }
    }
    return rgba;
}

}  // namespace tovel::test

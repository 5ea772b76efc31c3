#include "pipeline/cook/preview_texel.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tovel {

namespace {
// The texel column or row of a wrapped coordinate; a coordinate that is not
// finite reads as 0 instead of reaching an integer conversion.
std::uint64_t texel_index(float t, std::uint32_t size) {
    double wrapped = static_cast<double>(t) - std::floor(static_cast<double>(t));
    if (!std::isfinite(wrapped)) wrapped = 0.0;
    const auto index = static_cast<std::uint64_t>(wrapped * size);
    return std::min<std::uint64_t>(index, size - 1);
}
}  // namespace

std::array<float, 4> preview_texel_color(const std::array<float, 4>& base_color, const TextureImage* image,
                                         const std::optional<std::array<float, 2>>& uv) {
    std::array<float, 4> color = base_color;
    if (!image || !uv || image->width == 0 || image->height == 0) return color;
    const std::uint64_t w = image->width;
    const std::uint64_t h = image->height;
    if (image->pixels.size() / 4 < w * h) return color;
    const std::uint64_t x = texel_index((*uv)[0], image->width);
    const std::uint64_t y = texel_index((*uv)[1], image->height);
    const std::size_t at = static_cast<std::size_t>((y * w + x) * 4);
    for (std::size_t k = 0; k < 4; ++k) color[k] *= std::to_integer<std::uint8_t>(image->pixels[at + k]) / 255.0f;
    return color;
}

}  // namespace tovel

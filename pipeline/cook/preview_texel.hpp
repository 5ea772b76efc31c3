#pragma once

// The colour a preview gives one triangle corner: the material's base colour
// times the texel of its base-colour image under the corner's texture
// coordinate (wrapped into [0, 1), nearest texel, first mip level).

#include "engine/core/texture/texture_image_payload.hpp"

#include <array>
#include <optional>

namespace tovel {

[[nodiscard]] std::array<float, 4> preview_texel_color(const std::array<float, 4>& base_color,
                                                       const TextureImage* image,
                                                       const std::optional<std::array<float, 2>>& uv);

}  // namespace tovel

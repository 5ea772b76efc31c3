#pragma once

// The images and views of the passes' render targets: 2D, one mip level,
// sample count 1. Each returns 0 when varev refuses it (and for a view of
// image 0), so a pass tests its handles and skips itself.

#include "libs/varev/gfx.h"

namespace tovel::runtime {

[[nodiscard]] sg_image make_target_image(int width, int height, sg_pixel_format format, bool depth, const char* label);
[[nodiscard]] sg_view make_attachment_view(sg_image image, bool depth, const char* label);
[[nodiscard]] sg_view make_texture_view(sg_image image, const char* label);

} // namespace tovel::runtime

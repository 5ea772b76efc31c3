#pragma once

// Bloom: the scene's colour above 1.0 is extracted at a quarter of the scene
// target's resolution, blurred down a chain of up to four levels and back
// up, and handed to the display composite through bloom_output_texture.
// Runs after an offscreen scene pass; frame thread only.

#include "libs/varev/gfx.h"

#include <array>

namespace tovel::runtime {

struct BloomLevelExtents {
    int count = 0;
    std::array<int, 4> widths{};
    std::array<int, 4> heights{};
};

// Level 0 is a quarter of the scene extent; level 1 (half of level 0) from
// 64 x 64, level 2 (half of level 1) from 128 x 128, level 3 (a quarter of
// level 1) from 256 x 256; every extent at least 1.
[[nodiscard]] BloomLevelExtents bloom_level_extents(int scene_width, int scene_height);

struct BloomTargets {
    int width = 0; // level 0
    int height = 0;
    int level_count = 0;
    std::array<int, 4> level_widths{};
    std::array<int, 4> level_heights{};
    std::array<sg_image, 4> images{};
    std::array<sg_view, 4> attachments{};
    std::array<sg_view, 4> textures{};
};

[[nodiscard]] BloomTargets& bloom_targets();
void destroy_bloom_targets();

// Draws the chain from the scene target's colour texture; sets
// bloom_output_texture when it completes, leaves it 0 when a precondition or
// a level is missing.
void draw_bloom_pass(sg_view scene_color, int scene_width, int scene_height);

void create_bloom_pipeline();
void destroy_bloom_pipeline();

} // namespace tovel::runtime

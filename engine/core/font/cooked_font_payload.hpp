#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tovel {

struct FontGlyph {
    std::uint32_t codepoint = 0;
    float advance = 0.0f;       // pixels at the font's pixel size
    std::int32_t x_offset = 0;  // bitmap left edge from the pen position
    std::int32_t y_offset = 0;  // bitmap top edge from the baseline
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t atlas_x = 0;  // the glyph's region in the atlas
    std::uint32_t atlas_y = 0;
    std::uint32_t atlas_width = 0;
    std::uint32_t atlas_height = 0;

    friend bool operator==(const FontGlyph&, const FontGlyph&) = default;
};

struct FontKerningPair {
    std::uint32_t first = 0;   // code point on the left
    std::uint32_t second = 0;  // code point on the right
    float advance = 0.0f;      // pixels added between them

    friend bool operator==(const FontKerningPair&, const FontKerningPair&) = default;
};

// A single-channel signed-distance-field glyph atlas with metrics and
// kerning, stored as the "VFNT" payload.
struct CookedFont {
    std::uint32_t atlas_width = 0;   // 1..4096
    std::uint32_t atlas_height = 0;  // 1..4096
    float pixel_size = 0.0f;         // glyph height the metrics are scaled to
    float ascent = 0.0f;
    float descent = 0.0f;  // negative below the baseline
    float line_gap = 0.0f;
    float sdf_on_edge = 0.0f;         // atlas value of the outline, as a fraction of 255
    float sdf_distance_scale = 0.0f;  // atlas value change per pixel of distance
    std::vector<FontGlyph> glyphs;
    std::vector<FontKerningPair> kerning_pairs;
    std::vector<std::byte> atlas;  // atlas_width x atlas_height bytes, row after row

    friend bool operator==(const CookedFont&, const CookedFont&) = default;
};

// Refuses a font its decoder would refuse, with the decoder's message.
[[nodiscard]] std::vector<std::byte> encode_cooked_font_payload(const CookedFont& font);
[[nodiscard]] CookedFont decode_cooked_font_payload(std::span<const std::byte> bytes);

}  // namespace tovel

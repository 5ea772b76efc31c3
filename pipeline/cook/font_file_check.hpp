#pragma once

// The glyph rasteriser trusts every offset and count in a font file. Before a
// font reaches it, these checks walk exactly the structures it reads (the
// table directory, the header, metric and location tables, the chosen
// character map, the kerning data and each glyph it will draw) and require
// every byte it would touch to lie inside the file.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>

namespace tovel {

// Where the checked tables lie, as absolute file offsets.
struct TrueTypeLayout {
    std::uint32_t font_start = 0;
    std::uint32_t num_glyphs = 0;
    std::uint32_t loca = 0;
    std::uint32_t glyf = 0;
    std::uint32_t index_to_loc_format = 0;  // 0: 16-bit offsets / 2, 1: 32-bit offsets
    std::int16_t ascent = 0;
    std::int16_t descent = 0;
    std::int16_t line_gap = 0;
    bool has_kerning = false;  // a kerning or glyph positioning table is present
};

// Checks the font that starts at `font_start` (the first font of a
// collection is found by the caller). None when anything the rasteriser reads
// outside glyph outlines could fall outside the file, when the font has no
// TrueType outlines, or when its vertical metrics are unusable (ascent not
// above descent).
[[nodiscard]] std::optional<TrueTypeLayout> check_truetype_font(std::span<const std::byte> file,
                                                                std::uint32_t font_start);

// Checks one glyph's outline, and the outlines of its components, against
// the file. Remembers what it has checked in `io_checked` (glyph -> composite
// depth), so shared components are walked once.
[[nodiscard]] bool check_truetype_glyph(std::span<const std::byte> file, const TrueTypeLayout& layout,
                                        std::uint32_t glyph,
                                        std::unordered_map<std::uint32_t, std::uint32_t>& io_checked);

}  // namespace tovel

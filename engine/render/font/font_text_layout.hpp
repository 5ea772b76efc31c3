#pragma once

// Layout of UI text with a cooked SDF font: UTF-8 decoding (bad sequences
// give U+FFFD), kerning, wrapping at spaces, truncation with an ellipsis,
// alignment, and the two triangles per glyph in clip space. Pure functions
// over a font's metrics; the GPU side is font_text_batches.

#include "engine/core/font/cooked_font_payload.hpp"

#include <array>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tovel::runtime {

// A font's lookups: the first glyph per code point wins; kerning by
// (left << 32 | right).
class FontFace {
public:
    explicit FontFace(const CookedFont& font);

    // The glyph of `code_point`, else the glyph of "?", else null.
    [[nodiscard]] const FontGlyph* glyph(std::uint32_t code_point) const;
    [[nodiscard]] float kerning(std::uint32_t left, std::uint32_t right) const;
    // Advances plus kerning with the previous code point, in atlas pixels.
    [[nodiscard]] float line_width(const std::vector<std::uint32_t>& code_points) const;
    [[nodiscard]] const CookedFont& font() const { return *font_; }

private:
    const CookedFont* font_;
    std::unordered_map<std::uint32_t, std::size_t> glyphs_;
    std::unordered_map<std::uint64_t, float> kerning_;
};

[[nodiscard]] std::vector<std::uint32_t> decode_utf8_text(std::string_view text);

// The text's lines for a box `max_width` atlas pixels wide holding
// `max_lines` lines; the last line carries the ellipsis when text was cut.
[[nodiscard]] std::vector<std::vector<std::uint32_t>> font_text_lines(const FontFace& face, std::string_view text,
                                                                      float max_width, int max_lines, bool wrap);

struct FontTextVertex {
    float x = 0.0f; // clip space
    float y = 0.0f;
    float u = 0.0f;
    float v = 0.0f;
    std::array<float, 4> color{};
};
static_assert(sizeof(FontTextVertex) == 32, "the font text vertex layout is 32 bytes");

struct FontTextBox {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    std::array<float, 4> color{1.0f, 1.0f, 1.0f, 1.0f};
    float font_size = 18.0f;
    std::uint32_t horizontal_align = 0; // 0 left, 1 centre, 2 right
    std::uint32_t vertical_align = 0;   // 0 top, 1 middle, 2 bottom
    bool wrap = false;
};

[[nodiscard]] std::vector<FontTextVertex> layout_font_text(const FontFace& face, std::string_view text,
                                                           const FontTextBox& box, int frame_width, int frame_height);

} // namespace tovel::runtime

/*
 * Checks text decoding, line breaking and quad layout against a five-glyph font whose metrics are
 * small enough to add up by hand, then the decoding of the built-in font. The tests build a
 * FontFace over a CookedFont that stays alive beside it, and pass the face to the line and layout
 * functions. Widths come from advances plus kerning, and the same widths decide breaks, ellipses
 * and alignment.
 */
#include "engine/render/font/builtin_font.hpp"
#include "engine/render/font/font_text_layout.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tovel::runtime {
namespace {

// Glyphs a, b, space, "?" and "."; 5 atlas pixels wide each; kerning a-b -1.
CookedFont test_font() {
    CookedFont font;
    font.atlas_width = 64;
    font.atlas_height = 16;
    font.pixel_size = 10.0f;
    font.ascent = 8.0f;
    font.descent = -2.0f;
    font.line_gap = 0.0f;
    std::uint32_t x = 0;
    // The space gets an advance but no size, so it moves the pen without giving a quad. Atlas
    // cells start 8 pixels apart, at 0, 8, 16, 24 and 32, which fits the 64-pixel atlas.
    for (const std::uint32_t cp : {'a', 'b', ' ', '?', '.'}) {
        FontGlyph g;
        g.codepoint = cp;
        g.advance = 5.0f;
        g.x_offset = 0;
        g.y_offset = -6;
        g.width = cp == ' ' ? 0 : 4;
        g.height = cp == ' ' ? 0 : 6;
        g.atlas_x = x;
        g.atlas_width = g.width;
        g.atlas_height = g.height;
        font.glyphs.push_back(g);
        x += 8;
    }
    font.kerning_pairs.push_back({'a', 'b', -1.0f});
    font.atlas.resize(64 * 16);
    return font;
}

using Lines = std::vector<std::vector<std::uint32_t>>;
// The test font has no glyph for this code point, so it measures 5 wide through the "?" fallback.
constexpr std::uint32_t kEllipsis = 0x2026;

TEST(FontText, DecodesUtf8WithReplacementCharacters) {
    // Two bytes make one code point: the low bits 00011 of C3 and 101001 of A9 join to 0xE9.
    EXPECT_EQ(decode_utf8_text("a\xC3\xA9"), (std::vector<std::uint32_t>{'a', 0xE9}));
    EXPECT_EQ(decode_utf8_text("\xE2\x82\xAC!"), (std::vector<std::uint32_t>{0x20AC, '!'}));
    // The literal is split because "a" is a hex digit and would otherwise be read as part of the
    // escape.
    EXPECT_EQ(decode_utf8_text("\xFF" "a"), (std::vector<std::uint32_t>{0xFFFD, 'a'}));
    // Only the broken lead byte is replaced; the "(" after it is kept as a character of its own. A
    // sequence cut off by the end of the text, as in the next check, gives one replacement, not
    // one for each byte.
    EXPECT_EQ(decode_utf8_text("\xC3("), (std::vector<std::uint32_t>{0xFFFD, '('}));
    EXPECT_EQ(decode_utf8_text("\xE2\x82"), (std::vector<std::uint32_t>{0xFFFD}));
    EXPECT_EQ(decode_utf8_text("\xF0\x9F\x98\x80"), (std::vector<std::uint32_t>{0x1F600}));
}

TEST(FontText, KerningAndQuestionMarkFallback) {
    const CookedFont font = test_font();
    const FontFace face(font);
    // 5 + 5 - 1 = 9. Kerning belongs to the ordered pair, so b before a keeps the full 10.
    EXPECT_EQ(face.line_width({'a', 'b'}), 9.0f);
    EXPECT_EQ(face.line_width({'b', 'a'}), 10.0f);
    EXPECT_EQ(face.glyph(0x20AC)->codepoint, static_cast<std::uint32_t>('?'));
}

TEST(FontText, LinesWrapTruncateAndEndWithAnEllipsis) {
    const CookedFont font = test_font();
    const FontFace face(font);
    struct Case {
        const char* text;
        float width;
        int lines;
        bool wrap;
        Lines expected;
    };
    const Case cases[] = {
        {"a\nb", 100, 1, false, {{'a', kEllipsis}}},                 // a line feed without wrap
        {"aa bb", 15, 3, true, {{'a', 'a'}, {'b', 'b'}}},            // broken at the space
        {"aaaa", 10, 3, true, {{'a', 'a'}, {'a', 'a'}}},             // a long word breaks inside
        {"a", 2, 3, true, {{'a'}}},                                  // one over-wide character stays
        {"aa bb aa", 15, 2, true, {{'a', 'a'}, {'b', 'b', kEllipsis}}},
        {"aaaa", 12, 1, false, {{'a', kEllipsis}}},                  // too wide without wrap
        {"a\r\nb", 100, 3, true, {{'a'}, {'b'}}},
    };
    // In "aa bb" at width 15, "aa " fills the line exactly and the next b would make 20, so the
    // line breaks and the space is dropped. In "aaaa" at 12 without wrap, "a" and the ellipsis
    // take 10, while a second a would need 15.
    for (const Case& c : cases) EXPECT_EQ(font_text_lines(face, c.text, c.width, c.lines, c.wrap), c.expected) << c.text;
}

TEST(FontText, GlyphQuadsInClipSpace) {
    const CookedFont font = test_font();
    const FontFace face(font);
    FontTextBox box;
    box.width = 100;
    box.height = 20;
    box.font_size = 10.0f; // scale 1
    box.color = {1, 0, 0, 1};
    const auto vertices = layout_font_text(face, "a b", box, 100, 50);
    // Two visible glyphs of two triangles each, six vertices per glyph.
    ASSERT_EQ(vertices.size(), 12u); // the space has no quad
    // First quad: pen 0, baseline 8, offset y -6: (0, 2) to (4, 8) in pixels.
    EXPECT_FLOAT_EQ(vertices[0].x, -1.0f);
    EXPECT_FLOAT_EQ(vertices[0].y, 1.0f - 2.0f / 50.0f * 2.0f);
    // Vertex 2 is the corner opposite vertex 0, so it carries the glyph's full width and height in
    // both position and atlas coordinates.
    EXPECT_FLOAT_EQ(vertices[2].x, 4.0f / 100.0f * 2.0f - 1.0f);
    EXPECT_FLOAT_EQ(vertices[2].u, 4.0f / 64.0f);
    EXPECT_FLOAT_EQ(vertices[2].v, 6.0f / 16.0f);
    // "b" starts after a, space: pen 10.
    EXPECT_FLOAT_EQ(vertices[6].x, 10.0f / 100.0f * 2.0f - 1.0f);
    EXPECT_EQ(vertices[6].color, (std::array<float, 4>{1, 0, 0, 1}));
    box.horizontal_align = 2;
    const auto right = layout_font_text(face, "ab", box, 100, 50);
    // The kerned width of 9 sets the start at 91 pixels, 0.82 in clip space; ignoring the kerning
    // would give 90.
    EXPECT_FLOAT_EQ(right[0].x, (100.0f - 9.0f) / 100.0f * 2.0f - 1.0f);
}

// Item rectangles and sizes come from scene data; a non-finite or enormous
// value must never leave a non-finite position for the GPU.
TEST(FontText, NonFiniteOrHugeBoxesGiveOnlyFiniteVertices) {
    const CookedFont font = test_font();
    const FontFace face(font);
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        float x, y, width, height, font_size;
    };
    // The values 1e30 and 1e38 are finite floats, but the largest float is about 3.4e38, so
    // further arithmetic on them can still overflow to infinity.
    const Case cases[] = {
        {"nan x", kNaN, 0, 100, 20, 10},       {"inf y", 0, kInf, 100, 20, 10},
        {"nan width", 0, 0, kNaN, 20, 10},     {"inf width", 0, 0, kInf, 20, 10},
        {"nan height", 0, 0, 100, kNaN, 10},   {"huge height", 0, 0, 100, 1e30f, 10},
        {"inf height", 0, 0, 100, kInf, 10},   {"nan font size", 0, 0, 100, 20, kNaN},
        {"inf font size", 0, 0, 100, 20, kInf}, {"huge font size", 0, 0, 100, 20, 1e38f},
    };
    for (const Case& c : cases) {
        for (const bool wrap : {false, true}) {
            for (const std::uint32_t align : {0u, 1u, 2u}) {
                FontTextBox box;
                box.x = c.x;
                box.y = c.y;
                box.width = c.width;
                box.height = c.height;
                box.font_size = c.font_size;
                box.wrap = wrap;
                box.horizontal_align = align;
                box.vertical_align = align;
                box.color = {1, 1, 1, 1};
                // The text has a kerned pair, a space and a line feed, so wrapping and alignment
                // both have work to do. A layout that returns no vertices passes as well.
                for (const FontTextVertex& v : layout_font_text(face, "ab a\nb", box, 100, 50)) {
                    ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.u) && std::isfinite(v.v))
                        << c.name << " wrap " << wrap << " align " << align;
                }
            }
        }
    }
}

TEST(BuiltinFont, DecodesOnlyAtItsExactLength) {
    const auto font = builtin_font();
    ASSERT_TRUE(font);
    EXPECT_GT(font->glyphs.size(), 90u);
    const std::string_view text(kBuiltinFontBase64, kBuiltinFontBase64Characters);
    // One wrong count at a time: first the compressed size is one too large, then the character
    // count is 8 short of the text. Each must be refused though the text itself is intact.
    EXPECT_FALSE(decode_builtin_font(text, kBuiltinFontBase64Characters, kBuiltinFontCompressedBytes + 1,
                                     kBuiltinFontUncompressedBytes));
    EXPECT_FALSE(decode_builtin_font(text, kBuiltinFontBase64Characters - 8, kBuiltinFontCompressedBytes,
                                     kBuiltinFontUncompressedBytes));
    // Swapping one character for another of the Base64 alphabet leaves all lengths right, so this
    // failure can only come from the content.
    std::string flipped(text);
    flipped[flipped.size() / 2] = flipped[flipped.size() / 2] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(decode_builtin_font(flipped, flipped.size(), kBuiltinFontCompressedBytes, kBuiltinFontUncompressedBytes));
    EXPECT_FALSE(decode_base64("ab$d", 10));
    // "aGk=" holds the two bytes of "hi"; the padding adds none.
    EXPECT_EQ(decode_base64("aGk=", 10)->size(), 2u);
}

} // namespace
} // namespace tovel::runtime

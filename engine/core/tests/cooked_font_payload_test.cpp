/*
 * Pins the cooked font format and the checks on both sides of it. A small valid font is the
 * starting point: encoder cases change the struct, decoder cases overwrite bytes at known offsets
 * in a valid payload. The two sides are checked separately because a font the encoder refuses
 * never yields bytes for the decoder. Messages are compared exactly, which also shows which check
 * answers first.
 */
#include "engine/core/font/cooked_font_payload.hpp"

#include "engine/core/binary/binary_reader.hpp"
#include "engine/core/binary/binary_writer.hpp"
#include "engine/core/tests/expect_error.hpp"
#include "engine/core/tests/test_support.hpp"

namespace tovel {
namespace {

// The two 2×2 glyphs sit side by side and fill the 4×2 atlas completely, so moving either one
// right or down pushes it over an edge.
CookedFont small_font() {
    CookedFont font;
    font.atlas_width = 4;
    font.atlas_height = 2;
    font.pixel_size = 48.0f;
    font.ascent = 38.5f;
    font.descent = -9.25f;
    font.line_gap = 1.0f;
    font.sdf_on_edge = 128.0f / 255.0f;
    font.sdf_distance_scale = 64.0f;
    font.glyphs = {{'A', 30.5f, -1, 35, 2, 2, 0, 0, 2, 2}, {'V', 29.0f, 0, 35, 2, 2, 2, 0, 2, 2}};
    font.kerning_pairs = {{'A', 'V', -2.5f}};
    // One byte per atlas pixel, 4 × 2 = 8. The encoder refuses any other length.
    font.atlas = test::bytes_of({0, 64, 128, 255, 1, 2, 3, 4});
    return font;
}

// The 44 bytes are the tag, the version, width, height, six floats and the glyph count, 4 bytes
// each bar none, and a glyph is ten 4-byte fields. With two glyphs the kerning count is at 44 + 80
// = 124.
std::size_t kerning_count_offset(const CookedFont& font) { return 44 + 40 * font.glyphs.size(); }

// Overwrites four bytes in place, lowest first. It checks no bounds, so at + 4 must not exceed the
// size.
void put_u32(std::vector<std::byte>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::byte>(value >> (8 * i));
}

TEST(CookedFontPayload, GoldenBytesOfAOneGlyphFont) {
    CookedFont font;
    font.atlas_width = font.atlas_height = 1;
    font.pixel_size = 48.0f;
    font.glyphs = {FontGlyph{'A'}};
    font.atlas = test::bytes_of({0x80});
    // 48.0f is 0x42400000, which gives 00 00 40 42 in little-endian order.
    std::vector<std::byte> expected = test::bytes_of({'V', 'F', 'N', 'T', 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,
                                                      0, 0, 0x40, 0x42});  // 48.0f
    expected.resize(expected.size() + 5 * 4);  // ascent .. distance scale
    for (int b : {1, 0, 0, 0, 65, 0, 0, 0}) expected.push_back(static_cast<std::byte>(b));
    expected.resize(expected.size() + 9 * 4);  // the rest of the glyph
    // A kerning count of 0, an atlas length of 1 and the single atlas byte.
    for (int b : {0, 0, 0, 0, 1, 0, 0, 0, 0x80}) expected.push_back(static_cast<std::byte>(b));
    const auto bytes = encode_cooked_font_payload(font);
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(decode_cooked_font_payload(bytes), font);
}

TEST(CookedFontPayload, RoundTrips) {
    const CookedFont font = small_font();
    EXPECT_EQ(decode_cooked_font_payload(encode_cooked_font_payload(font)), font);
}

TEST(CookedFontPayload, KerningPairLimit) {
    CookedFont font = small_font();
    // Exactly one million pairs is still allowed, so the limit is inclusive.
    font.kerning_pairs.assign(1000000, {'A', 'V', -1.0f});
    auto bytes = encode_cooked_font_payload(font);
    EXPECT_EQ(decode_cooked_font_payload(bytes).kerning_pairs.size(), 1000000u);
    // Just the count is raised and no pair is added. The expected message shows that the count is
    // checked against the limit before running out of data could matter.
    put_u32(bytes, kerning_count_offset(font), 1000001);
    EXPECT_RUNTIME_ERROR((void)decode_cooked_font_payload(bytes), "cooked font has too many kerning pairs");
    font.kerning_pairs.emplace_back();
    EXPECT_RUNTIME_ERROR((void)encode_cooked_font_payload(font), "cooked font has too many kerning pairs");
}

TEST(CookedFontPayload, Rejections) {
    struct Case {
        const char* what;
        void (*spoil)(CookedFont&);
        const char* encoder_message;
        const char* decoder_message;
    };
    // Each case breaks one rule and keeps the others. The 4097-wide atlas is resized to match, so
    // its length is not what fails, and the glyph moved to row 1 ends at 1 + 2 = 3, below an atlas
    // of height 2.
    const Case cases[] = {
        {"atlas too wide", [](CookedFont& f) { f.atlas_width = 4097; f.atlas_height = 16; f.atlas.resize(4097 * 16); },
         "cooked font has invalid dimensions or glyph count", "cooked font has invalid dimensions or glyph count"},
        {"glyph near 2^32", [](CookedFont& f) { f.glyphs[0].atlas_x = 4294967280u; f.glyphs[0].atlas_width = 32; },
         "cooked font glyph exceeds its atlas", "cooked font glyph exceeds its atlas"},
        {"glyph past the bottom", [](CookedFont& f) { f.glyphs[1].atlas_y = 1; },
         "cooked font glyph exceeds its atlas", "cooked font glyph exceeds its atlas"},
        {"zero pixel size", [](CookedFont& f) { f.pixel_size = 0.0f; },
         "cooked font has invalid atlas data", "cooked font has invalid atlas data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new font per case keeps one change from leaking into the next.
        CookedFont font = small_font();
        c.spoil(font);
        EXPECT_RUNTIME_ERROR((void)encode_cooked_font_payload(font), c.encoder_message);
    }
    // The decoder cases, made by editing valid bytes.
    const auto valid = encode_cooked_font_payload(small_font());
    auto wide = valid;
    // The width follows the 4-byte tag and the 4-byte version. Dimensions are judged before the
    // atlas, which no longer matches them.
    put_u32(wide, 8, 4097);
    EXPECT_RUNTIME_ERROR((void)decode_cooked_font_payload(wide), "cooked font has invalid dimensions or glyph count");
    auto no_glyphs = valid;
    // The glyph count is the last header field, at offset 40.
    put_u32(no_glyphs, 40, 0);
    EXPECT_RUNTIME_ERROR((void)decode_cooked_font_payload(no_glyphs), "cooked font has invalid dimensions or glyph count");
    auto outside = valid;
    put_u32(outside, 44 + 24, 4294967280u);  // first glyph's atlas_x
    EXPECT_RUNTIME_ERROR((void)decode_cooked_font_payload(outside), "cooked font glyph exceeds its atlas");
    auto zero_size = valid;
    // All-zero bits are 0.0f, so this sets the pixel size at offset 16 to zero.
    put_u32(zero_size, 16, 0);
    EXPECT_RUNTIME_ERROR((void)decode_cooked_font_payload(zero_size), "cooked font has invalid atlas data");
    auto trailing = valid;
    // The payload must end with the atlas, so a single extra byte is an error.
    trailing.push_back(std::byte{0});
    EXPECT_RUNTIME_ERROR((void)decode_cooked_font_payload(trailing), "cooked font has invalid atlas data");
    auto version = valid;
    // Offset 4 is the low byte of the version, which turns version 1 into 2.
    version[4] = std::byte{2};
    EXPECT_RUNTIME_ERROR((void)decode_cooked_font_payload(version), "unsupported cooked font payload");

    CookedFont empty_atlas = small_font();
    // Seven bytes for a 4×2 atlas. The encoder reports a wrong atlas length with a text of its
    // own.
    empty_atlas.atlas.pop_back();
    EXPECT_RUNTIME_ERROR((void)encode_cooked_font_payload(empty_atlas), "cooked font contains invalid atlas or metric data");
    CookedFont no_glyph = small_font();
    // The same condition has two texts: the encoder calls it invalid atlas or metric data, the
    // decoder an invalid glyph count.
    no_glyph.glyphs.clear();
    EXPECT_RUNTIME_ERROR((void)encode_cooked_font_payload(no_glyph), "cooked font contains invalid atlas or metric data");
}

TEST(CookedFontPayload, SurvivesTruncationAndFlips) {
    // The listed texts are the failures a damaged payload may end in. A new decoder message that a
    // cut or a flipped bit can reach has to be added here.
    test::sweep_truncations_and_flips(
        encode_cooked_font_payload(small_font()),
        [](std::span<const std::byte> b) { (void)decode_cooked_font_payload(b); },
        {kBinaryReadOverrun, "unsupported cooked font payload", "cooked font has invalid dimensions or glyph count",
         "cooked font glyph exceeds its atlas", "cooked font has too many kerning pairs",
         "cooked font has invalid atlas data"});
}

}  // namespace
}  // namespace tovel

// UI text comes from scenes and scripts: every cut and every flipped byte of
// valid UTF-8 goes through the decoder, the line breaker and the fallback
// layout without reading outside the text and without splitting a sequence.

#include "engine/render/font/builtin_font.hpp"
#include "engine/render/font/font_text_layout.hpp"
#include "engine/render/ui/ui_text_layout.hpp"

#include <gtest/gtest.h>

namespace tovel::runtime {
namespace {

// Holds sequences of two, three and four bytes plus a newline, 30 bytes in all, so the cuts land
// inside each length of sequence.
const std::string kSample = "Ab \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 wrap\nnext \xE2\x80\xA6 end";

CookedFont sweep_font() {
    CookedFont font;
    font.atlas_width = 8;
    font.atlas_height = 8;
    font.pixel_size = 10.0f;
    font.ascent = 8.0f;
    font.descent = -2.0f;
    // Only five characters get a glyph, so most of the sample takes the path for a character the
    // font lacks.
    for (const std::uint32_t cp : {'A', 'b', ' ', '?', '.'}) {
        FontGlyph g;
        g.codepoint = cp;
        g.advance = 5.0f;
        g.width = 2;
        g.height = 2;
        g.atlas_width = 2;
        g.atlas_height = 2;
        font.glyphs.push_back(g);
    }
    // One entry per texel of the 8 by 8 atlas.
    font.atlas.resize(64);
    return font;
}

// Checks only the shape of the sequences, lead byte and continuation bytes, which is what a bad
// cut breaks; code point values are not judged.
bool valid_utf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // 0xE2 masks to 0xE0 and gives 3; a stray continuation byte such as 0x82 matches no
        // pattern, gives 0 and fails.
        const std::size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        }
        i += n;
    }
    return true;
}

// The results are thrown away: damaged text has no expected output here, only the demand that each
// call returns.
void exercise(const std::string& text, const FontFace& face) {
    (void)decode_utf8_text(text);
    for (const bool wrap : {false, true}) {
        (void)font_text_lines(face, text, 12.0f, 3, wrap);
        FontTextBox box;
        box.width = 30;
        box.height = 40;
        box.wrap = wrap;
        (void)layout_font_text(face, text, box, 64, 64);
        for (const std::string& line : fallback_text_lines(text, 4, 3, wrap)) (void)line.size();
    }
    // Includes budgets below 3, where the three dots do not fit.
    for (std::uint64_t n = 0; n < 8; ++n) (void)ellipsize_ui_line(text, n, n % 2 == 0);
}

TEST(UiTextSweep, CutsAndFlipsOfUtf8) {
    const CookedFont font = sweep_font();
    const FontFace face(font);
    for (std::size_t cut = 0; cut <= kSample.size(); ++cut) exercise(kSample.substr(0, cut), face);
    for (std::size_t at = 0; at < kSample.size(); ++at) {
        // 0x80 moves a byte between ASCII and the upper half, and 0x40 turns the lead byte 0xC3
        // into 0x83, a continuation byte without a lead.
        for (const unsigned char flip : {0x01, 0x40, 0x80, 0xFF}) {
            std::string text = kSample;
            text[at] = static_cast<char>(static_cast<unsigned char>(text[at]) ^ flip);
            exercise(text, face);
        }
    }
    // Cuts of valid text never split a sequence in the fallback lines.
    for (std::size_t n = 1; n < 12; ++n) {
        for (const std::string& line : fallback_text_lines(kSample, static_cast<int>(n), 4, true)) {
            EXPECT_TRUE(valid_utf8(line)) << n;
        }
        EXPECT_TRUE(valid_utf8(ellipsize_ui_line(kSample, n, true))) << n;
    }
}

TEST(UiTextSweep, Base64CutsAndFlips) {
    const std::string text = "aGVsbG8gd29ybGQ=";
    for (std::size_t cut = 0; cut <= text.size(); ++cut) (void)decode_base64(text.substr(0, cut), 100);
    for (std::size_t at = 0; at < text.size(); ++at) {
        std::string flipped = text;
        // XOR with 0x55 turns the padding "=" into the letter "h" and "G" into a control byte
        // outside the alphabet.
        flipped[at] = static_cast<char>(flipped[at] ^ 0x55);
        (void)decode_base64(flipped, 100);
    }
}

} // namespace
} // namespace tovel::runtime

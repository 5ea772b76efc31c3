/*
 * Tests debug text by drawing it into a small offscreen target and comparing the pixels with the
 * built-in font bitmap. Each render() call records text through a callback inside one cleared
 * pass, commits the frame and reads the target back, and expect_cell() then checks one 8x8 cell
 * bit by bit. The small buffer sizes chosen in SetUp() make the overflow cases easy to reach. The
 * last test draws nothing and checks the font table itself.
 */
#include "libs/varev/debugtext.h"

#include <string>

#include "libs/varev/detail/font.hpp"
#include "libs/varev/tests/gfx_fixture.hpp"

namespace varev_test {
namespace {

class DebugTextTest : public GfxTest {
protected:
    void SetUp() override {
        // The base setup comes first because sdtx_setup() runs on top of gfx; TearDown() undoes
        // the two in reverse order.
        GfxTest::SetUp();
        sdtx_desc d{};
        d.fonts[0] = sdtx_font_kc854();
        d.context.char_buf_size = 64;
        d.printf_buf_size = 32;
        d.logger = recording_logger();
        sdtx_setup(&d);
        target_ = make_target(64, 32);
    }
    void TearDown() override {
        sdtx_shutdown();
        GfxTest::TearDown();
    }

    // The canvas equals the target, so one text cell is 8x8 pixels.
    std::vector<uint8_t> render(void (*record)()) {
        sg_pass_action act{};
        act.colors[0].load_action = SG_LOADACTION_CLEAR;
        act.colors[0].clear_value = {0, 0, 0, 1};
        sg_pass p = target_.pass(act);
        sg_begin_pass(&p);
        sdtx_canvas(64, 32);
        sdtx_home();
        sdtx_color3f(1, 1, 1);
        record();
        sdtx_draw();
        sg_end_pass();
        sg_commit();
        return read_rgba8(target_);
    }

    // Whether the 8x8 cell at (col,row) shows exactly the glyph's bits.
    void expect_cell(const std::vector<uint8_t>& px, int col, int row, char ch) {
        static const auto font = varev::detail::builtin_font_bitmap();
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                // Each character has eight bytes in the font, one per row, with the leftmost pixel
                // in the top bit. The uint8_t cast keeps a negative char from producing a huge
                // index.
                bool lit = font[size_t(uint8_t(ch)) * 8 + size_t(y)] & (0x80u >> x);
                EXPECT_EQ(at(px, 64, col * 8 + x, row * 8 + y)[0], lit ? 255 : 0)
                    << "char '" << ch << "' pixel " << x << "," << y;
            }
    }

    Target target_;
};

TEST_F(DebugTextTest, LineOfTextMatchesTheFontPixelForPixel) {
    auto px = render([] {
        sdtx_pos(1, 1);
        sdtx_puts("Hi7");
    });
    expect_cell(px, 0, 1, ' ');
    expect_cell(px, 1, 1, 'H');
    expect_cell(px, 2, 1, 'i');
    expect_cell(px, 3, 1, '7');
    expect_cell(px, 1, 0, ' ');
    EXPECT_TRUE(errors().empty());
}

TEST_F(DebugTextTest, ControlCharactersAndPrintfPlaceText) {
    auto px = render([] {
        sdtx_origin(1, 0);
        sdtx_printf("%d\n\tX", 42); // "42" on row 0; row 1: tab stop 4 -> 'X' in column 1 + 4
    });
    expect_cell(px, 1, 0, '4');
    expect_cell(px, 2, 0, '2');
    expect_cell(px, 5, 1, 'X');
    expect_cell(px, 1, 1, ' ');
}

TEST_F(DebugTextTest, OverlongOutputIsCutNotOverrun) {
    // 200 characters through a 32-byte printf buffer, and 100 through a
    // 64-character vertex buffer: both cut, the first cells still drawn.
    static int printed;
    // The variable is static because render() takes a plain function pointer, so the lambda can't
    // capture. The return value is the full length, 200, even though the text drawn is cut.
    auto px = render([] { printed = sdtx_printf("%s", std::string(200, 'W').c_str()); });
    EXPECT_EQ(printed, 200);
    expect_cell(px, 7, 0, 'W');
    px = render([] { sdtx_puts(std::string(100, 'M').c_str()); });
    expect_cell(px, 0, 0, 'M');
    bool warned = false;
    for (const auto& e : log_) warned = warned || (e.tag == "debugtext" && e.level == VAREV_LOG_WARNING);
    EXPECT_TRUE(warned);
    EXPECT_TRUE(errors().empty());
}

TEST(DebugTextFont, EveryPrintableCharacterHasAGlyphAndOthersAreBlank) {
    const auto font = varev::detail::builtin_font_bitmap();
    for (int c = 0; c < 256; ++c) {
        int lit = 0;
        for (int row = 0; row < 8; ++row) lit += __builtin_popcount(font[size_t(c) * 8 + size_t(row)]);
        if (c > 32 && c < 127) EXPECT_GT(lit, 0) << "char " << c;
        else EXPECT_EQ(lit, 0) << "char " << c;
        // The top bit is the leftmost pixel, so keeping it clear in all rows leaves a gap between
        // neighbouring characters.
        for (int row = 0; row < 8; ++row) EXPECT_EQ(font[size_t(c) * 8 + size_t(row)] & 0x80u, 0u) << "spacing column";
    }
}

} // namespace
} // namespace varev_test

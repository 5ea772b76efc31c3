/*
 * Pins how UI text is cut to a character grid and how panel rectangles are computed, with tables
 * of literal inputs and outputs. ellipsize_ui_line shortens one line to a number of code points,
 * while fallback_text_lines splits a text into rows of columns and marks what is lost. No renderer
 * is started, and the values are compared exactly.
 */
#include "engine/render/ui/runtime_ui_drawing.hpp"
#include "engine/render/ui/ui_text_layout.hpp"

#include <gtest/gtest.h>

namespace tovel::runtime {
namespace {

TEST(EllipsizeUiLine, CountsCodePointsAndNeverCutsOne) {
    struct Case {
        std::string line;
        // Budget in code points, dots included: 9 on "hello world" leaves 6 characters before the
        // dots, and below 3 the dots themselves are cut.
        std::uint64_t n;
        // Adds the dots even when the line fits, so "hello" at 5 gives up three letters for them.
        bool forced;
        std::string expected;
    };
    const Case cases[] = {
        {"hello", 0, false, ""},
        {"hello", 5, false, "hello"},
        {"hello", 5, true, "he..."},
        {"hello world", 3, false, "..."},
        {"hello world", 2, true, ".."},
        {"hello world", 9, false, "hello..."},  // "hello " loses its trailing space
        {"h\xC3\xA9llo w\xC3\xB6rld", 11, false, "h\xC3\xA9llo w\xC3\xB6rld"}, // 11 characters, 13 bytes
        {"h\xC3\xA9llo w\xC3\xB6rld", 5, true, "h\xC3\xA9..."},
        {"\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", 4, false, "\xE2\x82\xAC..."},
        {"ab\xFF\xFE", 3, false, "..."}, // invalid bytes count one each: 4 characters
    };
    for (const Case& c : cases) EXPECT_EQ(ellipsize_ui_line(c.line, c.n, c.forced), c.expected) << c.line << " " << c.n;
    EXPECT_EQ(ui_character_count("h\xC3\xA9\xFF"), 3u);
}

TEST(FallbackTextLines, WrapsAtSpacesKeepsNewlinesAndEllipsizesTheRest) {
    struct Case {
        std::string text;
        // Lost rows are marked too: "beta" fits in 8 columns but gains dots because "gamma delta"
        // has no row left.
        int columns, rows;
        bool wrap;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"alpha beta gamma", 8, 3, true, {"alpha", "beta", "gamma"}},
        {"alpha beta gamma", 10, 3, true, {"alpha beta", "gamma"}},
        {"abcdefghijkl", 5, 3, true, {"abcde", "fghij", "kl"}}, // hard cuts
        {"one\n\ntwo", 10, 5, true, {"one", "", "two"}},
        {"alpha beta gamma delta", 8, 2, true, {"alpha", "beta..."}},
        {"  lead", 10, 2, true, {"lead"}},
        {"first line\nsecond", 20, 1, false, {"first line..."}},
        {"short", 20, 1, false, {"short"}},
        {"a rather long line", 8, 1, false, {"a rat..."}},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 2, 3, true, {"\xC3\xA9\xC3\xA9", "\xC3\xA9\xC3\xA9"}},
    };
    for (const Case& c : cases) EXPECT_EQ(fallback_text_lines(c.text, c.columns, c.rows, c.wrap), c.expected) << c.text;
}

TEST(UiPanels, CornerRadiusAndImageFit) {
    EXPECT_EQ(ui_panel_corner_radius(15.0f, 40.0f, 20.0f), 10.0f);
    EXPECT_EQ(ui_panel_corner_radius(0.4f, 40.0f, 20.0f), 0.4f);
    EXPECT_EQ(ui_panel_corner_radius(-3.0f, 40.0f, 20.0f), 0.0f);
    const UiRect box{0, 0, 100, 100};
    // Mode 1 takes the smaller scale, min(100/200, 100/100) = 0.5, and centres the 100 by 50
    // result; mode 2 takes the larger, 1, and overhangs by 50 on both sides.
    EXPECT_EQ(ui_image_destination(box, {200, 100}, 1), (UiRect{0, 25, 100, 50}));
    EXPECT_EQ(ui_image_destination(box, {200, 100}, 2), (UiRect{-50, 0, 200, 100}));
    EXPECT_EQ(ui_image_destination(box, {200, 100}, 7), (UiRect{-50, 0, 200, 100})); // any other value covers
    EXPECT_EQ(ui_image_destination(box, {200, 100}, 0), box);
    // A zero image side gives no usable scale, so the box itself comes back.
    EXPECT_EQ(ui_image_destination(box, {0, 100}, 1), box);
    EXPECT_EQ(ui_image_destination({10, 10, 50, 100}, {100, 100}, 1), (UiRect{10, 35, 50, 50}));
}

} // namespace
} // namespace tovel::runtime

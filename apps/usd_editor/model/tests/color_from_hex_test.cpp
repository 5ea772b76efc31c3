// Colour texts: "#" and blanks cut from both ends, six characters read as
// one hexadecimal number, opaque sRGB; everything else is no colour.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "apps/usd_editor/model/session/color_from_hex.hpp"

namespace tovel::editor {
namespace {

TEST(ColorFromHex, ReadsSixDigitsBetweenTrimmedEnds) {
    struct Case {
        std::string text;
        std::optional<QRgb> rgb;
    };
    const Case cases[] = {
        {"#3d8bfd", qRgb(0x3d, 0x8b, 0xfd)},
        {"3D8BFD", qRgb(0x3d, 0x8b, 0xfd)},
        {"  ##3d8BfD## \n", qRgb(0x3d, 0x8b, 0xfd)},
        {"# #3d8bfd# \t", qRgb(0x3d, 0x8b, 0xfd)},
        {"#000000", qRgb(0, 0, 0)},
        {"#ffffff", qRgb(255, 255, 255)},
        {"+0a0b0", qRgb(0x00, 0xa0, 0xb0)},  // a sign in place of the first digit
        {"-00000", qRgb(0, 0, 0)},
        {"-00001", std::nullopt},
        {"#3d8bfd0", std::nullopt},  // seven digits
        {"#3d8bf", std::nullopt},
        {"#3d8bfg", std::nullopt},
        {"#3d#bfd", std::nullopt},  // a "#" inside is no digit
        {"3d 8bf", std::nullopt},
        {"0x3d8b", std::nullopt},
        {"++3d8b", std::nullopt},
        {"", std::nullopt},
        {"######", std::nullopt},
        {"red", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto color = colorFromHex(c.text);
        ASSERT_EQ(color.has_value(), c.rgb.has_value());
        if (!color) continue;
        EXPECT_EQ(color->rgb(), *c.rgb);
        EXPECT_EQ(color->alpha(), 255);
        EXPECT_EQ(color->spec(), QColor::Rgb);
    }
}

}  // namespace
}  // namespace tovel::editor

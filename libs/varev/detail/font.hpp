// Internal: the built-in 8x8 bitmap font of varev debugtext.
#pragma once

#include <array>
#include <cstdint>

namespace varev::detail {

// 256 glyphs of 8 bytes, one byte per row from the top, bit 7 = leftmost
// pixel. Printable ASCII (32-126) has glyphs; every other code is blank.
std::array<uint8_t, 256 * 8> builtin_font_bitmap();

} // namespace varev::detail

#pragma once

#include <array>
#include <string_view>

namespace tovel::viewport {

// "#rrggbb" (either case) → red, green, blue in 0..1 and alpha 1. A pair that
// is not two hexadecimal digits gives 0.45 for its channel; any other text
// gives the default selection blue (0.2, 0.55, 1.0, 1.0).
std::array<float, 4> color_from_hex(std::string_view text);

} // namespace tovel::viewport

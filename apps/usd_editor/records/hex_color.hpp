#pragma once

// A colour given as text ("#3d8bfd"): white space, newlines and "#" cut from
// both ends, then exactly six characters read as one hexadecimal number give
// the colour; anything else gives none.

#include <optional>
#include <string_view>

namespace tovel::editor {

struct RgbColor {
  double red = 0;
  double green = 0;
  double blue = 0;
  bool operator==(const RgbColor&) const = default;
};

// The number is read as an unsigned 32-bit parse reads it: a "+" may stand in
// for the first digit, and "-" only before five zeros (the value 0).
std::optional<RgbColor> rgbColorFromHex(std::string_view text);

}  // namespace tovel::editor

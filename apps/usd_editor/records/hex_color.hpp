#pragma once

// A colour given as text ("#3d8bfd"): white space, newlines and every "#"
// removed, exactly six hexadecimal digits give the colour; anything else
// gives none.

#include <optional>
#include <string_view>

namespace tovel::editor {

struct RgbColor {
  double red = 0;
  double green = 0;
  double blue = 0;
  bool operator==(const RgbColor&) const = default;
};

std::optional<RgbColor> colorFromHex(std::string_view text);

}  // namespace tovel::editor

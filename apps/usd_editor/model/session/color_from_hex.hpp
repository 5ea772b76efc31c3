#pragma once

// A colour text ("#3d8bfd") as the colour the widgets draw: opaque sRGB, or
// none for a text `rgbColorFromHex` refuses.

#include <optional>
#include <string_view>

#include <QColor>

namespace tovel::editor {

std::optional<QColor> colorFromHex(std::string_view text);

}  // namespace tovel::editor

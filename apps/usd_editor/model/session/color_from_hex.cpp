/*
 * Turns parsed channel values into an opaque QColor, passing a refused text on as nullopt.
 */
#include "apps/usd_editor/model/session/color_from_hex.hpp"

#include "apps/usd_editor/records/hex_color.hpp"

namespace tovel::editor {

std::optional<QColor> colorFromHex(std::string_view text) {
    const auto rgb = rgbColorFromHex(text);
    if (!rgb) return std::nullopt;
    // fromRgbF expects channels from 0 to 1.
    return QColor::fromRgbF(static_cast<float>(rgb->red), static_cast<float>(rgb->green),
                            static_cast<float>(rgb->blue), 1.0F);
}

}  // namespace tovel::editor

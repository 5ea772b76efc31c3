/*
 * Formats a double with std::to_chars, picking the notation by magnitude.
 */
#include "apps/usd_editor/records/decimal_text.hpp"

#include <charconv>
#include <cmath>

namespace tovel::editor {

std::string shortestDecimal(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buffer[64];
    const double magnitude = std::fabs(value);
    // Zero fails the magnitude test, so it is named separately.
    const bool fixed = value == 0.0 || (magnitude >= 1e-4 && magnitude < 1e16);
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      fixed ? std::chars_format::fixed : std::chars_format::scientific);
    std::string text(buffer, result.ptr);
    // 3.0 comes out as "3" and becomes "3.0", while 1e16 stays "1e+16".
    if (fixed && text.find('.') == std::string::npos) text += ".0";
    return text;
}

}  // namespace tovel::editor

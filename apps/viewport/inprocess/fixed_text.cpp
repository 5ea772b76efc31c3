#include "apps/viewport/inprocess/fixed_text.hpp"

#include <charconv>

namespace vorn::ipad {

std::string fixed_text(double value, int precision) {
    // 309 integer digits, a sign, a point and the fraction.
    char text[352];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, precision);
    if (result.ec != std::errc()) return "?";
    return std::string(text, result.ptr);
}

} // namespace vorn::ipad

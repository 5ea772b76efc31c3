#include "apps/viewport/server/viewport_colors.hpp"

namespace tovel::viewport {

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Both characters must be digits: a sign or white space that a general
// conversion would accept ("-1" reads as a huge unsigned value) is refused.
float channel(char high, char low) {
    const int h = hex_digit(high);
    const int l = hex_digit(low);
    if (h < 0 || l < 0) return 0.45f;
    return static_cast<float>(h * 16 + l) / 255.0f;
}

} // namespace

std::array<float, 4> color_from_hex(std::string_view text) {
    if (text.size() != 7 || text[0] != '#') return {0.2f, 0.55f, 1.0f, 1.0f};
    return {channel(text[1], text[2]), channel(text[3], text[4]), channel(text[5], text[6]), 1.0f};
}

} // namespace tovel::viewport

/*
 * Appends to the caller's string without clearing it, and stops non-finite doubles before they
 * reach the text helpers.
 */
#include "engine/state/json_numbers.hpp"

#include "libs/base/number_text.hpp"

#include <charconv>
#include <cmath>

namespace tovel {

void append_json_unsigned(std::string& out, std::uint64_t value) {
    // The largest 64-bit value has 20 digits, so to_chars can't run out of room.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void append_json_fixed(std::string& out, double value, int decimals) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    append_fixed_text(out, value, decimals);
}

void append_json_general(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    append_general6_text(out, value);
}

void append_json_unicode_escape(std::string& out, unsigned char byte) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\u00";
    // High nibble first: 0x1f gives 1, then f.
    out += kHex[(byte >> 4) & 0xf];
    out += kHex[byte & 0xf];
}

}  // namespace tovel

/*
 * Formats floating-point values with std::to_chars in stack buffers; the append functions extend
 * the caller's string, while both shortest_text overloads return a new one through one template.
 */
#include "libs/base/number_text.hpp"

#include <charconv>

namespace tovel {

void append_fixed_text(std::string& out, double value, int decimals) {
    // The largest double in fixed notation is 309 digits plus the decimals.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    // to_chars writes no terminating null, so result.ptr alone marks where the text ends.
    out.append(buffer, result.ptr);
}

void append_general6_text(std::string& out, double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    out.append(buffer, result.ptr);
}

namespace {

template <typename Number>
std::string shortest(Number value) {
    // The longest shortest-form double takes 24 characters, such as -2.2250738585072014e-308.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

}  // namespace

std::string shortest_text(double value) { return shortest(value); }

std::string shortest_text(float value) { return shortest(value); }

}  // namespace tovel

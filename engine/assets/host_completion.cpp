/*
 * Turns raw host values into owned or checked ones and reads the steady clock, keeping no state
 * between calls.
 */
#include "engine/assets/host_completion.hpp"

#include <charconv>
#include <chrono>
#include <cstring>

namespace tovel::runtime {

std::uint64_t parse_host_decimal(const char* text) {
    if (text == nullptr) return 0;
    const std::size_t length = std::strlen(text);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text, text + length, value);
    // from_chars succeeds on a numeric prefix, so "12x" yields 12 and is refused only because
    // `end` stops before the x.
    if (error != std::errc{} || end != text + length || length == 0 || text[0] < '0' || text[0] > '9') return 0;
    return value;
}

std::int64_t steady_clock_milliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string host_text(const char* text) { return text == nullptr ? std::string{} : std::string(text); }

std::optional<std::vector<std::byte>> copy_host_bytes(const std::uint8_t* bytes, std::size_t count) {
    // A non-null pointer with count 0 gives an empty vector instead, so callers can tell no data
    // from none delivered.
    if (bytes == nullptr) return std::nullopt;
    const auto* first = reinterpret_cast<const std::byte*>(bytes);
    return std::vector<std::byte>(first, first + count);
}

} // namespace tovel::runtime

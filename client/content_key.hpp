#pragma once

#include "libs/base/url_text.hpp"  // hex_digit_value

#include <optional>
#include <string>
#include <string_view>

namespace tovel {

// The two forms of content key:
//   "sha256:" + 64 hex digits
//   "skerry:v1:" + 32 hex (partition) + ":" + 64 hex (SHA-256) + ":" + 32 hex (context)
// Prefixes are case-sensitive; the digits may be of either case.
//
// Every key is parsed whole with this one parser before it becomes a path or
// a URL, so that nothing but hex digits ever reaches a file name. A store
// parses a key once, where it enters, and hands the parsed record on.
struct ParsedContentKey {
    enum class Form { sha256, skerry };
    Form form;
    std::string_view partition;  // skerry keys only; as written
    std::string_view digest;     // the 64-digit SHA-256, as written
    std::string_view context;    // skerry keys only; as written
    std::string_view text;       // the whole key, as written
};

inline constexpr std::string_view kSha256KeyPrefix = "sha256:";
inline constexpr std::string_view kSkerryKeyPrefix = "skerry:v1:";

// The views point into `key`.
[[nodiscard]] std::optional<ParsedContentKey> parse_content_key(std::string_view key);

// The same, but none for a key of the other form.
[[nodiscard]] std::optional<ParsedContentKey> parse_content_key(std::string_view key, ParsedContentKey::Form form);

// Exactly `length` hex digits of either case.
[[nodiscard]] bool is_hex_text(std::string_view text, std::size_t length);

// ASCII lower-casing, byte by byte.
[[nodiscard]] std::string ascii_lower(std::string_view text);

}  // namespace tovel

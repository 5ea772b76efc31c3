// Reading and writing the project's index documents by hand. Readers search
// the raw text for a key's quoted name and scan the value after it; they never
// fail, and a malformed value gives an empty optional or the fallback.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovel {

[[nodiscard]] std::optional<std::string> json_string(std::string_view text, std::string_view key);
[[nodiscard]] bool json_bool(std::string_view text, std::string_view key, bool fallback);
[[nodiscard]] std::uint64_t json_u64(std::string_view text, std::string_view key, std::uint64_t fallback);
[[nodiscard]] std::optional<std::array<double, 3>> json_vector3(std::string_view text, std::string_view key);
// The raw text strictly between the brackets of the key's array.
[[nodiscard]] std::optional<std::string> json_array_text(std::string_view text, std::string_view key);
// Each top-level object's raw text, braces included, in text order.
[[nodiscard]] std::vector<std::string> json_top_level_object_entries(std::string_view text);
[[nodiscard]] std::string json_unescape(std::string_view raw);
// The one escape of every writer: quote, backslash and line feed.
[[nodiscard]] std::string project_json_escape(std::string_view value);

}  // namespace tovel

#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "client/content_key.hpp"

namespace tovel {

// Keys of the version-control content store:
//   "skerry:v1:" + partition (32 hex) + ":" + SHA-256 (64 hex) + ":" + context (32 hex)
// The partition is derived from the project root and the context from the
// put's context text, so a key can be computed without the library.

using SkerryId = std::array<std::uint8_t, 16>;

// The first 16 bytes of the SHA-256 of `text`.
[[nodiscard]] SkerryId deterministic_id_128(std::string_view text);

// Of "tovel:skerry:partition:" + the root's text.
[[nodiscard]] SkerryId skerry_partition_id(const std::filesystem::path& project_root);

// Of "tovel:skerry:content" for an empty context, else of
// "tovel:skerry:content-context:" + context.
[[nodiscard]] SkerryId skerry_context_id(std::string_view context);

// Two lowercase digits per byte.
[[nodiscard]] std::string bytes_to_hex(std::span<const std::uint8_t> bytes);

// Exactly 2 * out.size() hex digits of either case; false otherwise.
[[nodiscard]] bool hex_to_bytes(std::string_view text, std::span<std::uint8_t> out);

// "skerry:v1:" + P + ":" + H + ":" + C from lowercase hex parts.
[[nodiscard]] std::string skerry_content_key(std::string_view partition_hex, std::string_view digest_hex,
                                             std::string_view context_hex);

// <P>/<H1H2>/<H>/<C>.blob of a skerry key, digits as written. `key` must be
// of the skerry form.
[[nodiscard]] std::filesystem::path skerry_mirror_relative_path(const ParsedContentKey& key);

// base_url + "/skerry/v1/" + the parts joined by '/'. `key` must be of the
// skerry form.
[[nodiscard]] std::string skerry_url(std::string_view base_url, const ParsedContentKey& key);

// The mirror folder inside a project: <root>/Content/skerry_mirror.
[[nodiscard]] std::filesystem::path skerry_mirror_root(const std::filesystem::path& project_root);

}  // namespace tovel

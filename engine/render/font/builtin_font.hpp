#pragma once

// The built-in UI font "Vorn Sans": a cooked "VFNT" payload, zlib-compressed
// and kept in the program as Base64 text (builtin_font_data.cpp, generated).

#include "engine/core/font/cooked_font_payload.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tovel::runtime {

// Asset id and content hash of the built-in font.
inline constexpr std::uint64_t kBuiltinFontKey = 0xcaa8760079897937ull;

extern const std::size_t kBuiltinFontCompressedBytes;
extern const std::size_t kBuiltinFontUncompressedBytes;
extern const std::size_t kBuiltinFontBase64Characters;
extern const char* const kBuiltinFontBase64;

// Standard-alphabet Base64, stopping at "=" or after `max_characters`;
// nothing for a character outside the alphabet.
[[nodiscard]] std::optional<std::vector<std::byte>> decode_base64(std::string_view text, std::size_t max_characters);

// Decodes, inflates and reads a built-in font text; nothing unless the
// decoded length is exactly `compressed_bytes` and the payload reads.
[[nodiscard]] std::optional<CookedFont> decode_builtin_font(std::string_view base64_text, std::size_t max_characters,
                                                            std::size_t compressed_bytes, std::size_t uncompressed_bytes);

// The compiled-in font, decoded on each call.
[[nodiscard]] std::optional<CookedFont> builtin_font();

} // namespace tovel::runtime

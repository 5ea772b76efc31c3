#pragma once

// Turns a TrueType font file into a CookedFont: one square single-channel
// atlas (512, 1024 or 2048 texels a side) of signed-distance-field glyph
// images for a 48-pixel line height, each glyph's metrics, the font's
// vertical metrics and its kerning pairs. The glyph set is Latin-1, ten
// common typographic characters and whatever the caller asks for; "?" is
// always present.
//
// Every structure the rasteriser will read is checked against the file first
// (font_file_check.hpp); a font that does not check out is refused like any
// other unsupported file. A glyph set of more than 65536 glyphs or more than a
// million kerning pairs, which no font payload reader accepts, is refused like
// one that does not fit the atlas. Failures never throw: the result is empty
// and the optional error text gets a fixed message.

#include "engine/core/font/cooked_font_payload.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace tovel {

inline constexpr const char* kFontSourceUnreadable = "Could not read font source";
inline constexpr const char* kFontNotSupported = "The file is not a supported TrueType/OpenType font";
inline constexpr const char* kFontNoGlyphs = "The font contains no supported glyphs";
inline constexpr const char* kFontAtlasTooSmall = "The selected glyph set does not fit the bounded font atlas";

[[nodiscard]] std::optional<CookedFont> cook_font(const std::filesystem::path& path,
                                                  std::span<const std::uint32_t> requested_code_points,
                                                  std::string* error = nullptr);

// The same cook over a font already in memory.
[[nodiscard]] std::optional<CookedFont> cook_font_bytes(std::span<const std::byte> file,
                                                        std::span<const std::uint32_t> requested_code_points,
                                                        std::string* error = nullptr);

}  // namespace tovel

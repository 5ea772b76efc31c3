/*
 * Turns font data embedded as base64 text into a usable font: text to compressed bytes, then
 * decompression, then the cooked font decoder. A failure at a checked stage yields an empty
 * optional, so callers must handle having no font.
 */
#include "engine/render/font/builtin_font.hpp"

#include "engine/core/binary/cooked_asset_compression.hpp"

#include <stdexcept>

namespace tovel::runtime {

// Stops at the first '=', at the end of the text or after `max_characters`. Any other character
// outside the alphabet, line breaks included, fails the whole decode; empty text gives an empty
// vector.
std::optional<std::vector<std::byte>> decode_base64(std::string_view text, std::size_t max_characters) {
    std::vector<std::byte> out;
    std::uint32_t bits = 0;
    int count = 0;
    for (std::size_t i = 0; i < text.size() && i < max_characters; ++i) {
        const char c = text[i];
        if (c == '=') break;
        std::uint32_t value;
        if (c >= 'A' && c <= 'Z') {
            value = static_cast<std::uint32_t>(c - 'A');
        } else if (c >= 'a' && c <= 'z') {
            value = static_cast<std::uint32_t>(c - 'a' + 26);
        } else if (c >= '0' && c <= '9') {
            value = static_cast<std::uint32_t>(c - '0' + 52);
        } else if (c == '+') {
            value = 62;
        } else if (c == '/') {
            value = 63;
        } else {
            return std::nullopt;
        }
        // Each character adds six bits, and a byte leaves once eight are waiting. "TW" is 19 then
        // 22: bits = 1238 with count 12, so 1238 >> 4 = 77 is output and four bits wait. Older
        // bits shift out of the top harmlessly, and leftovers at the end are dropped.
        bits = (bits << 6) | value;
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<std::byte>((bits >> count) & 0xFF));
        }
    }
    return out;
}

std::optional<CookedFont> decode_builtin_font(std::string_view base64_text, std::size_t max_characters,
                                              std::size_t compressed_bytes, std::size_t uncompressed_bytes) {
    std::optional<std::vector<std::byte>> compressed = decode_base64(base64_text, max_characters);
    // A wrong length is rejected here, before the decompressor sees the data.
    if (!compressed || compressed->size() != compressed_bytes) return std::nullopt;
    CookedAssetBlob blob;
    blob.kind = AssetKind::font;
    blob.uncompressed_size = uncompressed_bytes;
    blob.compressed_payload = std::move(*compressed);
    // Only std::runtime_error and its subclasses become an empty result; other exceptions, such as
    // std::bad_alloc, reach the caller.
    try {
        return decode_cooked_font_payload(decompress_cooked_asset_payload(blob));
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

// Decodes afresh on every call, so keep the result instead of calling this repeatedly.
std::optional<CookedFont> builtin_font() {
    return decode_builtin_font(kBuiltinFontBase64, kBuiltinFontBase64Characters, kBuiltinFontCompressedBytes,
                               kBuiltinFontUncompressedBytes);
}

} // namespace tovel::runtime

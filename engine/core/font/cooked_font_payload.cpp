#include "engine/core/font/cooked_font_payload.hpp"

#include "engine/core/binary/binary_reader.hpp"
#include "engine/core/binary/binary_writer.hpp"

#include <algorithm>
#include <stdexcept>

namespace tovel {
namespace {

constexpr std::uint32_t kMagic = 0x544E4656;  // "VFNT"
constexpr std::uint32_t kVersion = 1;
constexpr std::uint32_t kMaxAtlasSide = 4096;
constexpr std::uint64_t kMaxGlyphs = 65536;
constexpr std::uint64_t kMaxKerningPairs = 1000000;

constexpr const char* kInvalidDimensions = "cooked font has invalid dimensions or glyph count";
constexpr const char* kGlyphOutsideAtlas = "cooked font glyph exceeds its atlas";
constexpr const char* kTooManyKerningPairs = "cooked font has too many kerning pairs";
constexpr const char* kInvalidAtlas = "cooked font has invalid atlas data";

[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

// The checks the decoder applies, in its order; the encoder runs them too so
// it never writes a font the runtime would refuse.
void check_dimensions(std::uint32_t width, std::uint32_t height, std::uint64_t glyph_count) {
    if (width < 1 || width > kMaxAtlasSide || height < 1 || height > kMaxAtlasSide || glyph_count < 1 ||
        glyph_count > kMaxGlyphs) {
        fail(kInvalidDimensions);
    }
}

void check_glyph(const FontGlyph& glyph, std::uint32_t atlas_width, std::uint32_t atlas_height) {
    // 64-bit sums: a region near 2^32 must not wrap into the atlas.
    if (std::uint64_t{glyph.atlas_x} + glyph.atlas_width > atlas_width ||
        std::uint64_t{glyph.atlas_y} + glyph.atlas_height > atlas_height) {
        fail(kGlyphOutsideAtlas);
    }
}

void check_atlas(std::uint64_t atlas_size, std::uint32_t width, std::uint32_t height, float pixel_size) {
    if (atlas_size != std::uint64_t{width} * height || !(pixel_size > 0.0f)) fail(kInvalidAtlas);
}

}  // namespace

std::vector<std::byte> encode_cooked_font_payload(const CookedFont& font) {
    if (font.atlas_width == 0 || font.atlas_height == 0 ||
        font.atlas.size() != std::uint64_t{font.atlas_width} * font.atlas_height || font.glyphs.empty() ||
        font.glyphs.size() > 0xffffffffull || font.kerning_pairs.size() > 0xffffffffull) {
        throw std::runtime_error("cooked font contains invalid atlas or metric data");
    }
    check_dimensions(font.atlas_width, font.atlas_height, font.glyphs.size());
    for (const auto& glyph : font.glyphs) check_glyph(glyph, font.atlas_width, font.atlas_height);
    if (font.kerning_pairs.size() > kMaxKerningPairs) fail(kTooManyKerningPairs);
    check_atlas(font.atlas.size(), font.atlas_width, font.atlas_height, font.pixel_size);

    BinaryWriter out;
    out.write_u32(kMagic);
    out.write_u32(kVersion);
    out.write_u32(font.atlas_width);
    out.write_u32(font.atlas_height);
    for (float v : {font.pixel_size, font.ascent, font.descent, font.line_gap, font.sdf_on_edge,
                    font.sdf_distance_scale}) {
        out.write_f32(v);
    }
    out.write_u32(static_cast<unsigned>(font.glyphs.size()));
    for (const auto& g : font.glyphs) {
        out.write_u32(g.codepoint);
        out.write_f32(g.advance);
        out.write_i32(g.x_offset);
        out.write_i32(g.y_offset);
        for (std::uint32_t v : {g.width, g.height, g.atlas_x, g.atlas_y, g.atlas_width, g.atlas_height}) {
            out.write_u32(v);
        }
    }
    out.write_u32(static_cast<unsigned>(font.kerning_pairs.size()));
    for (const auto& pair : font.kerning_pairs) {
        out.write_u32(pair.first);
        out.write_u32(pair.second);
        out.write_f32(pair.advance);
    }
    out.write_bytes(font.atlas);
    return std::move(out).take();
}

CookedFont decode_cooked_font_payload(std::span<const std::byte> bytes) {
    BinaryReader in(bytes);
    if (in.read_u32() != kMagic || in.read_u32() != kVersion) {
        throw std::runtime_error("unsupported cooked font payload");
    }
    CookedFont font;
    font.atlas_width = in.read_u32();
    font.atlas_height = in.read_u32();
    font.pixel_size = in.read_f32();
    font.ascent = in.read_f32();
    font.descent = in.read_f32();
    font.line_gap = in.read_f32();
    font.sdf_on_edge = in.read_f32();
    font.sdf_distance_scale = in.read_f32();
    const std::uint32_t glyph_count = in.read_u32();
    check_dimensions(font.atlas_width, font.atlas_height, glyph_count);

    font.glyphs.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(glyph_count, in.max_items(40))));
    for (std::uint32_t i = 0; i < glyph_count; ++i) {
        FontGlyph g;
        g.codepoint = in.read_u32();
        g.advance = in.read_f32();
        g.x_offset = in.read_i32();
        g.y_offset = in.read_i32();
        g.width = in.read_u32();
        g.height = in.read_u32();
        g.atlas_x = in.read_u32();
        g.atlas_y = in.read_u32();
        g.atlas_width = in.read_u32();
        g.atlas_height = in.read_u32();
        check_glyph(g, font.atlas_width, font.atlas_height);
        font.glyphs.push_back(g);
    }

    const std::uint32_t pair_count = in.read_u32();
    if (pair_count > kMaxKerningPairs) fail(kTooManyKerningPairs);
    font.kerning_pairs.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(pair_count, in.max_items(12))));
    for (std::uint32_t i = 0; i < pair_count; ++i) {
        FontKerningPair pair;
        pair.first = in.read_u32();
        pair.second = in.read_u32();
        pair.advance = in.read_f32();
        font.kerning_pairs.push_back(pair);
    }

    const auto atlas = in.read_bytes_view();
    if (in.remaining() != 0) fail(kInvalidAtlas);
    check_atlas(atlas.size(), font.atlas_width, font.atlas_height, font.pixel_size);
    font.atlas.assign(atlas.begin(), atlas.end());
    return font;
}

}  // namespace tovel

/*
 * Turns a TrueType font into a one-byte-per-texel signed distance field atlas with glyph metrics
 * and kerning, using stb_truetype. That library follows the offsets it finds in the file, so the
 * table layout is checked before it is initialised and each glyph before its outline is used.
 * Glyphs are first listed and measured, then rendered, packed into the smallest atlas that holds
 * them and copied there. Any failure returns no font at all, with a message when the caller passed
 * a place for one.
 */
#include "pipeline/cook/font_cook.hpp"

#include "pipeline/cook/font_file_check.hpp"
#include "pipeline/cook/source_file.hpp"

#include <stb_truetype.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace tovel {

namespace {

constexpr std::uint64_t kMaxFontFileBytes = 134217728;
constexpr float kPixelHeight = 48.0f;
constexpr int kPadding = 6;
constexpr unsigned char kOnEdgeValue = 128;
// Texel values change by 64 per pixel of distance, so from 128 on the edge they reach 0 two pixels
// outside, well within the padding of 6.
constexpr float kPixelDistanceScale = 64.0f;
constexpr std::array<std::uint32_t, 3> kAtlasSizes{512, 1024, 2048};
// Must stay equal to the largest entry of kAtlasSizes, or the early size test in cook_font_bytes
// would disagree with what packing can really hold.
constexpr std::uint32_t kLargestAtlas = 2048;
constexpr std::uint32_t kQuestionMark = 0x3F;
constexpr std::uint32_t kLastUnicodeCodePoint = 0x10FFFF;
// What the cooked font payload can carry; a cook beyond either would make a
// payload that no reader accepts.
constexpr std::size_t kMaxGlyphs = 65536;
constexpr std::size_t kMaxKerningPairs = 1000000;
constexpr std::array<std::uint32_t, 10> kExtraCodePoints{0x2013, 0x2014, 0x2018, 0x2019, 0x201C,
                                                         0x201D, 0x2022, 0x2026, 0x20AC, 0xFFFD};

// One code point on its way to the atlas. Code points that share a glyph_index still get a record
// and an image each.
struct RasterGlyph {
    FontGlyph record;
    std::vector<unsigned char> image;  // width x height, rows from the top
    int glyph_index = 0;
};

std::optional<CookedFont> fail(std::string* error, const char* message) {
    if (error != nullptr) *error = message;
    return std::nullopt;
}

// The default set is 224 code points from 0x20 to 0xFF plus the 10 extras. Sorting and removing
// duplicates gives each code point one record, in ascending order whatever the order of the
// request.
std::vector<std::uint32_t> code_points(std::span<const std::uint32_t> requested) {
    std::vector<std::uint32_t> list;
    for (std::uint32_t c = 0x20; c <= 0xFF; ++c) list.push_back(c);
    list.insert(list.end(), kExtraCodePoints.begin(), kExtraCodePoints.end());
    list.insert(list.end(), requested.begin(), requested.end());
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    return list;
}

// Shelf packing with a one-texel gap; false when the glyphs do not fit `side`.
bool pack(std::vector<RasterGlyph>& glyphs, std::uint32_t side) {
    // Starting at 1 leaves a gap at the top and left edges, and the extra 1 in the tests leaves
    // one at the far edges. The widest glyph that fits a side of 512 is thus 510.
    std::uint64_t x = 1;
    std::uint64_t y = 1;
    std::uint64_t row_height = 0;
    for (auto& glyph : glyphs) {
        const std::uint64_t w = glyph.record.atlas_width;
        const std::uint64_t h = glyph.record.atlas_height;
        if (w == 0 || h == 0) continue;
        if (x + w + 1 > side) {
            // The next shelf starts below the tallest glyph of this one: from y 1 with a row
            // height of 40 it starts at 42.
            y += row_height + 1;
            x = 1;
            row_height = h;
            if (1 + w + 1 > side) return false;
        }
        if (y + h + 1 > side) return false;
        glyph.record.atlas_x = static_cast<std::uint32_t>(x);
        glyph.record.atlas_y = static_cast<std::uint32_t>(y);
        x += w + 1;
        row_height = std::max(row_height, h);
    }
    return true;
}

}  // namespace

std::optional<CookedFont> cook_font(const std::filesystem::path& path,
                                    std::span<const std::uint32_t> requested_code_points, std::string* error) {
    const auto file = read_source_file(path, 1, kMaxFontFileBytes);
    if (!file) return fail(error, kFontSourceUnreadable);
    return cook_font_bytes(*file, requested_code_points, error);
}

std::optional<CookedFont> cook_font_bytes(std::span<const std::byte> file,
                                          std::span<const std::uint32_t> requested_code_points, std::string* error) {
    if (file.empty() || file.size() > kMaxFontFileBytes) return fail(error, kFontSourceUnreadable);
    const auto* data = reinterpret_cast<const unsigned char*>(file.data());
    // The offset lookup reads the first sixteen bytes (a collection header).
    if (file.size() < 16) return fail(error, kFontNotSupported);
    // Index 0 selects the first font of a collection; a negative offset means the data is not a
    // recognised font.
    const int offset = stbtt_GetFontOffsetForIndex(data, 0);
    if (offset < 0) return fail(error, kFontNotSupported);
    const auto layout = check_truetype_font(file, static_cast<std::uint32_t>(offset));
    if (!layout) return fail(error, kFontNotSupported);
    stbtt_fontinfo font;
    // `font` keeps a pointer into `file` and copies nothing, so the bytes must stay alive until
    // the last stbtt call below.
    if (stbtt_InitFont(&font, data, offset) == 0) return fail(error, kFontNotSupported);

    // Font units to pixels, such that ascent minus descent spans 48. With ascent 1900 and descent
    // -500 the scale is 0.02, and an advance of 1200 becomes 24 pixels.
    const float scale = stbtt_ScaleForPixelHeight(&font, kPixelHeight);
    std::unordered_map<std::uint32_t, std::uint32_t> checked_glyphs;

    // First the glyph list with image boxes, so an impossible atlas is refused
    // before any distance field is computed.
    std::vector<RasterGlyph> glyphs;
    std::uint64_t image_area = 0;
    for (std::uint32_t code_point : code_points(requested_code_points)) {
        // A value beyond Unicode, such as 0x110000, is treated as missing instead of being looked
        // up.
        int glyph = code_point <= kLastUnicodeCodePoint ? stbtt_FindGlyphIndex(&font, static_cast<int>(code_point)) : 0;
        // An id past the glyph count names nothing the font has.
        if (glyph < 0 || static_cast<std::uint32_t>(glyph) >= layout->num_glyphs) glyph = 0;
        // Glyph 0 is the font's missing-glyph shape. Code points that map to it are dropped,
        // except the question mark, which gets a record even in a font that lacks it.
        if (glyph == 0 && code_point != kQuestionMark) continue;
        if (!check_truetype_glyph(file, *layout, static_cast<std::uint32_t>(glyph), checked_glyphs)) {
            return fail(error, kFontNotSupported);
        }
        RasterGlyph raster;
        raster.glyph_index = glyph;
        raster.record.codepoint = code_point;
        int advance = 0;
        int left_side_bearing = 0;
        stbtt_GetGlyphHMetrics(&font, glyph, &advance, &left_side_bearing);
        raster.record.advance = scale * static_cast<float>(advance);
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        stbtt_GetGlyphBitmapBox(&font, glyph, scale, scale, &x0, &y0, &x1, &y1);
        // A blank glyph such as a space has an empty box; it skips the size tests but keeps its
        // record for the advance.
        if (x0 != x1 && y0 != y1) {
            // The distance field allocates (box + padding) squared without
            // checks: an inverted or oversized box must not reach it.
            if (x1 < x0 || y1 < y0) return fail(error, kFontNotSupported);
            const std::uint64_t w = static_cast<std::uint64_t>(x1 - x0) + 2 * kPadding;
            const std::uint64_t h = static_cast<std::uint64_t>(y1 - y0) + 2 * kPadding;
            // A 30 by 40 box counts as 42 by 52, or 2184 texels. The sum is only a lower bound on
            // the space needed, since gaps and shelf waste are left to pack.
            image_area += w * h;
            if (w + 2 > kLargestAtlas || h + 2 > kLargestAtlas || image_area > kLargestAtlas * kLargestAtlas) {
                return fail(error, kFontAtlasTooSmall);
            }
        }
        glyphs.push_back(std::move(raster));
        if (glyphs.size() > kMaxGlyphs) return fail(error, kFontAtlasTooSmall);
    }
    if (glyphs.empty()) return fail(error, kFontNoGlyphs);

    for (auto& raster : glyphs) {
        int width = 0, height = 0, x_offset = 0, y_offset = 0;
        std::unique_ptr<unsigned char, void (*)(unsigned char*)> image(
            stbtt_GetGlyphSDF(&font, scale, raster.glyph_index, kPadding, kOnEdgeValue, kPixelDistanceScale, &width,
                              &height, &x_offset, &y_offset),
            [](unsigned char* p) { stbtt_FreeSDF(p, nullptr); });
        // No image comes back for a blank glyph. Zero sizes make packing and copying pass over it.
        if (!image) width = height = x_offset = y_offset = 0;
        width = std::max(width, 0);
        height = std::max(height, 0);
        // The offsets already include the padding: they place the image's top left corner relative
        // to the glyph origin, with y pointing down.
        raster.record.x_offset = x_offset;
        raster.record.y_offset = y_offset;
        raster.record.width = static_cast<std::uint32_t>(width);
        raster.record.height = static_cast<std::uint32_t>(height);
        raster.record.atlas_width = raster.record.width;
        raster.record.atlas_height = raster.record.height;
        if (image) raster.image.assign(image.get(), image.get() + std::size_t{raster.record.width} * raster.record.height);
    }

    std::uint32_t side = 0;
    // Sizes must ascend for the smallest fit to win. A failed try may leave positions in the
    // records, but a successful one overwrites them for every glyph with an image.
    for (std::uint32_t candidate : kAtlasSizes) {
        if (pack(glyphs, candidate)) {
            side = candidate;
            break;
        }
    }
    if (side == 0) return fail(error, kFontAtlasTooSmall);

    CookedFont cooked;
    cooked.atlas_width = side;
    cooked.atlas_height = side;
    cooked.atlas.assign(std::size_t{side} * side, std::byte{0});
    for (const auto& raster : glyphs) {
        const auto& r = raster.record;
        for (std::uint32_t row = 0; row < r.atlas_height; ++row) {
            // For a glyph at (1, 42) in a 512 atlas, row 0 starts at 42 * 512 + 1 = 21505. Texels
            // that no glyph covers stay 0, the value for far outside.
            std::memcpy(&cooked.atlas[(std::size_t{r.atlas_y} + row) * side + r.atlas_x],
                        raster.image.data() + std::size_t{row} * r.atlas_width, r.atlas_width);
        }
    }

    // Pairs are ordered, so both directions are asked for: the 234 default code points alone can
    // mean 54756 lookups, all skipped when the layout reports no kerning.
    if (layout->has_kerning) {
        for (const auto& first : glyphs) {
            for (const auto& second : glyphs) {
                const int kern = stbtt_GetGlyphKernAdvance(&font, first.glyph_index, second.glyph_index);
                if (kern == 0) continue;
                if (cooked.kerning_pairs.size() == kMaxKerningPairs) return fail(error, kFontAtlasTooSmall);
                cooked.kerning_pairs.push_back(
                    {first.record.codepoint, second.record.codepoint, static_cast<float>(kern) * scale});
            }
        }
    }

    int ascent = 0, descent = 0, line_gap = 0;
    stbtt_GetFontVMetrics(&font, &ascent, &descent, &line_gap);
    cooked.pixel_size = kPixelHeight;
    cooked.ascent = static_cast<float>(ascent) * scale;
    cooked.descent = static_cast<float>(descent) * scale;
    cooked.line_gap = static_cast<float>(line_gap) * scale;
    // The edge value as a sampler returns it, about 0.502; it must change together with
    // kOnEdgeValue. The distance scale below stays in byte steps per pixel, not divided by 255.
    cooked.sdf_on_edge = 128.0f / 255.0f;
    cooked.sdf_distance_scale = kPixelDistanceScale;
    cooked.glyphs.reserve(glyphs.size());
    for (const auto& raster : glyphs) cooked.glyphs.push_back(raster.record);
    // Clears any message left in the caller's string by an earlier cook.
    if (error != nullptr) error->clear();
    return cooked;
}

}  // namespace tovel

/*
 * Builds a small TrueType font in memory from a larger one, writing every table as big-endian
 * bytes. It first walks the requested characters and the components of composite glyphs, giving
 * each glyph a new id in order of discovery. That one numbering then drives everything else: glyph
 * data, locations and metrics follow its order, while component references, the character map and
 * the kerning pair are translated through it. The table directory comes last because its offsets
 * depend on the finished table sizes.
 */
#include "pipeline/cook/tests/font_fixtures.hpp"

#include <stb_truetype.h>

#include <utility>

namespace tovel::test {

namespace {

struct Table {
    std::string tag;
    std::vector<std::byte> bytes;
};

// Copies the range without a bounds check, so `at + length` must lie within `f`.
std::vector<std::byte> slice(const std::vector<std::byte>& f, std::size_t at, std::size_t length) {
    return {f.begin() + static_cast<std::ptrdiff_t>(at), f.begin() + static_cast<std::ptrdiff_t>(at + length)};
}

void append16(std::vector<std::byte>& out, std::uint32_t v) {
    out.push_back(static_cast<std::byte>(v >> 8));
    out.push_back(static_cast<std::byte>(v));
}
void append32(std::vector<std::byte>& out, std::uint32_t v) {
    append16(out, v >> 16);
    append16(out, v & 0xffff);
}

}  // namespace

std::vector<std::byte> subset_font(const std::vector<std::byte>& font, const std::vector<std::uint32_t>& code_points) {
    stbtt_fontinfo info;
    stbtt_InitFont(&info, reinterpret_cast<const unsigned char*>(font.data()), 0);
    // `table_offset` dereferences its lookup untested, so the source must hold these tables as
    // well as `hhea` and `maxp`.
    const std::size_t head = table_offset(font, "head");
    const std::size_t loca = table_offset(font, "loca");
    const std::size_t glyf = table_offset(font, "glyf");
    const bool long_loca = be16(font, head + 50) == 1;
    auto glyph_bytes = [&](std::uint32_t g) {
        // Short locations store half the byte offset, so an entry of 100 means byte 200. The
        // following entry gives the end, and two equal entries mean a glyph without an outline.
        const std::size_t begin = glyf + (long_loca ? be32(font, loca + 4 * g) : 2 * be16(font, loca + 2 * g));
        const std::size_t end = glyf + (long_loca ? be32(font, loca + 4 * g + 4) : 2 * be16(font, loca + 2 * g + 2));
        return slice(font, begin, end - begin);
    };

    // New ids in order of discovery; components follow their composites.
    std::vector<std::uint32_t> order{0};
    std::map<std::uint32_t, std::uint32_t> new_id{{0, 0}};
    std::vector<std::uint32_t> pending;
    for (std::uint32_t c : code_points) pending.push_back(static_cast<std::uint32_t>(stbtt_FindGlyphIndex(&info, static_cast<int>(c))));
    // Indexed because the body appends to `pending`, which may reallocate it; components of
    // components are reached the same way.
    for (std::size_t i = 0; i < pending.size(); ++i) {
        const std::uint32_t g = pending[i];
        if (new_id.count(g) != 0) continue;
        new_id[g] = static_cast<std::uint32_t>(order.size());
        order.push_back(g);
        const auto bytes = glyph_bytes(g);
        // A negative contour count marks a composite, whose component records start after the
        // 10-byte glyph header.
        if (bytes.size() < 10 || static_cast<std::int16_t>(be16(bytes, 0)) >= 0) continue;
        for (std::size_t at = 10;;) {
            const std::uint32_t flags = be16(bytes, at);
            pending.push_back(be16(bytes, at + 2));
            // A record's size depends on its flags: 0x23 has 16-bit arguments and no scale, so it
            // takes 4 + 4 + 0 = 8 bytes, and bit 32 says another follows.
            at += 4 + ((flags & 1) ? 4 : 2) + ((flags & 8) ? 2 : (flags & 64) ? 4 : (flags & 128) ? 8 : 0);
            if ((flags & 32) == 0) break;
        }
    }

    std::vector<std::byte> new_glyf;
    std::vector<std::byte> new_loca;
    std::vector<std::byte> new_hmtx;
    for (std::uint32_t g : order) {
        append32(new_loca, static_cast<std::uint32_t>(new_glyf.size()));
        auto bytes = glyph_bytes(g);
        if (bytes.size() >= 10 && static_cast<std::int16_t>(be16(bytes, 0)) < 0) {
            for (std::size_t at = 10;;) {
                const std::uint32_t flags = be16(bytes, at);
                // Ids are overwritten in place, so the glyph keeps its length and record
                // positions.
                put_be16(bytes, at + 2, new_id.at(be16(bytes, at + 2)));
                at += 4 + ((flags & 1) ? 4 : 2) + ((flags & 8) ? 2 : (flags & 64) ? 4 : (flags & 128) ? 8 : 0);
                if ((flags & 32) == 0) break;
            }
        }
        // Padding counts towards the glyph's location range: 13 bytes at offset 0 make the next
        // glyph start at 16.
        new_glyf.insert(new_glyf.end(), bytes.begin(), bytes.end());
        while (new_glyf.size() % 4 != 0) new_glyf.push_back(std::byte{0});
        int advance = 0;
        int lsb = 0;
        stbtt_GetGlyphHMetrics(&info, static_cast<int>(g), &advance, &lsb);
        append16(new_hmtx, static_cast<std::uint32_t>(advance) & 0xffff);
        append16(new_hmtx, static_cast<std::uint32_t>(lsb) & 0xffff);
    }
    // The extra closing entry gives the last glyph its end.
    append32(new_loca, static_cast<std::uint32_t>(new_glyf.size()));

    auto new_head = slice(font, head, 54);
    // Locations were written as 32-bit offsets, whatever form the source used.
    put_be16(new_head, 50, 1);
    auto new_hhea = slice(font, table_offset(font, "hhea"), 36);
    // Each glyph has a full advance and bearing pair, so the metric count equals the glyph count.
    put_be16(new_hhea, 34, static_cast<std::uint32_t>(order.size()));
    auto new_maxp = slice(font, table_offset(font, "maxp"), 32);
    put_be16(new_maxp, 4, static_cast<std::uint32_t>(order.size()));

    // Format 4, one segment per character plus the closing 0xFFFF segment.
    std::vector<std::uint32_t> sorted = code_points;
    // Format 4 needs ascending segments; sorting a copy keeps the caller's order for the kerning
    // pair.
    std::sort(sorted.begin(), sorted.end());
    const std::uint32_t segments = static_cast<std::uint32_t>(sorted.size()) + 1;
    std::uint32_t p = 1;
    std::uint32_t log2p = 0;
    // Finds the largest power of two within the segment count: 3 segments give p = 2 and log2p =
    // 1, so the search fields are 4, 1 and 2.
    while (p * 2 <= segments) {
        p *= 2;
        ++log2p;
    }
    std::vector<std::byte> map;
    append16(map, 4);
    append16(map, 16 + 8 * segments);
    append16(map, 0);
    append16(map, 2 * segments);
    append16(map, 2 * p);
    append16(map, log2p);
    append16(map, 2 * segments - 2 * p);
    for (std::uint32_t c : sorted) append16(map, c);
    append16(map, 0xffff);
    append16(map, 0);
    for (std::uint32_t c : sorted) append16(map, c);
    append16(map, 0xffff);
    for (std::uint32_t c : sorted) {
        const std::uint32_t g = new_id.at(static_cast<std::uint32_t>(stbtt_FindGlyphIndex(&info, static_cast<int>(c))));
        // The delta works modulo 65536: character 65 with glyph 1 stores 0xFFC0, and 65 + 0xFFC0
        // wraps to 1.
        append16(map, (g - c) & 0xffff);
    }
    // 0xFFFF plus 1 wraps to glyph 0.
    append16(map, 1);
    for (std::uint32_t i = 0; i < segments; ++i) append16(map, 0);
    std::vector<std::byte> cmap;
    append16(cmap, 0);
    append16(cmap, 1);
    append16(cmap, 3);
    append16(cmap, 1);
    append32(cmap, 12);
    cmap.insert(cmap.end(), map.begin(), map.end());

    std::vector<std::byte> kern;
    append16(kern, 0);  // version
    append16(kern, 1);  // one table
    append16(kern, 0);  // subtable version
    // 14 bytes of subtable header plus one 6-byte pair.
    append16(kern, 20);
    append16(kern, 1);  // horizontal, format 0
    append16(kern, 1);  // one pair
    append16(kern, 6);
    append16(kern, 0);
    append16(kern, 0);
    // Reads the first two code points, so the caller must pass at least two.
    const std::uint32_t first = new_id.at(static_cast<std::uint32_t>(stbtt_FindGlyphIndex(&info, static_cast<int>(code_points[0]))));
    const std::uint32_t second = new_id.at(static_cast<std::uint32_t>(stbtt_FindGlyphIndex(&info, static_cast<int>(code_points[1]))));
    append16(kern, first);
    append16(kern, second);
    append16(kern, static_cast<std::uint32_t>(-150) & 0xffff);

    // The directory must be sorted by tag, and tags must be four characters long.
    std::vector<Table> tables{{"cmap", cmap},     {"glyf", new_glyf}, {"head", new_head}, {"hhea", new_hhea},
                              {"hmtx", new_hmtx}, {"kern", kern},     {"loca", new_loca}, {"maxp", new_maxp}};
    std::vector<std::byte> out;
    append32(out, 0x00010000);
    append16(out, static_cast<std::uint32_t>(tables.size()));
    // These search fields hold for exactly eight tables: 8 * 16 = 128, log2 of 8 = 3, remainder 0.
    // Another table count needs other values.
    append16(out, 128);
    append16(out, 3);
    append16(out, 0);
    std::uint32_t offset = 12 + 16 * static_cast<std::uint32_t>(tables.size());
    for (const auto& t : tables) {
        for (char ch : t.tag) out.push_back(static_cast<std::byte>(ch));
        append32(out, 0);
        append32(out, offset);
        append32(out, static_cast<std::uint32_t>(t.bytes.size()));
        // Must round as the padding below does, or later offsets miss their tables; the recorded
        // length stays unpadded.
        offset += (static_cast<std::uint32_t>(t.bytes.size()) + 3) & ~3u;
    }
    for (const auto& t : tables) {
        out.insert(out.end(), t.bytes.begin(), t.bytes.end());
        while (out.size() % 4 != 0) out.push_back(std::byte{0});
    }
    return out;
}

}  // namespace tovel::test

/*
 * Walks a TrueType file the way the rasteriser will, and answers whether each read stays inside
 * it. check_truetype_font goes first: it bounds the table directory, looks tables up by tag, then
 * checks metrics, locations, the character map and kerning, and returns a TrueTypeLayout of
 * offsets. check_truetype_glyph takes that layout and walks one outline with its components,
 * sharing a map of finished glyphs between calls. The helpers read through FontBytes, whose
 * readers do no checking themselves, so a bounds test has to come before each read.
 */
#include "pipeline/cook/font_file_check.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <unordered_set>

namespace tovel {

namespace {

// Every read goes through `has` first; the sizes are 64-bit so no sum of
// offsets from the file can wrap.
class FontBytes {
public:
    explicit FontBytes(std::span<const std::byte> bytes) : bytes_(bytes) {}

    // The subtraction runs only once offset is known to be within the size, so it can't go below
    // zero. In a 100-byte file, offset 90 with length 10 passes and with length 11 fails; length 0
    // at offset 100 passes.
    [[nodiscard]] bool has(std::uint64_t offset, std::uint64_t length) const {
        return offset <= bytes_.size() && length <= bytes_.size() - offset;
    }
    [[nodiscard]] std::uint8_t u8(std::uint64_t at) const { return std::to_integer<std::uint8_t>(bytes_[at]); }
    // Font files are big-endian whatever the host is: bytes 01 02 give 258.
    [[nodiscard]] std::uint16_t u16(std::uint64_t at) const {
        return static_cast<std::uint16_t>(u8(at) << 8 | u8(at + 1));
    }
    [[nodiscard]] std::int16_t i16(std::uint64_t at) const { return static_cast<std::int16_t>(u16(at)); }
    [[nodiscard]] std::uint32_t u32(std::uint64_t at) const {
        return std::uint32_t{u16(at)} << 16 | u16(at + 2);
    }
    // Compares exactly four bytes, so `tag` must hold at least four characters and the caller must
    // have bounded `at`.
    [[nodiscard]] bool tag_is(std::uint64_t at, std::string_view tag) const {
        return std::memcmp(bytes_.data() + at, tag.data(), 4) == 0;
    }

private:
    std::span<const std::byte> bytes_;
};

// The rasteriser takes the first directory entry with a tag; so do we.
std::uint32_t find_table(const FontBytes& f, std::uint32_t font_start, std::string_view tag) {
    const std::uint16_t count = f.u16(font_start + 4);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t entry = std::uint64_t{font_start} + 12 + 16ull * i;
        if (f.tag_is(entry, tag)) return f.u32(entry + 8);
    }
    return 0;
}

// Bounds the 12-byte header, then the 16-byte entries, then the span each entry names. Later
// checks measure against the end of the file, not against a table's declared length.
bool check_directory(const FontBytes& f, std::uint32_t font_start) {
    if (!f.has(font_start, 12)) return false;
    const std::uint16_t count = f.u16(font_start + 4);
    if (!f.has(std::uint64_t{font_start} + 12, 16ull * count)) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t entry = std::uint64_t{font_start} + 12 + 16ull * i;
        if (!f.has(f.u32(entry + 8), f.u32(entry + 12))) return false;
    }
    return true;
}

// The character map subtable the rasteriser settles on: the last record for
// Unicode, or for Microsoft Unicode BMP or full repertoire.
std::uint64_t chosen_index_map(const FontBytes& f, std::uint32_t cmap) {
    if (!f.has(cmap, 4)) return 0;
    const std::uint16_t count = f.u16(cmap + 2);
    if (!f.has(std::uint64_t{cmap} + 4, 8ull * count)) return 0;
    // Stays 0 when no record matches, which check_index_map refuses. A later match replaces an
    // earlier one, so the loop must not stop at the first.
    std::uint64_t index_map = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t record = std::uint64_t{cmap} + 4 + 8ull * i;
        const std::uint16_t platform = f.u16(record);
        const std::uint16_t encoding = f.u16(record + 2);
        if (platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10))) {
            index_map = std::uint64_t{cmap} + f.u32(record + 4);
        }
    }
    return index_map;
}

// Gives the largest power of two not above n, for n of at least 1: 39 gives 32. Its caller passes
// at most 32767, so p * 2 can't overflow.
std::uint32_t floor_power_of_two(std::uint32_t n) {
    std::uint32_t p = 1;
    while (p * 2 <= n) p *= 2;
    return p;
}

bool check_segment_map(const FontBytes& f, std::uint64_t map) {
    if (!f.has(map, 14)) return false;
    // The header stores twice the segment count. The 16 + 8n bytes asked for next are the 14-byte
    // header, four 16-bit arrays of n entries and a 2-byte gap after the first array.
    const std::uint32_t segments = f.u16(map + 6) >> 1;
    if (segments == 0 || !f.has(map, 16 + 8ull * segments)) return false;
    // The binary search steps by these header fields; only the values the
    // format defines keep it inside the segment arrays.
    const std::uint32_t p = floor_power_of_two(segments);
    std::uint32_t log2p = 0;
    while ((1u << log2p) < p) ++log2p;
    // For 39 segments p is 32 and log2p is 5, so the three fields must read 64, 5 and 14.
    if (f.u16(map + 8) != 2 * p || f.u16(map + 10) != log2p || f.u16(map + 12) != 2 * segments - 2 * p) return false;
    const std::uint64_t end_codes = map + 14;
    const std::uint64_t start_codes = end_codes + 2ull * segments + 2;
    const std::uint64_t range_offsets = end_codes + 6ull * segments + 2;
    for (std::uint32_t i = 0; i < segments; ++i) {
        // A nonzero range offset counts from its own slot in the array, not from the start of the
        // map. A segment from 65 to 90 then needs 52 bytes there, two for each of its 26 codes. A
        // zero offset reads no id array, and a segment with start above end holds no codes.
        const std::uint16_t range_offset = f.u16(range_offsets + 2ull * i);
        const std::uint16_t start = f.u16(start_codes + 2ull * i);
        const std::uint16_t end = f.u16(end_codes + 2ull * i);
        if (range_offset == 0 || start > end) continue;
        // Glyph ids of this segment are read from the id array through the offset.
        if (!f.has(range_offsets + 2ull * i + range_offset, 2ull * (end - start) + 2)) return false;
    }
    return true;
}

bool check_index_map(const FontBytes& f, std::uint64_t map) {
    if (map == 0 || !f.has(map, 2)) return false;
    // Each format sizes its data differently: 0 by its own length field, 4 by its segments, 6 by a
    // count of 2-byte ids after a 10-byte header, 12 and 13 by a count of 12-byte groups after a
    // 16-byte header.
    switch (f.u16(map)) {
        case 0:
            return f.has(map, 6) && f.has(map, f.u16(map + 2));
        case 4:
            return check_segment_map(f, map);
        case 6:
            return f.has(map, 10) && f.has(map + 10, 2ull * f.u16(map + 8));
        case 12:
        case 13:
            return f.has(map, 16) && f.has(map + 16, 12ull * f.u32(map + 12));
        default:
            // The rasteriser has no reader for the other formats.
            return false;
    }
}

bool check_kern(const FontBytes& f, std::uint32_t kern) {
    if (!f.has(kern, 12)) return false;
    if (f.u16(kern + 2) < 1 || f.u16(kern + 8) != 1) return true;  // never searched
    // The pairs start 18 bytes in and take 6 bytes each: two glyph ids and a value.
    return f.has(std::uint64_t{kern} + 18, 6ull * f.u16(kern + 10));
}

// The largest coverage index a coverage table can give, or none when it gives none.
std::optional<std::uint32_t> max_coverage_index(const FontBytes& f, std::uint64_t coverage, bool& ok) {
    if (!f.has(coverage, 4)) {
        ok = false;
        return std::nullopt;
    }
    const std::uint16_t format = f.u16(coverage);
    const std::uint16_t count = f.u16(coverage + 2);
    if (format == 1) {
        if (!f.has(coverage + 4, 2ull * count)) ok = false;
        if (count == 0) return std::nullopt;
        return count - 1u;
    }
    if (format == 2) {
        if (!f.has(coverage + 4, 6ull * count)) {
            ok = false;
            return std::nullopt;
        }
        std::optional<std::uint32_t> best;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint64_t range = coverage + 4 + 6ull * i;
            const std::uint16_t start = f.u16(range);
            const std::uint16_t end = f.u16(range + 2);
            if (start > end) continue;
            // A range's indices climb from its stored first index: glyphs 10 to 14 starting at
            // index 5 reach index 9. Ranges needn't be in order, so the maximum is taken over them
            // all.
            const std::uint32_t top = f.u16(range + 4) + std::uint32_t{end} - start;
            best = std::max(best.value_or(0), top);
        }
        return best;
    }
    return std::nullopt;
}

// Format 1 lists one 2-byte class per glyph after 6 bytes; format 2 lists 6-byte ranges after 4.
bool check_class_def(const FontBytes& f, std::uint64_t table) {
    if (!f.has(table, 4)) return false;
    switch (f.u16(table)) {
        case 1: return f.has(table, 6) && f.has(table + 6, 2ull * f.u16(table + 4));
        case 2: return f.has(table + 4, 6ull * f.u16(table + 2));
        default: return true;  // read as "no class"
    }
}

bool check_pair_subtable(const FontBytes& f, std::uint64_t table) {
    if (!f.has(table, 4)) return false;
    bool ok = true;
    const auto top = max_coverage_index(f, table + f.u16(table + 2), ok);
    if (!ok) return false;
    if (!top) return true;  // no glyph is ever covered
    const std::uint16_t format = f.u16(table);
    if (format == 1) {
        if (!f.has(table, 10)) return false;
        // With value formats 4 and 0 a pair record is 4 bytes, the second glyph and one 16-bit
        // value, which is the size used below. Other value formats are accepted with their pair
        // data unwalked.
        if (f.u16(table + 4) != 4 || f.u16(table + 6) != 0) return true;
        const std::uint16_t pair_sets = f.u16(table + 8);
        // The pair-set offset and count are read before the index is compared
        // with the set count, so every index the coverage can give must be readable.
        for (std::uint64_t c = 0; c <= *top; ++c) {
            if (!f.has(table + 10 + 2 * c, 2)) return false;
            const std::uint64_t pairs = table + f.u16(table + 10 + 2 * c);
            if (!f.has(pairs, 2)) return false;
            if (c < pair_sets && !f.has(pairs + 2, 4ull * f.u16(pairs))) return false;
        }
        return true;
    }
    if (format == 2) {
        if (!f.has(table, 16)) return false;
        if (f.u16(table + 4) != 4 || f.u16(table + 6) != 0) return true;
        if (!check_class_def(f, table + f.u16(table + 8)) || !check_class_def(f, table + f.u16(table + 10))) {
            return false;
        }
        // The matrix holds one 16-bit value for each pair of classes. The leading 2ull keeps the
        // product in 64 bits, as two counts of 65535 come to about 8.6 billion bytes.
        return f.has(table + 16, 2ull * f.u16(table + 12) * f.u16(table + 14));
    }
    return true;
}

bool check_gpos(const FontBytes& f, std::uint32_t gpos) {
    if (!f.has(gpos, 10)) return false;
    if (f.u16(gpos) != 1 || f.u16(gpos + 2) != 0) return true;  // never read further
    // Offsets nest from here: lookups count from the lookup list, subtables from their lookup, and
    // coverage, pair sets and class tables from their subtable. Only type 2 lookups, pair
    // adjustment, are followed.
    const std::uint64_t lookups = std::uint64_t{gpos} + f.u16(gpos + 8);
    if (!f.has(lookups, 2)) return false;
    const std::uint16_t lookup_count = f.u16(lookups);
    if (!f.has(lookups + 2, 2ull * lookup_count)) return false;
    for (std::uint32_t i = 0; i < lookup_count; ++i) {
        const std::uint64_t lookup = lookups + f.u16(lookups + 2 + 2ull * i);
        if (!f.has(lookup, 6)) return false;
        if (f.u16(lookup) != 2) continue;
        const std::uint16_t subtables = f.u16(lookup + 4);
        if (!f.has(lookup + 6, 2ull * subtables)) return false;
        for (std::uint32_t s = 0; s < subtables; ++s) {
            if (!check_pair_subtable(f, lookup + f.u16(lookup + 6 + 2ull * s))) return false;
        }
    }
    return true;
}

struct GlyphRange {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
};

// Entry glyph + 1 gives the end, and is readable because check_truetype_font bounds one entry more
// than there are glyphs. Short entries are halved: 100 and 150 mean bytes 200 to 300 of the glyph
// table. Equal offsets mean a glyph without an outline, returned as an empty range.
std::optional<GlyphRange> glyph_range(const FontBytes& f, const TrueTypeLayout& layout, std::uint32_t glyph) {
    if (glyph >= layout.num_glyphs) return std::nullopt;
    std::uint64_t begin;
    std::uint64_t end;
    if (layout.index_to_loc_format == 0) {
        begin = layout.glyf + 2ull * f.u16(layout.loca + 2ull * glyph);
        end = layout.glyf + 2ull * f.u16(layout.loca + 2ull * glyph + 2);
    } else {
        begin = std::uint64_t{layout.glyf} + f.u32(layout.loca + 4ull * glyph);
        end = std::uint64_t{layout.glyf} + f.u32(layout.loca + 4ull * glyph + 4);
    }
    if (begin == end) return GlyphRange{begin, end};
    // A drawn glyph needs at least its ten-byte header inside the file.
    if (end < begin + 10 || !f.has(begin, end - begin)) return std::nullopt;
    return GlyphRange{begin, end};
}

bool check_simple_glyph(const FontBytes& f, GlyphRange range, std::uint32_t contours) {
    std::uint64_t at = range.begin + 10;
    // Covers the contour end points and the 2-byte instruction length after them.
    if (!f.has(at, 2ull * contours + 2) || at + 2ull * contours + 2 > range.end) return false;
    std::int32_t previous = -1;
    for (std::uint32_t c = 0; c < contours; ++c) {
        const std::int32_t end_point = f.u16(at + 2ull * c);
        // Contours that end in order keep the outline walk within its vertex buffer.
        if (end_point <= previous) return false;
        previous = end_point;
    }
    // At least one contour was read in rising order, so this is between 1 and 65536.
    const std::uint32_t points = static_cast<std::uint32_t>(previous) + 1;
    at += 2ull * contours;
    // The skip may land past the glyph's end. The flag loop runs at least once and tests `at`
    // before it reads, so that case is refused there.
    at += 2 + f.u16(at);  // instructions
    std::uint64_t coordinate_bytes = 0;
    std::uint32_t i = 0;
    while (i < points) {
        if (at >= range.end) return false;
        const std::uint8_t flags = f.u8(at++);
        std::uint32_t repeat = 1;
        if (flags & 8) {
            if (at >= range.end) return false;
            repeat += f.u8(at++);
        }
        // A repeat count may run past the last point; clamping it keeps coordinates from being
        // counted for points that don't exist.
        repeat = std::min(repeat, points - i);
        const std::uint64_t x = (flags & 2) ? 1 : ((flags & 16) ? 0 : 2);
        const std::uint64_t y = (flags & 4) ? 1 : ((flags & 32) ? 0 : 2);
        // Flags 14 (2, 4 and 8) followed by a repeat byte of 3 describe four points with one byte
        // per axis, adding 8. An axis takes 0 bytes when its coordinate is unchanged and 2 when
        // stored in full.
        coordinate_bytes += repeat * (x + y);
        i += repeat;
    }
    return at + coordinate_bytes <= range.end;
}

// Returns the depth of the composite tree below `glyph` (0 for a simple
// glyph), or none when anything in it fails.
constexpr std::uint32_t kMaxCompositeDepth = 8;

std::optional<std::uint32_t> check_glyph(const FontBytes& f, const TrueTypeLayout& layout, std::uint32_t glyph,
                                         std::unordered_map<std::uint32_t, std::uint32_t>& checked,
                                         std::unordered_set<std::uint32_t>& open, std::uint32_t depth) {
    // Looked up before the depth test, since a stored height still counts towards the limit
    // through the parent's height below. Only glyphs that passed are stored; a failed one is
    // walked again if asked for again.
    if (const auto it = checked.find(glyph); it != checked.end()) return it->second;
    // A component that leads back to itself would recurse forever in the rasteriser.
    if (depth > kMaxCompositeDepth || open.count(glyph) != 0) return std::nullopt;
    const auto range = glyph_range(f, layout, glyph);
    if (!range) return std::nullopt;
    std::uint32_t height = 0;
    if (range->begin != range->end) {
        // A positive count is a simple outline, a negative one a composite, and zero has nothing
        // more to check.
        const std::int16_t contours = f.i16(range->begin);
        if (contours > 0) {
            if (!check_simple_glyph(f, *range, static_cast<std::uint32_t>(contours))) return std::nullopt;
        } else if (contours < 0) {
            // `open` holds the composites on the path from the first glyph down to this one. An
            // early return leaves entries behind, but it also fails the whole walk, and the set
            // lasts for one top-level call.
            open.insert(glyph);
            std::uint64_t at = range->begin + 10;
            for (;;) {
                if (at + 4 > range->end) return std::nullopt;
                const std::uint16_t flags = f.u16(at);
                const std::uint16_t component = f.u16(at + 2);
                at += 4;
                // Components placed by matching points are not supported by the rasteriser.
                if ((flags & 2) == 0) return std::nullopt;
                // Flag 1 makes the two placement offsets 16-bit instead of 8-bit. After them come
                // 2 bytes for a single scale, 4 for separate x and y scales, or 8 for a two-by-two
                // matrix.
                at += (flags & 1) ? 4 : 2;
                if (flags & (1 << 3)) at += 2;
                else if (flags & (1 << 6)) at += 4;
                else if (flags & (1 << 7)) at += 8;
                if (at > range->end) return std::nullopt;
                const auto below = check_glyph(f, layout, component, checked, open, depth + 1);
                if (!below) return std::nullopt;
                // The height is one more than the tallest component's. A component stored earlier
                // with height 8 makes this 9 and is refused, although the recursion itself went
                // only one level down.
                height = std::max(height, *below + 1);
                if (height > kMaxCompositeDepth) return std::nullopt;
                if ((flags & (1 << 5)) == 0) break;
            }
            open.erase(glyph);
        }
    }
    checked.emplace(glyph, height);
    return height;
}

}  // namespace

std::optional<TrueTypeLayout> check_truetype_font(std::span<const std::byte> file, std::uint32_t font_start) {
    const FontBytes f(file);
    if (!check_directory(f, font_start)) return std::nullopt;
    const std::uint32_t cmap = find_table(f, font_start, "cmap");
    const std::uint32_t loca = find_table(f, font_start, "loca");
    const std::uint32_t head = find_table(f, font_start, "head");
    const std::uint32_t glyf = find_table(f, font_start, "glyf");
    const std::uint32_t hhea = find_table(f, font_start, "hhea");
    const std::uint32_t hmtx = find_table(f, font_start, "hmtx");
    const std::uint32_t maxp = find_table(f, font_start, "maxp");
    const std::uint32_t kern = find_table(f, font_start, "kern");
    const std::uint32_t gpos = find_table(f, font_start, "GPOS");
    // Fonts without TrueType outlines go through a reader that does not bound
    // its reads by the file, so they are not accepted at all.
    if (cmap == 0 || loca == 0 || head == 0 || glyf == 0 || hhea == 0 || hmtx == 0 || maxp == 0) return std::nullopt;
    // These sizes cover the fixed fields read below, so those reads need no tests of their own.
    if (!f.has(maxp, 6) || !f.has(head, 54) || !f.has(hhea, 36)) return std::nullopt;

    TrueTypeLayout layout;
    layout.font_start = font_start;
    layout.num_glyphs = f.u16(maxp + 4);
    layout.loca = loca;
    layout.glyf = glyf;
    layout.index_to_loc_format = f.u16(head + 50);
    layout.ascent = f.i16(hhea + 4);
    layout.descent = f.i16(hhea + 6);
    layout.line_gap = f.i16(hhea + 8);
    if (layout.num_glyphs == 0 || layout.index_to_loc_format > 1) return std::nullopt;
    if (layout.ascent - layout.descent <= 0) return std::nullopt;

    const std::uint32_t long_metrics = f.u16(hhea + 34);
    // The first entries take 4 bytes each and the remaining glyphs 2 each: 100 glyphs with 80 long
    // entries need 320 + 40 bytes.
    if (long_metrics == 0 || !f.has(hmtx, 4ull * long_metrics)) return std::nullopt;
    if (layout.num_glyphs > long_metrics &&
        !f.has(std::uint64_t{hmtx} + 4ull * long_metrics, 2ull * (layout.num_glyphs - long_metrics))) {
        return std::nullopt;
    }
    const std::uint64_t loca_entry = layout.index_to_loc_format == 0 ? 2 : 4;
    if (!f.has(loca, loca_entry * (layout.num_glyphs + 1ull))) return std::nullopt;
    if (!check_index_map(f, chosen_index_map(f, cmap))) return std::nullopt;
    // A positioning table takes precedence: when both are present the kern table is not checked,
    // so nothing may read it for such a font.
    if (gpos != 0) {
        if (!check_gpos(f, gpos)) return std::nullopt;
    } else if (kern != 0) {
        if (!check_kern(f, kern)) return std::nullopt;
    }
    layout.has_kerning = gpos != 0 || kern != 0;
    return layout;
}

// The map is keyed by glyph id alone, so one map must serve only one file and layout. The layout
// has to come from check_truetype_font over the same bytes, because the location table is read
// here without a new bounds test.
bool check_truetype_glyph(std::span<const std::byte> file, const TrueTypeLayout& layout, std::uint32_t glyph,
                          std::unordered_map<std::uint32_t, std::uint32_t>& io_checked) {
    std::unordered_set<std::uint32_t> open;
    return check_glyph(FontBytes(file), layout, glyph, io_checked, open, 0).has_value();
}

}  // namespace tovel

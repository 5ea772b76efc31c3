#pragma once

// Real fonts from the system's DejaVu package, read whole, and helpers that
// find and patch their tables.

#include <algorithm>
#include <cstddef>
#include <map>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovel::test {

inline const char* kDejaVuDir = "/usr/share/fonts/truetype/dejavu/";

inline std::vector<std::byte> read_font(const std::string& name) {
    std::ifstream in(std::string(kDejaVuDir) + name, std::ios::binary);
    std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::byte> out(chars.size());
    for (std::size_t i = 0; i < chars.size(); ++i) out[i] = static_cast<std::byte>(chars[i]);
    return out;
}

inline std::uint32_t be16(const std::vector<std::byte>& f, std::size_t at) {
    return std::to_integer<std::uint32_t>(f[at]) << 8 | std::to_integer<std::uint32_t>(f[at + 1]);
}
inline std::uint32_t be32(const std::vector<std::byte>& f, std::size_t at) { return be16(f, at) << 16 | be16(f, at + 2); }
inline void put_be16(std::vector<std::byte>& f, std::size_t at, std::uint32_t v) {
    f[at] = static_cast<std::byte>(v >> 8);
    f[at + 1] = static_cast<std::byte>(v);
}
inline void put_be32(std::vector<std::byte>& f, std::size_t at, std::uint32_t v) {
    put_be16(f, at, v >> 16);
    put_be16(f, at + 2, v & 0xffff);
}

// The position of a table's directory entry in a single font file.
inline std::optional<std::size_t> table_entry(const std::vector<std::byte>& f, std::string_view tag) {
    const std::uint32_t count = be16(f, 4);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = 12 + 16 * i;
        if (std::string_view(reinterpret_cast<const char*>(&f[entry]), 4) == tag) return entry;
    }
    return std::nullopt;
}

inline std::size_t table_offset(const std::vector<std::byte>& f, std::string_view tag) {
    return be32(f, *table_entry(f, tag) + 8);
}

// The font wrapped as the only member of a font collection.
inline std::vector<std::byte> as_collection(const std::vector<std::byte>& font) {
    std::vector<std::byte> out(font.size() + 16);
    std::copy(font.begin(), font.end(), out.begin() + 16);
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::byte>("ttcf"[i]);
    put_be32(out, 4, 0x00010000);
    put_be32(out, 8, 1);
    put_be32(out, 12, 16);
    const std::uint32_t count = be16(out, 16 + 4);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = 16 + 12 + 16 * i;
        put_be32(out, entry + 8, be32(out, entry + 8) + 16);
    }
    return out;
}

// A small real font cut out of a larger one: the glyphs of `code_points`
// (with the components of composite glyphs, renumbered) and glyph 0, their
// metrics, a segment-per-character map, and one kerning pair for the first
// two code points. Small enough to damage at every byte.
std::vector<std::byte> subset_font(const std::vector<std::byte>& font, const std::vector<std::uint32_t>& code_points);

}  // namespace tovel::test

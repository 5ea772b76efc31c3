#pragma once

// Small pieces shared by the codecs of this folder: fixed float arrays,
// booleans, and the bounded reservation every decoder uses for a declared
// count. Internal to engine/core; other modules go through the codecs.

#include "engine/core/binary/binary_reader.hpp"
#include "engine/core/binary/binary_writer.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace tovel::codec {

template <std::size_t N>
void write_f32s(BinaryWriter& out, const std::array<float, N>& values) {
    for (float v : values) out.write_f32(v);
}

template <std::size_t N>
void read_f32s(BinaryReader& in, std::array<float, N>& values) {
    for (float& v : values) v = in.read_f32();
}

// Booleans are written 0 or 1 and read as true for any non-zero value.
inline void write_bool_u8(BinaryWriter& out, bool value) { out.write_u8(value ? 1 : 0); }
inline void write_bool_u32(BinaryWriter& out, bool value) { out.write_u32(value ? 1u : 0u); }
inline bool read_bool_u8(BinaryReader& in) { return in.read_u8() != 0; }
inline bool read_bool_u32(BinaryReader& in) { return in.read_u32() != 0; }

// A u32 item count. Refuses, like the writer's own blocks, a count that would
// not fit instead of writing one that differs from the items that follow.
inline void write_count(BinaryWriter& out, std::size_t count) {
    if (count > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("cooked binary list exceeds 2^32 items");
    }
    out.write_u32(static_cast<std::uint32_t>(count));
}

// How many items to reserve for a count read from the input: never more than
// the remaining bytes could hold at `min_item_size` bytes per item. A count the
// bytes cannot back still fails later, with the reader's overrun text, when
// the items run out; until then it costs no memory.
[[nodiscard]] inline std::size_t bounded_reserve(const BinaryReader& in, std::uint64_t count,
                                                 std::uint64_t min_item_size) {
    return static_cast<std::size_t>(std::min<std::uint64_t>(count, in.max_items(min_item_size)));
}

}  // namespace tovel::codec

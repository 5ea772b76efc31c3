/*
 * Packs and unpacks integers byte by byte with shifts, so the host's byte order and alignment do
 * not matter. The readers share one contract: `position` moves past a field only when the whole
 * field was read, and stays put on failure. Strings and blocks go through one bounded view of the
 * input and are then copied, so results outlive the span.
 */
#include "pipeline/cook/dependency_bytes.hpp"

namespace tovel {

namespace {
// Low byte first: the u32 0x01020304 is appended as 04 03 02 01.
template <class T>
void append_le(std::vector<std::byte>& out, T value) {
    for (std::size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<std::byte>((value >> (8 * i)) & 0xffu));
}

template <class T>
std::optional<T> read_le(std::span<const std::byte> bytes, std::size_t& position) {
    // The first test guards the subtraction: with position 9 in 8 bytes, the unsigned difference
    // would wrap to a huge value and let the read through.
    if (position > bytes.size() || bytes.size() - position < sizeof(T)) return std::nullopt;
    T value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        value |= static_cast<T>(std::to_integer<std::uint8_t>(bytes[position + i])) << (8 * i);
    position += sizeof(T);
    return value;
}

// The length is checked against the remaining bytes before anything is
// allocated.
std::optional<std::span<const std::byte>> read_block(std::span<const std::byte> bytes, std::size_t& position,
                                                     std::uint32_t limit) {
    // Reads the prefix at a copy, so a refused length leaves the caller at the prefix. With
    // position 10 and a length of 5, `at` becomes 14 and `position` ends at 19.
    std::size_t at = position;
    auto length = read_le<std::uint32_t>(bytes, at);
    if (!length || *length > limit || bytes.size() - at < *length) return std::nullopt;
    position = at + *length;
    return bytes.subspan(at, *length);
}
}  // namespace

void append_dependency_u32(std::vector<std::byte>& out, std::uint32_t value) { append_le(out, value); }
void append_dependency_u64(std::vector<std::byte>& out, std::uint64_t value) { append_le(out, value); }

std::optional<std::uint32_t> read_dependency_u32(std::span<const std::byte> bytes, std::size_t& position) {
    return read_le<std::uint32_t>(bytes, position);
}

std::optional<std::uint64_t> read_dependency_u64(std::span<const std::byte> bytes, std::size_t& position) {
    return read_le<std::uint64_t>(bytes, position);
}

std::optional<std::string> read_dependency_string(std::span<const std::byte> bytes, std::size_t& position) {
    auto block = read_block(bytes, position, kMaxDependencyTextBytes);
    if (!block) return std::nullopt;
    // A zero length gives an empty string, which is distinct from none.
    return std::string(reinterpret_cast<const char*>(block->data()), block->size());
}

std::optional<std::vector<std::byte>> read_dependency_block(std::span<const std::byte> bytes, std::size_t& position,
                                                            std::uint32_t limit) {
    auto block = read_block(bytes, position, limit);
    if (!block) return std::nullopt;
    return std::vector<std::byte>(block->begin(), block->end());
}

}  // namespace tovel

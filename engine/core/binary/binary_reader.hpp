#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tovel {

// Reads the values BinaryWriter writes from a byte span it does not own.
// Every read is checked against the end of the input first; an overrun throws
// std::runtime_error("cooked binary read exceeded buffer") and leaves the
// position where it was. Block counts are checked against the remaining bytes
// before anything is allocated, so a corrupt count can never cause a large
// allocation.
//
// The caller keeps the input alive while the reader, and any view it returned,
// is in use.
class BinaryReader {
public:
    explicit BinaryReader(std::span<const std::byte> input) : data_(input.data()), size_(input.size()) {}

    unsigned char read_u8();
    unsigned short read_u16();
    unsigned int read_u32();
    unsigned long long read_u64();
    int read_i32();
    float read_f32();

    std::vector<std::byte> read_bytes();
    // A view into the reader's own input; no copy.
    std::span<const std::byte> read_bytes_view();
    std::string read_string();
    // The next `count` bytes with no count prefix, as a view into the input.
    std::span<const std::byte> read_raw_view(std::uint64_t count);

    // Throws unless at least `count` bytes remain. Reads nothing.
    void require(std::uint64_t count) const;

    // How many items of `item_size` bytes the remaining input could still
    // hold. Decoders reserve at most this many for a declared count, so an
    // untrusted count never drives an allocation.
    [[nodiscard]] std::uint64_t max_items(std::uint64_t item_size) const {
        return item_size == 0 ? remaining() : remaining() / item_size;
    }

    [[nodiscard]] std::uint64_t remaining() const { return size_ - position_; }
    [[nodiscard]] std::uint64_t position() const { return position_; }
    [[nodiscard]] std::uint64_t size() const { return size_; }

private:
    std::uint64_t read_le(unsigned width);

    const std::byte* data_;
    std::uint64_t size_;
    std::uint64_t position_ = 0;
};

// The fixed text of every reader overrun.
inline constexpr const char* kBinaryReadOverrun = "cooked binary read exceeded buffer";

}  // namespace tovel

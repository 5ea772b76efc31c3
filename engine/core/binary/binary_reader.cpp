#include "engine/core/binary/binary_reader.hpp"

#include <bit>
#include <stdexcept>

namespace tovel {

void BinaryReader::require(std::uint64_t count) const {
    // position_ <= size_ always holds, so the subtraction cannot wrap; comparing
    // against the remainder avoids overflow for counts near 2^64.
    if (count > size_ - position_) throw std::runtime_error(kBinaryReadOverrun);
}

std::uint64_t BinaryReader::read_le(unsigned width) {
    require(width);
    std::uint64_t value = 0;
    for (unsigned i = 0; i < width; ++i) {
        value |= static_cast<std::uint64_t>(std::to_integer<unsigned char>(data_[position_ + i])) << (8 * i);
    }
    position_ += width;
    return value;
}

unsigned char BinaryReader::read_u8() { return static_cast<unsigned char>(read_le(1)); }
unsigned short BinaryReader::read_u16() { return static_cast<unsigned short>(read_le(2)); }
unsigned int BinaryReader::read_u32() { return static_cast<unsigned int>(read_le(4)); }
unsigned long long BinaryReader::read_u64() { return read_le(8); }
int BinaryReader::read_i32() { return static_cast<int>(static_cast<std::uint32_t>(read_le(4))); }
float BinaryReader::read_f32() { return std::bit_cast<float>(static_cast<std::uint32_t>(read_le(4))); }

std::span<const std::byte> BinaryReader::read_raw_view(std::uint64_t count) {
    require(count);
    std::span<const std::byte> view(data_ + position_, static_cast<std::size_t>(count));
    position_ += count;
    return view;
}

std::span<const std::byte> BinaryReader::read_bytes_view() {
    // The count stays consumed when the block itself does not fit.
    const std::uint32_t count = read_u32();
    return read_raw_view(count);
}

std::vector<std::byte> BinaryReader::read_bytes() {
    const auto view = read_bytes_view();
    return {view.begin(), view.end()};
}

std::string BinaryReader::read_string() {
    const auto view = read_bytes_view();
    return {reinterpret_cast<const char*>(view.data()), view.size()};
}

}  // namespace tovel

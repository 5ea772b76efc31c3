#include "engine/core/binary/binary_writer.hpp"

#include <bit>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace tovel {

void BinaryWriter::write_u8(unsigned char value) {
    data_.push_back(static_cast<std::byte>(value));
}

void BinaryWriter::write_u16(unsigned short value) {
    for (int shift = 0; shift < 16; shift += 8) data_.push_back(static_cast<std::byte>((value >> shift) & 0xffu));
}

void BinaryWriter::write_u32(unsigned int value) {
    for (int shift = 0; shift < 32; shift += 8) data_.push_back(static_cast<std::byte>((value >> shift) & 0xffu));
}

void BinaryWriter::write_u64(unsigned long long value) {
    for (int shift = 0; shift < 64; shift += 8) data_.push_back(static_cast<std::byte>((value >> shift) & 0xffu));
}

void BinaryWriter::write_i32(int value) {
    write_u32(static_cast<std::uint32_t>(value));
}

void BinaryWriter::write_f32(float value) {
    write_u32(std::bit_cast<std::uint32_t>(value));
}

void BinaryWriter::write_count(std::size_t count) {
    // A wrapped count would desynchronise every reader of the payload; refusing
    // is the only honest answer.
    if (count > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("cooked binary block exceeds 4 GiB");
    }
    write_u32(static_cast<std::uint32_t>(count));
}

void BinaryWriter::write_bytes(std::span<const std::byte> bytes) {
    write_count(bytes.size());
    write_raw(bytes);
}

void BinaryWriter::write_string(const std::string& text) {
    write_count(text.size());
    const auto* first = reinterpret_cast<const std::byte*>(text.data());
    data_.insert(data_.end(), first, first + text.size());
}

void BinaryWriter::write_raw(std::span<const std::byte> bytes) {
    data_.insert(data_.end(), bytes.begin(), bytes.end());
}

}  // namespace tovel

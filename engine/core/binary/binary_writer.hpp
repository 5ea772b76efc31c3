#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace tovel {

// Appends little-endian, unaligned, packed values to a growing byte vector.
// Every binary format of the system is written through this one type, so the
// byte order and the count prefix of blocks and strings are the same everywhere.
//
//   BinaryWriter out;
//   out.write_u32(magic);
//   out.write_string(name);
//   return out.bytes();
class BinaryWriter {
public:
    void write_u8(unsigned char value);
    void write_u16(unsigned short value);
    void write_u32(unsigned int value);
    void write_u64(unsigned long long value);
    // Signed 32-bit values are stored as the u32 of their two's-complement bits.
    void write_i32(int value);
    // Floats are stored as their IEEE-754 bit pattern, untouched (NaN payloads
    // and negative zero survive).
    void write_f32(float value);

    // A u32 byte count followed by the bytes. Throws std::length_error for a
    // block of 4 GiB or more instead of writing a count that does not match.
    void write_bytes(std::span<const std::byte> bytes);
    void write_string(const std::string& text);

    // Appends raw bytes with no count prefix (for formats that carry their own sizes).
    void write_raw(std::span<const std::byte> bytes);

    // Room for `count` more bytes, for writers that know their encoded size:
    // one allocation instead of repeated growth and copying.
    void reserve(std::size_t count) { data_.reserve(data_.size() + count); }

    [[nodiscard]] std::vector<std::byte> bytes() const { return data_; }
    [[nodiscard]] std::vector<std::byte>&& take() && { return std::move(data_); }
    [[nodiscard]] std::size_t size() const { return data_.size(); }

private:
    void write_count(std::size_t count);

    std::vector<std::byte> data_;
};

}  // namespace tovel

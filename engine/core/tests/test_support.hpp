#pragma once

// Small helpers shared by the codec tests: byte literals, and the sweep that
// cuts a valid payload at every length and flips its bytes.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovel::test {

inline std::vector<std::byte> bytes_of(std::initializer_list<int> values) {
    std::vector<std::byte> out;
    for (int v : values) out.push_back(static_cast<std::byte>(v));
    return out;
}

inline std::span<const std::byte> as_bytes(const std::string& text) {
    return {reinterpret_cast<const std::byte*>(text.data()), text.size()};
}

// The text of the std::runtime_error that `action` throws, or "<no error>".
inline std::string error_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "<no error>";
}

// Lowercase hexadecimal of `bytes`, two digits a byte: golden bytes read best this way.
inline std::string to_hex(std::span<const std::byte> bytes) {
    std::string out;
    char digits[3];
    for (auto b : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", std::to_integer<unsigned>(b));
        out += digits;
    }
    return out;
}

// The first `length` bytes of `bytes`, as a copy of exactly that size.
inline std::vector<std::byte> prefix_of(const std::vector<std::byte>& bytes, std::size_t length) {
    return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length)};
}

// Overwrites four bytes at `at` with `value`, little-endian.
inline void put_u32(std::vector<std::byte>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::byte>((value >> (8 * i)) & 0xff);
}

// Runs `decode` on every prefix of `valid` shorter than the whole, and on
// copies with each byte flipped. Each call must either succeed or throw
// std::runtime_error whose text is one of `allowed_errors` (any text when the
// list is empty). Anything else (another exception type, a crash, a sanitizer
// report) fails the test.
inline void sweep_truncations_and_flips(const std::vector<std::byte>& valid,
                                        const std::function<void(std::span<const std::byte>)>& decode,
                                        const std::vector<std::string>& allowed_errors) {
    auto check = [&](std::span<const std::byte> input, const std::string& what) {
        try {
            decode(input);
        } catch (const std::runtime_error& error) {
            if (allowed_errors.empty()) return;
            for (const auto& allowed : allowed_errors) {
                if (error.what() == allowed) return;
            }
            ADD_FAILURE() << what << ": unexpected error text \"" << error.what() << "\"";
        }
    };
    for (std::size_t length = 0; length < valid.size(); ++length) {
        // A fresh copy of exactly `length` bytes, so ASan sees any overrun.
        std::vector<std::byte> cut(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(length));
        check(cut, "cut at " + std::to_string(length));
    }
    for (std::size_t at = 0; at < valid.size(); ++at) {
        for (int mask : {0x01, 0x80, 0xff}) {
            auto flipped = valid;
            flipped[at] ^= static_cast<std::byte>(mask);
            check(flipped, "byte " + std::to_string(at) + " xor " + std::to_string(mask));
        }
    }
}

}  // namespace tovel::test

#pragma once

// The bytes of a text, for tests that write or hash literal strings.

#include <gtest/gtest.h>

#include <cstddef>
#include <span>
#include <string>

namespace tovel::test {

inline std::span<const std::byte> as_bytes(const std::string& text) {
    return {reinterpret_cast<const std::byte*>(text.data()), text.size()};
}

}  // namespace tovel::test

#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace tovel {

// SHA-256 of `bytes` as 64 lowercase hexadecimal digits. This is the one
// SHA-256 of the system (OpenSSL underneath); stores, recipe keys, file
// identities and capsule keys all go through it.
[[nodiscard]] std::string sha256_hex(std::span<const std::byte> bytes);

// "sha256:" followed by sha256_hex(bytes): the content key of those bytes.
[[nodiscard]] std::string sha256_content_key(std::span<const std::byte> bytes);

}  // namespace tovel

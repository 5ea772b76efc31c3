#pragma once

// Little-endian fields of the binary cache side files, read at a running
// position. Every read answers none when the span is too short, so a reader
// never reads past its input or allocates more than the input holds.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tovel {

inline constexpr std::uint32_t kMaxDependencyTextBytes = 1048576;
inline constexpr std::uint32_t kMaxDependencyPayloadBytes = 67108864;

void append_dependency_u32(std::vector<std::byte>& out, std::uint32_t value);
void append_dependency_u64(std::vector<std::byte>& out, std::uint64_t value);

[[nodiscard]] std::optional<std::uint32_t> read_dependency_u32(std::span<const std::byte> bytes, std::size_t& position);
[[nodiscard]] std::optional<std::uint64_t> read_dependency_u64(std::span<const std::byte> bytes, std::size_t& position);
// A length-prefixed text of at most kMaxDependencyTextBytes bytes.
[[nodiscard]] std::optional<std::string> read_dependency_string(std::span<const std::byte> bytes,
                                                                std::size_t& position);
// A length-prefixed byte block of at most `limit` bytes.
[[nodiscard]] std::optional<std::vector<std::byte>> read_dependency_block(std::span<const std::byte> bytes,
                                                                          std::size_t& position, std::uint32_t limit);

}  // namespace tovel

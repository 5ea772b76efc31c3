#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace tovel {

// The whole file; none when it cannot be opened or read. An empty file is an
// empty vector, not none. Never throws for file-system errors.
[[nodiscard]] std::optional<std::vector<std::byte>> read_file_bytes(const std::filesystem::path& path);

// At most the file's first `limit` bytes (fewer when the file is shorter);
// none unless it is a regular file that can be read.
[[nodiscard]] std::optional<std::vector<std::byte>> read_file_prefix(const std::filesystem::path& path,
                                                                     std::uint64_t limit);

// Exactly `length` bytes from `offset`; none when the range is not wholly
// inside the file (a range that runs past the end is refused, never shortened).
[[nodiscard]] std::optional<std::vector<std::byte>> read_file_range(const std::filesystem::path& path,
                                                                    std::uint64_t offset, std::uint64_t length);

// The size of a file; none for an empty path or when it cannot be read.
[[nodiscard]] std::optional<std::uint64_t> file_size_of(const std::filesystem::path& path);

}  // namespace tovel

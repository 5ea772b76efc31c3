#pragma once

// Reading a cook source whole, the one way every cook reads its input file.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace tovel {

// The bytes of a regular file; none when it cannot be read, is not a regular
// file, or its size is not between `min_size` and `max_size`. The size is
// checked before anything is allocated.
[[nodiscard]] std::optional<std::vector<std::byte>> read_source_file(const std::filesystem::path& path,
                                                                     std::uint64_t min_size, std::uint64_t max_size);

}  // namespace tovel

#include "pipeline/cook/source_file.hpp"

#include "libs/base/file_bytes.hpp"

namespace tovel {

std::optional<std::vector<std::byte>> read_source_file(const std::filesystem::path& path, std::uint64_t min_size,
                                                       std::uint64_t max_size) {
    // The size comes from the file system, which answers only for a regular
    // file, so a folder or a pipe is refused before anything is allocated.
    const auto size = file_size_of(path);
    if (!size || *size < min_size || *size > max_size) return std::nullopt;
    return read_file_range(path, 0, *size);
}

}  // namespace tovel

/*
 * Reads a whole file into memory when its size lies within both bounds, inclusive; one that cannot
 * be opened, measured or read in full gives none.
 */
#include "tools/usd_inspector/cook/source_file.hpp"

#include <fstream>

namespace tovel {

std::optional<std::vector<std::byte>> read_source_file(const std::filesystem::path& path, std::uint64_t min_size,
                                                       std::uint64_t max_size) {
    // Opened at its end, so tellg gives the size before memory is taken.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return std::nullopt;
    const std::streamoff end = in.tellg();
    if (end < 0) return std::nullopt;
    const auto size = static_cast<std::uint64_t>(end);
    if (size < min_size || size > max_size) return std::nullopt;
    in.seekg(0, std::ios::beg);
    std::vector<std::byte> bytes(static_cast<std::size_t>(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace tovel

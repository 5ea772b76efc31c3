#include "libs/base/file_bytes.hpp"

#include <algorithm>
#include <fstream>
#include <limits>
#include <system_error>

namespace tovel {

std::optional<std::vector<std::byte>> read_file_bytes(const std::filesystem::path& path) {
    // A folder opens as a stream on Linux and reports the largest offset as its
    // end, and a named pipe would block: only a regular file has bytes to read.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return std::nullopt;
    const auto end = in.tellg();
    if (end < 0) return std::nullopt;
    std::vector<std::byte> bytes(static_cast<std::size_t>(end));
    in.seekg(0);
    if (!bytes.empty() && !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        return std::nullopt;
    }
    return bytes;
}

std::optional<std::vector<std::byte>> read_file_prefix(const std::filesystem::path& path, std::uint64_t limit) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // The size is a hint for the buffer only: a file that grew since is still
    // read no further than `limit`, one that shrank ends early.
    const auto wanted = static_cast<std::streamsize>(std::min<std::uint64_t>(
        {limit, static_cast<std::uint64_t>(size), static_cast<std::uint64_t>(std::numeric_limits<std::streamsize>::max())}));
    std::vector<std::byte> bytes(static_cast<std::size_t>(wanted));
    in.read(reinterpret_cast<char*>(bytes.data()), wanted);
    if (in.bad()) return std::nullopt;
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

std::optional<std::vector<std::byte>> read_file_range(const std::filesystem::path& path, std::uint64_t offset,
                                                      std::uint64_t length) {
    const auto size = file_size_of(path);
    if (!size) return std::nullopt;
    // Written so that no sum can wrap.
    if (offset > *size || *size - offset < length) return std::nullopt;
    if (length == 0) return std::vector<std::byte>{};
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    in.seekg(static_cast<std::streamoff>(offset));
    std::vector<std::byte> bytes(static_cast<std::size_t>(length));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(length))) return std::nullopt;
    return bytes;
}

std::optional<std::uint64_t> file_size_of(const std::filesystem::path& path) {
    if (path.empty()) return std::nullopt;
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return std::nullopt;
    return size;
}

}  // namespace tovel

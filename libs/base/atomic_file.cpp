#include "libs/base/atomic_file.hpp"

#include "libs/base/file_descriptor.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

namespace tovel {
namespace {

std::atomic<std::uint64_t> next_temporary_id{0};

std::filesystem::path temporary_path_for(const std::filesystem::path& target) {
    // The kernel's thread id, not the library's: several processes write the
    // same stores, and a forked child repeats its parent's std::thread::id and
    // counter, so only an id unique across the system keeps their temporary
    // files apart.
    const auto thread_number = static_cast<long>(::gettid());
    const auto sequence = next_temporary_id.fetch_add(1, std::memory_order_relaxed);
    std::string name = target.native();
    name += kAtomicTemporaryMarker;
    name += std::to_string(thread_number);
    name += '.';
    name += std::to_string(sequence);
    return name;
}

std::error_code last_error() { return {errno, std::generic_category()}; }

// Fills a fresh temporary beside `target` with `fill`, syncs it and renames
// it over the target: the one path every atomic write takes.
template <class Fill>
AtomicWriteResult install_atomically(const std::filesystem::path& target, const AtomicWriteOptions& options,
                                     Fill&& fill) {
    AtomicWriteResult result;
    const auto parent = target.parent_path();
    if (options.create_parent_folders && !parent.empty()) {
        std::filesystem::create_directories(parent, result.error);
        if (result.error) {
            result.failed_stage = AtomicWriteStage::create_folder;
            return result;
        }
    }

    // O_EXCL: a leftover of a crashed writer whose thread id came round again
    // is never written into; the next sequence number is tried instead.
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        result.temporary = temporary_path_for(target);
        fd = ::open(result.temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                    static_cast<mode_t>(options.file_mode));
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        result.error = last_error();
        result.failed_stage = AtomicWriteStage::open_temporary;
        return result;
    }
    // The data must be on disk before the rename makes it visible, or a crash
    // could leave a complete-looking name over a short file.
    const bool written = fill(fd) && ::fsync(fd) == 0;
    if (!written) result.error = last_error();
    if (::close(fd) != 0 && written) result.error = last_error();
    if (result.error) {
        std::error_code ignored;
        std::filesystem::remove(result.temporary, ignored);
        result.failed_stage = AtomicWriteStage::write_temporary;
        return result;
    }

    std::error_code rename_error;
    std::filesystem::rename(result.temporary, target, rename_error);
    if (rename_error) {
        std::error_code ignored;
        std::filesystem::remove(result.temporary, ignored);
        if (options.existing_target_counts_as_installed && std::filesystem::is_regular_file(target, ignored)) {
            return result;
        }
        result.error = rename_error;
        result.failed_stage = AtomicWriteStage::install;
        return result;
    }
    return result;
}

// Copies what is left of `from` into `to` through a buffer the size of the
// file (up to a mebibyte: mirrored project files are mostly small); false
// with errno set.
bool copy_rest(int from, int to, std::size_t size) {
    std::vector<std::byte> buffer(std::clamp<std::size_t>(size, 1, std::size_t{1} << 20));
    for (;;) {
        const ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got == 0) return true;
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (!write_all(to, std::span(buffer.data(), std::size_t(got)))) return false;
    }
}

}  // namespace

AtomicWriteResult write_file_atomically(const std::filesystem::path& target, std::span<const std::byte> bytes,
                                        AtomicWriteOptions options) {
    return install_atomically(target, options, [&](int fd) { return write_all(fd, bytes); });
}

AtomicWriteResult copy_file_atomically(const std::filesystem::path& source, const std::filesystem::path& target,
                                       AtomicWriteOptions options) {
    const UniqueFd from(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    const bool opened = from.ok() && ::fstat(from.get(), &info) == 0;
    if (!opened || !S_ISREG(info.st_mode)) {
        AtomicWriteResult result;
        result.error = opened ? std::make_error_code(std::errc::invalid_argument) : last_error();
        result.failed_stage = AtomicWriteStage::read_source;
        return result;
    }
    // The copy keeps the source's permission bits, as a plain copy would.
    options.file_mode = static_cast<unsigned>(info.st_mode & 07777);
    return install_atomically(target, options,
                              [&](int fd) { return copy_rest(from.get(), fd, static_cast<std::size_t>(info.st_size)); });
}

}  // namespace tovel

#include "libs/base/new_file_writes.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <functional>
#include <system_error>
#include <utility>

#include "libs/base/atomic_file.hpp"
#include "libs/base/prim_name.hpp"

namespace tovel {
namespace {

// Far more names than any folder holds; a bound keeps a folder that refuses
// every name (a broken file system) from spinning forever.
constexpr int kMaxCandidates = 100'000;

std::atomic<std::uint64_t> nextTemporary{0};

[[noreturn]] void fail(int error) { throw NewFileError(std::generic_category().message(error)); }

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// A hidden name (listings skip dot files) with the marker crashed writers'
// leftovers are swept by.
std::filesystem::path temporaryIn(const std::filesystem::path& folder) {
    return folder / ("." + std::string("new") + kAtomicTemporaryMarker + std::to_string(::gettid()) + "." +
                     std::to_string(nextTemporary.fetch_add(1, std::memory_order_relaxed)));
}

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Renames without replacing. File systems without RENAME_NOREPLACE get a
// hard link, which refuses an existing name just the same, then the
// temporary name goes.
int renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

// Fills a temporary file through `fill`, syncs it and installs it under
// the first free numbered name.
// Thrown inside this file only: the one name an exact install may take is taken.
struct NameTaken {};

template <class Fill>
std::filesystem::path installNewFile(const std::filesystem::path& folder, std::string_view stem,
                                     std::string_view extension, Fill fill, bool onlyFirstName = false) {
    std::error_code madeFolder;
    std::filesystem::create_directories(folder, madeFolder);
    if (madeFolder) throw NewFileError(madeFolder.message());

    std::filesystem::path temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temporary = temporaryIn(folder);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) fail(errno);
    Descriptor file(fd);
    const auto discard = [&](int error) {
        ::unlink(temporary.c_str());
        fail(error);
    };
    if (const int error = fill(file.get()); error != 0) discard(error);
    // On disk before the name appears: a crash must not leave a whole-looking
    // name over a short file.
    if (::fsync(file.get()) != 0) discard(errno);
    if (::close(file.release()) != 0) discard(errno);

    for (int n = 1; n <= kMaxCandidates; ++n) {
        const std::filesystem::path target = folder / numberedFileName(stem, extension, n);
        const int error = renameNoReplace(temporary, target);
        if (error == 0) {
            // The new name in the folder survives a crash too.
            const int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (directory >= 0) {
                ::fsync(directory);
                ::close(directory);
            }
            return target;
        }
        if (error != EEXIST) discard(error);
        if (onlyFirstName) {
            ::unlink(temporary.c_str());
            throw NameTaken{};
        }
    }
    ::unlink(temporary.c_str());
    fail(EEXIST);
}

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

std::string numberedFileName(std::string_view stem, std::string_view extension, int n) {
    std::string name(stem);
    if (n > 1) name += std::to_string(n);
    name += '.';
    name += extension;
    return name;
}

std::filesystem::path firstFreeFileName(const std::filesystem::path& folder, std::string_view stem,
                                        std::string_view extension) {
    for (int n = 1; n <= kMaxCandidates; ++n) {
        const std::filesystem::path candidate = folder / numberedFileName(stem, extension, n);
        std::error_code error;
        if (!std::filesystem::exists(std::filesystem::symlink_status(candidate, error))) return candidate;
    }
    return folder / numberedFileName(stem, extension, kMaxCandidates);
}

std::string importedAssetStem(const std::filesystem::path& source) {
    const std::string stem = sanitize_prim_name(source.stem().string());
    return stem.empty() ? "Asset" : stem;
}

std::string importedAssetExtension(const std::filesystem::path& source) {
    const std::string extension = source.extension().string();
    return extension.size() <= 1 ? "asset" : lowerCase(extension.substr(1));
}

std::string luaScriptStem(std::string_view base) {
    const std::string stem = sanitize_prim_name(base);
    return stem.empty() ? "PlayerMovement" : stem;
}

std::filesystem::path writeNewFile(const std::filesystem::path& folder, std::string_view stem,
                                   std::string_view extension, std::string_view bytes) {
    return installNewFile(folder, stem, extension,
                          [&](int fd) { return writeAll(fd, bytes.data(), bytes.size()) ? 0 : errno; });
}

std::filesystem::path writeNewNamedFile(const std::filesystem::path& folder, std::string_view stem,
                                        std::string_view extension,
                                        const std::function<std::string(const std::string& fileStem)>& contents) {
    // The text names its own file, so each candidate gets its own bytes:
    // the write is tried under one exact name at a time, and a name taken
    // between the check and the rename moves on to the next number.
    for (int n = 1; n <= kMaxCandidates; ++n) {
        const std::string fileStem = std::string(stem) + (n > 1 ? std::to_string(n) : std::string());
        std::error_code statusError;
        if (std::filesystem::exists(std::filesystem::symlink_status(folder / numberedFileName(stem, extension, n),
                                                                    statusError))) {
            continue;
        }
        const std::string bytes = contents(fileStem);
        try {
            return installNewFile(folder, fileStem, extension,
                                  [&](int fd) { return writeAll(fd, bytes.data(), bytes.size()) ? 0 : errno; },
                                  /*onlyFirstName=*/true);
        } catch (const NameTaken&) {
            continue;
        }
    }
    fail(EEXIST);
}

bool writeNewFileNamedExactly(const std::filesystem::path& folder, std::string_view stem,
                              std::string_view extension, std::string_view bytes) {
    try {
        installNewFile(folder, stem, extension,
                       [&](int fd) { return writeAll(fd, bytes.data(), bytes.size()) ? 0 : errno; },
                       /*onlyFirstName=*/true);
    } catch (const NameTaken&) {
        return false;
    }
    return true;
}

std::filesystem::path copyNewFile(const std::filesystem::path& source, const std::filesystem::path& folder,
                                  std::string_view stem, std::string_view extension) {
    // Opened without blocking, so a pipe named like a model cannot hang the
    // import; the kind is checked on the open file, not on the name.
    Descriptor input(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (input.get() < 0) fail(errno);
    struct stat status {};
    if (::fstat(input.get(), &status) != 0) fail(errno);
    if (!S_ISREG(status.st_mode)) throw NewFileError("Not a regular file");
    const int flags = ::fcntl(input.get(), F_GETFL);
    if (flags >= 0) ::fcntl(input.get(), F_SETFL, flags & ~O_NONBLOCK);
    return installNewFile(folder, stem, extension, [&](int fd) {
        char buffer[1 << 16];
        for (;;) {
            const ssize_t n = ::read(input.get(), buffer, sizeof buffer);
            if (n == 0) return 0;
            if (n < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            if (!writeAll(fd, buffer, static_cast<std::size_t>(n))) return errno;
        }
    });
}

void replaceFileContents(const std::filesystem::path& target, std::string_view bytes) {
    const std::filesystem::path folder = target.parent_path();
    std::filesystem::path temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temporary = temporaryIn(folder);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) fail(errno);
    Descriptor file(fd);
    const auto discard = [&](int error) {
        ::unlink(temporary.c_str());
        fail(error);
    };
    // The new bytes keep the old file's permissions (a script stays
    // executable); umask does not apply to an explicit mode.
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0 && ::fchmod(file.get(), old.st_mode & 07777) != 0) discard(errno);
    if (!writeAll(file.get(), bytes.data(), bytes.size())) discard(errno);
    if (::fsync(file.get()) != 0) discard(errno);
    if (::close(file.release()) != 0) discard(errno);
    if (::rename(temporary.c_str(), target.c_str()) != 0) discard(errno);
    const int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        ::fsync(directory);
        ::close(directory);
    }
}

}  // namespace tovel

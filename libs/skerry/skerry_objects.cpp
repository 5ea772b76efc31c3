/*
 * Stores, copies, reads and checks files named by the SHA-256 of their content. New bytes go to an
 * exclusively created temporary that is renamed to its final path, so a failed write leaves no
 * partial object under a hash name. Readers derive the path from the hash, run the bytes through
 * pump and compare the finished digest with the name. An empty optional means success, and a
 * Failure carries the error code and text. Installing does not sync, so a caller that needs
 * durability calls sync_folder afterwards.
 */
#include "libs/skerry/skerry_objects.hpp"

#include "libs/base/atomic_file.hpp"
#include "libs/base/file_descriptor.hpp"
#include "libs/base/sha256.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

namespace fs = std::filesystem;

namespace skerry {
namespace {

std::atomic<std::uint64_t> next_temporary{0};

// Unique across threads and processes: the kernel thread id and a counter.
fs::path temporary_beside(const fs::path& target) {
    // The suffix is appended to the full path, which keeps the temporary in the target's own
    // folder, because rename cannot cross file systems. For target "ab/abcd", thread 4321 and
    // counter 7 the result is "ab/abcd", the marker, then "4321.7".
    std::string name = target.native();
    name += tovel::kAtomicTemporaryMarker;
    name += std::to_string(static_cast<long>(::gettid()));
    name += '.';
    name += std::to_string(next_temporary.fetch_add(1));
    return name;
}

// Reads errno at the moment of the call, so cleanup such as fs::remove must come after it; callers
// save the text first.
std::string errno_text() { return std::strerror(errno); }

// Sole owner of one descriptor, where a negative value means none. Copying is deleted because two
// owners would close the same number twice, and by then it could belong to another file.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Reports write errors that surface only at close, which the destructor would drop. The field
    // becomes -1 even on failure, so the destructor cannot close a number that has since been
    // reused.
    bool close_checked() {
        const int rc = ::close(fd_);
        fd_ = -1;
        return rc == 0;
    }

private:
    int fd_;
};


// Reads `fd` to its end in chunks, hashing and handing each chunk on.
bool pump(int fd, tovel::Sha256Stream& hash, std::uint64_t& size,
          const std::function<bool(const std::byte*, std::size_t)>& sink) {
    std::vector<std::byte> buffer(kChunkSize);
    size = 0;
    while (true) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            // A signal arrived before any data was read, so nothing is lost by trying again.
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        hash.update({buffer.data(), static_cast<std::size_t>(n)});
        size += static_cast<std::uint64_t>(n);
        // An empty sink means hash only. A sink that refuses a chunk ends the loop with the same
        // false as a read error.
        if (sink && !sink(buffer.data(), static_cast<std::size_t>(n))) return false;
    }
}

Failure damaged(std::string_view hex) { return {SKERRY_ERROR_CORRUPT, "object is damaged: " + std::string(hex)}; }

// Copies `source` to a temporary beside `target`, hashing on the way; when
// `expected` is given the bytes must match it. Renames into place unless a
// complete object already stands there (content-addressed targets only).
std::optional<Failure> copy_through_temporary(int source, const fs::path& target, std::string_view expected,
                                              bool content_addressed, std::string& hex, std::uint64_t& size) {
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec) return Failure{SKERRY_ERROR_IO, "could not create " + target.parent_path().string() + ": " + ec.message()};
    const fs::path temporary = temporary_beside(target);
    Fd out(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (out.get() < 0) return Failure{SKERRY_ERROR_IO, "could not create " + temporary.string() + ": " + errno_text()};
    tovel::Sha256Stream hash;
    const bool copied = pump(source, hash, size, [&](const std::byte* data, std::size_t n) {
        return tovel::write_all(out.get(), std::span<const std::byte>(data, n));
    });
    // Closing comes before the hash check and the rename, so an error reported at close still
    // stops the install.
    const bool closed = out.close_checked();
    if (!copied || !closed) {
        const auto text = errno_text();
        fs::remove(temporary, ec);
        return Failure{SKERRY_ERROR_IO, "could not write " + target.string() + ": " + text};
    }
    hex = hash.finish_hex();
    // A mismatch shows only after the last byte; dropping the temporary leaves the target as it
    // was.
    if (!expected.empty() && hex != expected) {
        fs::remove(temporary, ec);
        return damaged(expected);
    }
    // A file already under the hash name is accepted without rehashing, so a writer that loses a
    // race still succeeds. Other targets skip this test and are replaced by the rename.
    if (content_addressed && fs::is_regular_file(target, ec)) {
        fs::remove(temporary, ec);
        return std::nullopt;
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const auto text = errno_text();
        fs::remove(temporary, ec);
        return Failure{SKERRY_ERROR_IO, "could not install " + target.string() + ": " + text};
    }
    return std::nullopt;
}

}  // namespace

// A hash starting "ab12" maps to objects/ab/ab12..., with the full hash kept as the file name.
fs::path object_path(const fs::path& objects, std::string_view hex) {
    return objects / std::string(hex.substr(0, 2)) / std::string(hex);
}

// Tests presence only and does not read the bytes; verify_object does that. A failed stat counts
// as absent.
bool has_object(const fs::path& objects, std::string_view hex) {
    struct stat info {};
    return ::stat(object_path(objects, hex).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The bytes are in memory, so the name is known before writing and a duplicate costs no disk
// write. `hex` is set even when a later step fails.
std::optional<Failure> install_bytes(const fs::path& objects, std::span<const std::byte> bytes, std::string& hex) {
    hex = tovel::sha256_hex(bytes);
    const auto target = object_path(objects, hex);
    if (has_object(objects, hex)) return std::nullopt;
    std::error_code ec;
    // An error here is not returned directly; a folder that is still missing makes the open below
    // fail.
    fs::create_directories(target.parent_path(), ec);
    const fs::path temporary = temporary_beside(target);
    Fd out(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (out.get() < 0) return Failure{SKERRY_ERROR_IO, "could not create " + temporary.string() + ": " + errno_text()};
    const bool written = tovel::write_all(out.get(), std::span<const std::byte>(bytes.data(), bytes.size()));
    // The close stands first so that it runs whatever the write returned; the rename is reached
    // only when both succeeded.
    if (!out.close_checked() || !written || ::rename(temporary.c_str(), target.c_str()) != 0) {
        const auto text = errno_text();
        fs::remove(temporary, ec);
        return Failure{SKERRY_ERROR_IO, "could not write object " + target.string() + ": " + text};
    }
    return std::nullopt;
}

std::optional<Failure> install_file(const fs::path& objects, const fs::path& file, std::string& hex,
                                    std::uint64_t& size) {
    Fd in(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) return Failure{SKERRY_ERROR_IO, "could not read " + file.string() + ": " + errno_text()};
    // The name is known only at the end, so the bytes go to a temporary in
    // the objects folder and are renamed once hashed.
    std::error_code ec;
    fs::create_directories(objects, ec);
    // "incoming" is only a stem for the temporary's name; no file of exactly that name is created.
    const fs::path temporary = temporary_beside(objects / "incoming");
    Fd out(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (out.get() < 0) return Failure{SKERRY_ERROR_IO, "could not create " + temporary.string() + ": " + errno_text()};
    tovel::Sha256Stream hash;
    const bool copied = pump(in.get(), hash, size, [&](const std::byte* data, std::size_t n) {
        return tovel::write_all(out.get(), std::span<const std::byte>(data, n));
    });
    if (!out.close_checked() || !copied) {
        const auto text = errno_text();
        fs::remove(temporary, ec);
        return Failure{SKERRY_ERROR_IO, "could not store " + file.string() + ": " + text};
    }
    hex = hash.finish_hex();
    const auto target = object_path(objects, hex);
    // A duplicate is found only after the full copy. `hex` and `size` are already set, so the
    // caller gets the same results as for a new object.
    if (has_object(objects, hex)) {
        fs::remove(temporary, ec);
        return std::nullopt;
    }
    fs::create_directories(target.parent_path(), ec);
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const auto text = errno_text();
        fs::remove(temporary, ec);
        return Failure{SKERRY_ERROR_IO, "could not install object " + target.string() + ": " + text};
    }
    return std::nullopt;
}

std::optional<Failure> copy_object(const fs::path& from, const fs::path& to, std::string_view hex) {
    // An object already at the destination ends the call before the source is opened, so the
    // source need not exist then.
    if (has_object(to, hex)) return std::nullopt;
    Fd in(::open(object_path(from, hex).c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) return Failure{SKERRY_ERROR_NOT_FOUND, "Not found: object " + std::string(hex)};
    std::string actual;
    std::uint64_t size = 0;
    return copy_through_temporary(in.get(), object_path(to, hex), hex, true, actual, size);
}

std::optional<Failure> materialize_object(const fs::path& objects, std::string_view hex, const fs::path& target) {
    Fd in(::open(object_path(objects, hex).c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) return Failure{SKERRY_ERROR_NOT_FOUND, "Not found: object " + std::string(hex)};
    std::string actual;
    std::uint64_t size = 0;
    // Passing false makes the rename replace an existing target file, since its path says nothing
    // about its content.
    return copy_through_temporary(in.get(), target, hex, false, actual, size);
}

std::optional<Failure> verify_object(const fs::path& objects, std::string_view hex) {
    Fd in(::open(object_path(objects, hex).c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) return Failure{SKERRY_ERROR_NOT_FOUND, "Not found: object " + std::string(hex)};
    tovel::Sha256Stream hash;
    std::uint64_t size = 0;
    if (!pump(in.get(), hash, size, {})) return Failure{SKERRY_ERROR_IO, "could not read object " + std::string(hex)};
    if (hash.finish_hex() != hex) return damaged(hex);
    return std::nullopt;
}

std::optional<Failure> stream_object(const fs::path& objects, std::string_view hex,
                                     const std::function<void(std::uint64_t)>& size,
                                     const std::function<void(std::uint64_t, std::span<const std::byte>)>& chunk) {
    // A missing object is reported here as not found, so a failed open below gives an I/O error
    // instead.
    if (auto failure = verify_object(objects, hex)) return failure;
    Fd in(::open(object_path(objects, hex).c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (in.get() < 0 || ::fstat(in.get(), &info) != 0) {
        return Failure{SKERRY_ERROR_IO, "could not read object " + std::string(hex)};
    }
    // Called once before any chunk. An empty object gives size 0 and no chunk call.
    size(static_cast<std::uint64_t>(info.st_size));
    // The second pass is hashed too: an object changed between the passes is
    // still caught, though its first chunks have been handed on.
    tovel::Sha256Stream hash;
    std::uint64_t offset = 0;
    std::uint64_t total = 0;
    const bool read = pump(in.get(), hash, total, [&](const std::byte* data, std::size_t n) {
        // Chunks of 1000 and 500 bytes arrive at offsets 0 and 1000. The span points into pump's
        // buffer, which the next read overwrites, so the receiver must copy what it keeps.
        chunk(offset, {data, n});
        offset += n;
        return true;
    });
    if (!read) return Failure{SKERRY_ERROR_IO, "could not read object " + std::string(hex)};
    // Receivers should treat the chunks as provisional until the call returns empty.
    if (hash.finish_hex() != hex) return damaged(hex);
    return std::nullopt;
}

std::optional<Failure> read_small_object(const fs::path& objects, std::string_view hex, std::string& out) {
    Fd in(::open(object_path(objects, hex).c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) return Failure{SKERRY_ERROR_NOT_FOUND, "Not found: object " + std::string(hex)};
    tovel::Sha256Stream hash;
    std::uint64_t size = 0;
    // Cleared only after a successful open, so a missing object leaves `out` unchanged. After a
    // read error or mismatch it holds the bytes read so far, so use it only on success.
    out.clear();
    const bool read = pump(in.get(), hash, size, [&](const std::byte* data, std::size_t n) {
        out.append(reinterpret_cast<const char*>(data), n);
        return true;
    });
    if (!read) return Failure{SKERRY_ERROR_IO, "could not read object " + std::string(hex)};
    if (hash.finish_hex() != hex) return damaged(hex);
    return std::nullopt;
}

std::optional<std::string> hash_file(const fs::path& file, std::uint64_t* size) {
    Fd in(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) return std::nullopt;
    tovel::Sha256Stream hash;
    std::uint64_t total = 0;
    if (!pump(in.get(), hash, total, {})) return std::nullopt;
    // Written only on success; a null pointer skips it.
    if (size != nullptr) *size = total;
    return hash.finish_hex();
}

bool sync_folder(const fs::path& folder) {
    Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // syncfs flushes the whole file system holding the folder, so one call after a batch of
    // installs covers their data and renames.
    return fd.get() >= 0 && ::syncfs(fd.get()) == 0;
}

}  // namespace skerry

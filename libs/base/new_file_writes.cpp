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
#include <optional>
#include <system_error>

#include "libs/base/atomic_file.hpp"
#include "libs/base/file_descriptor.hpp"
#include "libs/base/prim_name.hpp"

namespace tovel {
namespace {

// Far more names than any folder holds; a bound keeps a folder that refuses
// every name (a broken file system) from spinning forever.
constexpr int kMaxCandidates = 100'000;

std::atomic<std::uint64_t> nextTemporary{0};

[[noreturn]] void fail(int error) { throw NewFileError(std::generic_category().message(error)); }

// A folder opened for the names made in it; with `make`, made first. Names
// are then made, renamed and synced relative to the open folder, so they all
// land in the one folder that was opened.
UniqueFd openFolder(const std::filesystem::path& folder, bool make) {
    if (make) {
        std::error_code madeFolder;
        std::filesystem::create_directories(folder, madeFolder);
        if (madeFolder) throw NewFileError(madeFolder.message());
    }
    UniqueFd opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!opened.ok()) fail(errno);
    return opened;
}

// Only an entry that is there takes a name: any other failure (a name too
// long for the file system) is left to the install, which reports it.
bool nameTaken(int folder, const std::string& name) {
    struct stat status {};
    return ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

// A hidden name (listings skip dot files) no other writer of this process
// picks, with the marker of a temporary file.
std::string temporaryName() {
    return "." + std::string("new") + kAtomicTemporaryMarker + std::to_string(::gettid()) + "." +
           std::to_string(nextTemporary.fetch_add(1, std::memory_order_relaxed));
}

// A hidden file (listings skip dot files) in the folder, named with the
// marker crashed writers' leftovers are swept by. It is removed when it goes,
// unless its name was handed over to the target.
class TemporaryFile {
public:
    explicit TemporaryFile(int folder) : folder_(folder) {
        for (int attempt = 0; attempt < 8; ++attempt) {
            name_ = temporaryName();
            file_ = UniqueFd(::openat(folder, name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
            if (file_.ok() || errno != EEXIST) break;
        }
        if (!file_.ok()) {
            const int error = errno;
            name_.clear();
            fail(error);
        }
    }
    ~TemporaryFile() {
        if (!name_.empty()) ::unlinkat(folder_, name_.c_str(), 0);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    [[nodiscard]] int fd() const { return file_.get(); }
    [[nodiscard]] const std::string& name() const { return name_; }

    // On disk before a name shows it: a crash must not leave a
    // whole-looking name over a short file.
    void finish() {
        if (::fsync(file_.get()) != 0) fail(errno);
        if (::close(file_.release()) != 0) fail(errno);
    }
    // The name now belongs to the target.
    void installed() { name_.clear(); }

private:
    int folder_;
    UniqueFd file_;
    std::string name_;
};

// Renames without replacing. File systems without RENAME_NOREPLACE get a
// hard link, which refuses an existing name just the same, then the
// temporary name goes.
int renameNoReplace(int fromFolder, const std::string& from, int toFolder, const std::string& to) {
    if (::renameat2(fromFolder, from.c_str(), toFolder, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (::linkat(fromFolder, from.c_str(), toFolder, to.c_str(), 0) != 0) return errno;
    ::unlinkat(fromFolder, from.c_str(), 0);
    return 0;
}

int renameNoReplace(int folder, const std::string& from, const std::string& to) {
    return renameNoReplace(folder, from, folder, to);
}

// Copies the whole of `source` (from its start) into `fd`: 0, or the error.
int copyAll(int source, int fd) {
    char buffer[1 << 16];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(source, buffer, sizeof buffer, at);
        if (n == 0) return 0;
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        at += n;
        if (!write_all(fd, std::string_view(buffer, static_cast<std::size_t>(n)))) return errno;
    }
}

// The new bytes keep the old file's permissions (a script stays
// executable); umask does not apply to an explicit mode.
void keepPermissions(int folder, const std::string& name, int fd) {
    struct stat old {};
    if (::fstatat(folder, name.c_str(), &old, 0) == 0 && ::fchmod(fd, old.st_mode & 07777) != 0) fail(errno);
}

// Replaces `name` in the folder with what `fill` writes into a fresh
// temporary file beside it.
template <class Fill>
void replaceThroughTemporary(int folder, const std::string& name, Fill fill) {
    TemporaryFile temporary(folder);
    keepPermissions(folder, name, temporary.fd());
    if (const int error = fill(temporary.fd()); error != 0) fail(error);
    temporary.finish();
    if (::renameat(folder, temporary.name().c_str(), folder, name.c_str()) != 0) fail(errno);
    temporary.installed();
    ::fsync(folder);
}

// Thrown inside this file only: the one name an exact install may take is taken.
struct NameTaken {};

// Fills a temporary file in the open folder through `fill`, syncs it and
// installs it under the first free numbered name (with `onlyFirstName`,
// under stem.extension or not at all). Returns the name it took.
template <class Fill>
std::string installNewFile(int folder, std::string_view stem, std::string_view extension, Fill fill,
                           bool onlyFirstName = false) {
    TemporaryFile temporary(folder);
    if (const int error = fill(temporary.fd()); error != 0) fail(error);
    temporary.finish();
    for (int n = 1; n <= kMaxCandidates; ++n) {
        std::string target = numberedFileName(stem, extension, n);
        const int error = renameNoReplace(folder, temporary.name(), target);
        if (error == 0) {
            temporary.installed();
            // The new name in the folder survives a crash too; the rename
            // stands either way, only its durability is unknown.
            ::fsync(folder);
            return target;
        }
        if (error != EEXIST) fail(error);
        if (onlyFirstName) throw NameTaken{};
    }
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

std::string uploadBaseName(std::string_view stem) {
    std::string out;
    for (std::size_t at = 0; at < stem.size();) {
        const auto byte = static_cast<unsigned char>(stem[at]);
        if (byte < 0x80) {
            const bool kept = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                              (byte >= '0' && byte <= '9') || byte == '_';
            out += kept ? static_cast<char>(byte) : '_';
            ++at;
            continue;
        }
        // One scalar: its lead byte and the continuation bytes after it. A
        // stray continuation byte counts as a scalar of its own.
        std::size_t length = 1;
        if (byte >= 0xC0) {
            while (at + length < stem.size() && length < 4 &&
                   (static_cast<unsigned char>(stem[at + length]) & 0xC0) == 0x80) {
                ++length;
            }
        }
        out += '_';
        at += length;
    }
    if (out.empty()) return "Asset";
    if (out.front() >= '0' && out.front() <= '9') out.insert(out.begin(), '_');
    return out;
}

std::string importedAssetExtension(const std::filesystem::path& source) {
    const std::string extension = source.extension().string();
    return extension.size() <= 1 ? "asset" : lowerCase(extension.substr(1));
}

std::string luaScriptStem(std::string_view base) {
    const std::string stem = sanitize_prim_name(base);
    return stem.empty() ? "PlayerMovement" : stem;
}

std::string writeNewFileAt(int folder, std::string_view stem, std::string_view extension, std::string_view bytes) {
    return installNewFile(folder, stem, extension, [&](int fd) { return write_all(fd, bytes) ? 0 : errno; });
}

std::filesystem::path writeNewFile(const std::filesystem::path& folder, std::string_view stem,
                                   std::string_view extension, std::string_view bytes) {
    return folder / writeNewFileAt(openFolder(folder, true).get(), stem, extension, bytes);
}

std::string writeNewNamedFileAt(int folder, std::string_view stem, std::string_view extension,
                                const std::function<std::string(const std::string& fileStem)>& contents) {
    // The text names its own file, so each candidate gets its own bytes:
    // the write is tried under one exact name at a time, and a name taken
    // between the check and the rename moves on to the next number.
    for (int n = 1; n <= kMaxCandidates; ++n) {
        const std::string fileStem = std::string(stem) + (n > 1 ? std::to_string(n) : std::string());
        if (nameTaken(folder, numberedFileName(stem, extension, n))) continue;
        const std::string bytes = contents(fileStem);
        try {
            return installNewFile(folder, fileStem, extension, [&](int fd) { return write_all(fd, bytes) ? 0 : errno; },
                                  /*onlyFirstName=*/true);
        } catch (const NameTaken&) {
            continue;
        }
    }
    fail(EEXIST);
}

std::filesystem::path writeNewNamedFile(const std::filesystem::path& folder, std::string_view stem,
                                        std::string_view extension,
                                        const std::function<std::string(const std::string& fileStem)>& contents) {
    return folder / writeNewNamedFileAt(openFolder(folder, true).get(), stem, extension, contents);
}

bool writeNewFileNamedExactlyAt(int folder, std::string_view stem, std::string_view extension,
                                std::string_view bytes) {
    try {
        installNewFile(folder, stem, extension, [&](int fd) { return write_all(fd, bytes) ? 0 : errno; },
                       /*onlyFirstName=*/true);
    } catch (const NameTaken&) {
        return false;
    }
    return true;
}

bool writeNewFileNamedExactly(const std::filesystem::path& folder, std::string_view stem,
                              std::string_view extension, std::string_view bytes) {
    return writeNewFileNamedExactlyAt(openFolder(folder, true).get(), stem, extension, bytes);
}

std::string copyNewFileAt(int source, int folder, std::string_view stem, std::string_view extension) {
    // The kind is checked on the open file, not on a name.
    struct stat status {};
    if (::fstat(source, &status) != 0) fail(errno);
    if (!S_ISREG(status.st_mode)) throw NewFileError("Not a regular file");
    const int flags = ::fcntl(source, F_GETFL);
    if (flags >= 0) ::fcntl(source, F_SETFL, flags & ~O_NONBLOCK);
    return installNewFile(folder, stem, extension, [&](int fd) { return copyAll(source, fd); });
}

std::filesystem::path copyNewFile(const std::filesystem::path& source, const std::filesystem::path& folder,
                                  std::string_view stem, std::string_view extension) {
    // Opened without blocking, so a pipe named like a model cannot hang the
    // import (it is refused as no regular file).
    const UniqueFd input(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!input.ok()) fail(errno);
    struct stat status {};
    if (::fstat(input.get(), &status) != 0) fail(errno);
    if (!S_ISREG(status.st_mode)) throw NewFileError("Not a regular file");
    return folder / copyNewFileAt(input.get(), openFolder(folder, true).get(), stem, extension);
}

void replaceFileContentsAt(int folder, const std::string& name, std::string_view bytes) {
    replaceThroughTemporary(folder, name, [&](int fd) { return write_all(fd, bytes) ? 0 : errno; });
}

void replaceFileContents(const std::filesystem::path& target, std::string_view bytes) {
    const UniqueFd folder = openFolder(target.has_parent_path() ? target.parent_path() : ".", false);
    replaceFileContentsAt(folder.get(), target.filename().string(), bytes);
}

// The bytes go to an unnamed file of the folder where the file system has
// them (O_TMPFILE): nothing of it stays at any name, not even after a crash
// of this process, until it is linked in. Elsewhere to a hidden temporary
// file, removed unless renamed.
struct StreamedNewFile::State {
    explicit State(int at) : folder(::fcntl(at, F_DUPFD_CLOEXEC, 0)) {
        if (!folder.ok()) fail(errno);
        unnamed = UniqueFd(::openat(folder.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0644));
        if (!unnamed.ok()) named.emplace(folder.get());
    }
    [[nodiscard]] int fd() const { return unnamed.ok() ? unnamed.get() : named->fd(); }
    // The bytes, synced, for reading from their start.
    UniqueFd readable() const {
        UniqueFd input(unnamed.ok() ? ::fcntl(unnamed.get(), F_DUPFD_CLOEXEC, 0)
                                    : ::openat(folder.get(), named->name().c_str(), O_RDONLY | O_CLOEXEC));
        if (!input.ok()) fail(errno);
        return input;
    }
    void finishOnce() {
        if (finished) throw NewFileError("The streamed file was installed already");
        finished = true;
        if (named) {
            named->finish();
        } else if (::fsync(unnamed.get()) != 0) {
            fail(errno);
        }
    }
    // Gives the bytes the name `to` in `at`, never over an entry there: 0 or the error.
    int link(int at, const std::string& to) const {
        if (named) return renameNoReplace(folder.get(), named->name(), at, to);
        const std::string self = "/proc/self/fd/" + std::to_string(unnamed.get());
        return ::linkat(AT_FDCWD, self.c_str(), at, to.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
    }
    // A link this file cannot make (another file system, no /proc): the bytes are copied instead.
    static bool copy_instead(int error) { return error == EXDEV || error == ENOENT; }

    UniqueFd folder;
    UniqueFd unnamed;
    std::optional<TemporaryFile> named;
    std::uint64_t size = 0;
    bool finished = false;
};

StreamedNewFile::StreamedNewFile(int folder) : state_(std::make_unique<State>(folder)) {}

StreamedNewFile::~StreamedNewFile() = default;

void StreamedNewFile::append(std::string_view bytes) {
    if (state_->finished) throw NewFileError("The streamed file was installed already");
    if (!write_all(state_->fd(), bytes)) fail(errno);
    state_->size += bytes.size();
}

std::uint64_t StreamedNewFile::size() const { return state_->size; }

std::string StreamedNewFile::installNewAt(int folder, std::string_view stem, std::string_view extension) {
    State& state = *state_;
    state.finishOnce();
    for (int n = 1; n <= kMaxCandidates; ++n) {
        std::string target = numberedFileName(stem, extension, n);
        const int error = state.link(folder, target);
        if (error == 0) {
            if (state.named) state.named->installed();
            ::fsync(folder);
            return target;
        }
        // The streamed bytes stay where they are (and go with this object).
        if (State::copy_instead(error)) return copyNewFileAt(state.readable().get(), folder, stem, extension);
        if (error != EEXIST) fail(error);
    }
    fail(EEXIST);
}

void StreamedNewFile::replaceAt(int folder, const std::string& name) {
    State& state = *state_;
    if (state.finished) throw NewFileError("The streamed file was installed already");
    keepPermissions(folder, name, state.fd());
    state.finishOnce();
    if (state.named) {
        if (::renameat(state.folder.get(), state.named->name().c_str(), folder, name.c_str()) == 0) {
            state.named->installed();
            ::fsync(folder);
            return;
        }
        if (errno != EXDEV) fail(errno);
    } else {
        // Linked in under a hidden name first, which the rename then moves
        // over the target in one step.
        for (int attempt = 0; attempt < 8; ++attempt) {
            const std::string hidden = temporaryName();
            const int error = state.link(folder, hidden);
            if (error == EEXIST) continue;
            if (State::copy_instead(error)) break;
            if (error != 0) fail(error);
            if (::renameat(folder, hidden.c_str(), folder, name.c_str()) != 0) {
                const int failed = errno;
                ::unlinkat(folder, hidden.c_str(), 0);
                fail(failed);
            }
            ::fsync(folder);
            return;
        }
    }
    const UniqueFd input = state.readable();
    replaceThroughTemporary(folder, name, [&](int fd) { return copyAll(input.get(), fd); });
}

}  // namespace tovel

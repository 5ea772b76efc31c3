#include "server/project_asset_files.hpp"

#include "libs/base/project_file_listing.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace tovel::server {

namespace fs = std::filesystem;

namespace {

bool inside(const fs::path& path, const fs::path& root) {
    const fs::path relative = path.lexically_relative(root);
    if (relative.empty()) return false;
    const auto first = relative.begin();
    return first != relative.end() && *first != "..";
}

[[noreturn]] void throw_errno(const std::string& what, int error) {
    throw std::runtime_error(what + ": " + std::generic_category().message(error));
}

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY;

// Opens `relative` beneath the directory `root` (the project's real root):
// the resolution never leaves it, through "..", an absolute path or a link,
// whatever was swapped in since a check. Where the kernel has no such
// resolution, or refuses an absolute link (which may lead back inside), the
// path is opened by name and the open file's own path must be inside the
// real root. The descriptor, or -errno (EXDEV: it leads out).
int open_beneath(int root, const fs::path& real_root, const std::string& relative, int flags) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    long fd = -1;
    for (int attempt = 0; attempt < 8; ++attempt) {
        // EAGAIN: a rename raced the resolution; it is tried again.
        fd = ::syscall(SYS_openat2, root, relative.c_str(), &how, sizeof how);
        if (fd >= 0 || errno != EAGAIN) break;
    }
    if (fd >= 0) return static_cast<int>(fd);
    if (errno != EXDEV && errno != ENOSYS && errno != EPERM && errno != E2BIG && errno != EAGAIN) return -errno;
    UniqueFd opened(::openat(root, relative.c_str(), flags | O_CLOEXEC));
    if (!opened.ok()) return -errno;
    std::error_code error;
    const fs::path where = fs::read_symlink("/proc/self/fd/" + std::to_string(opened.get()), error);
    if (error || !inside(where, real_root)) return -EXDEV;
    return opened.release();
}

UniqueFd open_root(const fs::path& real_root) {
    UniqueFd root(::open(real_root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!root.ok()) throw_errno("cannot open the project", errno);
    return root;
}

[[noreturn]] void throw_open_failure(const std::string& relative, int error) {
    if (error == EXDEV) throw std::runtime_error("the path leaves the project: " + relative);
    throw_errno("cannot open " + relative, error);
}

// The folder at `relative` ("" or ".": the root itself), already confined.
UniqueFd open_folder(const fs::path& real_root, const std::string& relative, bool make) {
    const UniqueFd root = open_root(real_root);
    const std::string named = relative.empty() ? std::string(".") : relative;
    int fd = open_beneath(root.get(), real_root, named, kFolderFlags);
    if (fd == -ENOENT && make) {
        // Made one part at a time, each inside the part opened before it.
        const int top = open_beneath(root.get(), real_root, ".", kFolderFlags);
        if (top < 0) throw_open_failure(".", -top);
        UniqueFd current(top);
        fs::path walked;
        for (const fs::path& part : fs::path(relative)) {
            walked /= part;
            int next = open_beneath(root.get(), real_root, walked.string(), kFolderFlags);
            if (next == -ENOENT) {
                if (::mkdirat(current.get(), part.c_str(), 0777) != 0 && errno != EEXIST) {
                    throw_errno("cannot make " + walked.generic_string(), errno);
                }
                next = open_beneath(root.get(), real_root, walked.string(), kFolderFlags);
            }
            if (next < 0) throw_open_failure(walked.generic_string(), -next);
            current = UniqueFd(next);
        }
        fd = current.release();
    }
    if (fd < 0) throw_open_failure(named, -fd);
    return UniqueFd(fd);
}

}  // namespace

std::optional<ConfinedProjectPath> confine_project_path(const fs::path& root, const fs::path& real_root,
                                                        std::string_view text, ConfinedTarget target,
                                                        std::string& failure) {
    const auto refuse = [&](std::string why) -> std::optional<ConfinedProjectPath> {
        failure = std::move(why);
        return std::nullopt;
    };
    if (text.empty()) return refuse("the path is empty");
    if (text.find('\0') != std::string_view::npos) return refuse("the path holds a NUL character");
    fs::path given{std::string(text)};
    fs::path relative;
    if (given.is_absolute()) {
        const fs::path normal = given.lexically_normal();
        if (inside(normal, root)) {
            relative = normal.lexically_relative(root);
        } else if (inside(normal, real_root)) {
            relative = normal.lexically_relative(real_root);
        } else {
            return refuse("the path is outside the project: " + std::string(text));
        }
    } else {
        for (const fs::path& part : given) {
            if (part == "..") return refuse("the path leaves the project: " + std::string(text));
        }
        relative = given.lexically_normal();
    }
    std::string relative_text = relative.generic_string();
    while (!relative_text.empty() && relative_text.back() == '/') relative_text.pop_back();
    if (relative_text.empty() || relative_text == ".") return refuse("the path names the project itself");
    if (project_listing_excludes(relative_text)) {
        return refuse("the path names a file the project keeps to itself: " + relative_text);
    }
    ConfinedProjectPath confined{relative_text, root / relative};
    // Links are followed as far as they exist; what the path resolves to
    // must still be inside the project.
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(real_root / relative, error);
    if (error || !inside(resolved, real_root)) {
        return refuse("the path leaves the project: " + relative_text);
    }
    // A link that leads nowhere reads as a missing name above, so its target
    // was never checked; a folder made or a file written through it later
    // would land wherever it points.
    fs::path walked = real_root;
    for (const fs::path& part : relative) {
        walked /= part;
        const fs::file_status own = fs::symlink_status(walked, error);
        if (error || !fs::exists(own)) break;
        if (fs::is_symlink(own) && !fs::exists(fs::status(walked, error))) {
            return refuse("the path goes through a link that leads nowhere: " + relative_text);
        }
    }
    if (target == ConfinedTarget::regular_file) {
        const fs::file_status status = fs::status(resolved, error);
        if (error || !fs::is_regular_file(status)) return refuse("not a file of the project: " + relative_text);
    }
    return confined;
}

OpenProjectFolder open_project_folder(const fs::path& root, const fs::path& real_root, std::string_view relative,
                                      bool make) {
    std::string failure;
    const auto folder = confine_project_path(root, real_root, relative, ConfinedTarget::anything, failure);
    if (!folder) throw std::runtime_error(failure);
    return {open_folder(real_root, folder->relative, make), folder->absolute};
}

OpenProjectFolder open_project_root(const fs::path& root, const fs::path& real_root) {
    return {open_folder(real_root, "", false), root};
}

OpenProjectFolder open_folder_of(const fs::path& real_root, const ConfinedProjectPath& path) {
    const fs::path parent = fs::path(path.relative).parent_path();
    return {open_folder(real_root, parent.generic_string(), false), path.absolute.parent_path()};
}

UniqueFd open_project_file(const fs::path& real_root, const ConfinedProjectPath& path) {
    const UniqueFd root = open_root(real_root);
    // Without blocking: a pipe named like a model cannot hang the reader.
    const int fd = open_beneath(root.get(), real_root, path.relative, O_RDONLY | O_NONBLOCK);
    if (fd < 0) throw_open_failure(path.relative, -fd);
    return UniqueFd(fd);
}

void remove_project_file(const fs::path& real_root, const ConfinedProjectPath& path) {
    const OpenProjectFolder folder = open_folder_of(real_root, path);
    const std::string name = path.absolute.filename().string();
    if (::unlinkat(folder.fd.get(), name.c_str(), 0) != 0) throw_errno("cannot delete " + path.relative, errno);
    // The removal stands either way; only its durability is unknown.
    ::fsync(folder.fd.get());
}

}  // namespace tovel::server

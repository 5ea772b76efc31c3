#include "server/project_asset_files.hpp"

#include "libs/base/project_file_listing.hpp"

#include <fcntl.h>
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

void sync_folder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;  // the rename stands; only its durability is unknown
    ::fsync(fd);
    ::close(fd);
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

fs::path confine_project_folder(const fs::path& root, const fs::path& real_root, std::string_view relative) {
    std::string failure;
    const auto folder = confine_project_path(root, real_root, relative, ConfinedTarget::anything, failure);
    if (!folder) throw std::runtime_error(failure);
    return folder->absolute;
}

std::string upload_base_name(std::string_view stem) {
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

void remove_project_file(const ConfinedProjectPath& path) {
    if (::unlink(path.absolute.c_str()) != 0) throw_errno("cannot delete " + path.relative, errno);
    sync_folder(path.absolute.parent_path());
}

}  // namespace tovel::server

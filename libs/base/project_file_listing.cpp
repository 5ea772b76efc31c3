#include "libs/base/project_file_listing.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <string_view>
#include <system_error>

namespace tovel {

namespace {

namespace fs = std::filesystem;

// The content store's own folders hold blobs named by their digests, written
// as scenes are cooked for runtimes; they are the store's, never the user's
// assets, so they are left out like the build output.
constexpr std::array<std::string_view, 6> kReservedFolders{"Contents/", "Build/",          "Cooked/",
                                                           ".derived/", "Content/sha256/", "Content/skerry_mirror/"};

bool hidden(std::string_view name) { return !name.empty() && name.front() == '.'; }

// Whether `target` (canonical) lies inside `root` (canonical).
bool inside(const fs::path& root, const fs::path& target) {
    auto r = root.begin();
    auto t = target.begin();
    for (; r != root.end(); ++r, ++t) {
        if (t == target.end() || *r != *t) return false;
    }
    return true;
}

}  // namespace

bool project_listing_excludes(std::string_view relative_path) {
    if (relative_path == "project.json") return true;
    for (const std::string_view folder : kReservedFolders) {
        if (relative_path.starts_with(folder)) return true;
    }
    std::size_t start = 0;
    while (start <= relative_path.size()) {
        const std::size_t slash = relative_path.find('/', start);
        const std::string_view part =
            relative_path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (hidden(part)) return true;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return false;
}

std::vector<std::string> list_project_files(const fs::path& folder) {
    std::vector<std::string> files;
    std::error_code error;
    const fs::path root = fs::canonical(folder, error);
    if (error || !fs::is_directory(root, error)) return files;
    fs::recursive_directory_iterator walk(root, fs::directory_options::skip_permission_denied, error);
    if (error) return files;
    const std::string rootText = root.generic_string();
    const std::size_t prefix = rootText.size() + (rootText.ends_with('/') ? 0 : 1);
    for (const fs::recursive_directory_iterator end; walk != end; walk.increment(error)) {
        if (error) break;
        const fs::directory_entry& entry = *walk;
        std::string relative = entry.path().generic_string();
        // The walk starts at the canonical root, so every entry begins with
        // it exactly once; only that one prefix goes.
        relative.erase(0, std::min(prefix, relative.size()));
        const std::string_view name = std::string_view(relative).substr(relative.rfind('/') + 1);
        std::error_code kindError;
        const bool link = entry.is_symlink(kindError);
        const bool directory = !link && entry.is_directory(kindError);
        if (directory) {
            // A hidden or reserved folder is not entered at all.
            if (hidden(name) || project_listing_excludes(relative + "/")) walk.disable_recursion_pending();
            continue;
        }
        if (hidden(name) || project_listing_excludes(relative)) continue;
        if (link) {
            std::error_code linkError;
            const fs::path target = fs::canonical(entry.path(), linkError);
            if (linkError || !inside(root, target) || !fs::is_regular_file(target, linkError)) continue;
        } else if (!entry.is_regular_file(kindError)) {
            continue;
        }
        files.push_back(std::move(relative));
    }
    return files;
}

bool project_lists_file(const fs::path& folder, std::string_view relative_path) {
    if (relative_path.empty() || project_listing_excludes(relative_path)) return false;
    std::error_code error;
    const fs::path root = fs::canonical(folder, error);
    if (error) return false;
    // The walk enters no link to a folder: a file under one is not listed,
    // wherever the link points.
    fs::path at = root;
    const fs::path relative{std::string(relative_path)};
    for (auto part = relative.begin(); part != relative.end(); ++part) {
        at /= *part;
        if (std::next(part) == relative.end()) break;
        if (fs::symlink_status(at, error).type() != fs::file_type::directory) return false;
    }
    const fs::file_type type = fs::symlink_status(at, error).type();
    if (error) return false;
    if (type == fs::file_type::regular) return true;
    if (type != fs::file_type::symlink) return false;
    const fs::path target = fs::canonical(at, error);
    return !error && inside(root, target) && fs::is_regular_file(target, error);
}

}  // namespace tovel

/*
 * Decides which relative paths the store may touch and whether a write could escape through a
 * link, the first test by text alone and the second by reading the file system.
 */
#include "libs/skerry/skerry_paths.hpp"

#include <array>
#include <system_error>

namespace skerry {

bool relative_path_is_hidden(std::string_view path) {
    if (path.empty() || path == "project.json.tmp") return true;
    const auto slash = path.rfind('/');
    // Without a slash the whole path is its own last element, so "project.json.before-1" and
    // "a/project.json.before-1" are both caught.
    const auto last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (last.starts_with("project.json.before-")) return true;
    // "Content/" and "Contents/" are two different folders; both are hidden.
    static constexpr std::array<std::string_view, 8> kHiddenFolders = {
        "Build/", "Cooked/", "Content/", "Contents/", "Workspaces/", ".derived/", ".skerry/", "."};
    for (const auto prefix : kHiddenFolders) {
        if (path.starts_with(prefix)) return true;
    }
    return path.find("/.") != std::string_view::npos;
}

bool writing_leaves_root(const std::filesystem::path& root, const std::string& relative) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path canonical_root = fs::weakly_canonical(root, ec);
    if (ec) return true;
    fs::path current = root;
    const fs::path rel(relative);
    for (auto it = rel.begin(); it != rel.end(); ++it) {
        current /= *it;
        // An element that does not exist yet is no link, so folders still to be created pass.
        if (fs::is_symlink(fs::symlink_status(current, ec))) {
            // A link as the last element is replaced, never written through.
            if (std::next(it) == rel.end()) return false;
            const auto resolved = fs::weakly_canonical(current, ec);
            if (ec) return true;
            // With a root of "/w", a link to "/w/x" gives "x" and stays inside, while one to
            // "/etc" gives "../etc" and counts as leaving.
            const auto inside = resolved.lexically_relative(canonical_root);
            if (inside.empty() || inside.native().starts_with("..")) return true;
        }
    }
    return false;
}

}  // namespace skerry

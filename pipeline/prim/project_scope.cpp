/*
 * Finds the folder a scene may read from and tests files against it. Both sides of a test are
 * resolved first, so links and ".." are settled before any comparison.
 */
#include "pipeline/prim/project_scope.hpp"

#include "project/project.hpp"

#include <system_error>

namespace tovel {

namespace fs = std::filesystem;

fs::path resolved_or_absolute(const fs::path& path) {
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(path, error);
    if (error) resolved = fs::absolute(path, error).lexically_normal();
    return resolved;
}

fs::path scene_project_scope(const fs::path& scene_path) {
    const fs::path scene = resolved_or_absolute(scene_path);
    for (fs::path folder = scene.parent_path(); !folder.empty(); folder = folder.parent_path()) {
        if (is_project_package_path(folder)) return folder;
        // The parent of a root path is itself, so without this break the loop would never end.
        if (folder == folder.root_path()) break;
    }
    return scene.parent_path();
}

bool is_within_project_scope(const fs::path& scope, const fs::path& file) {
    const fs::path resolved = resolved_or_absolute(file);
    const fs::path root = resolved_or_absolute(scope);
    auto r = resolved.begin();
    for (auto s = root.begin(); s != root.end(); ++s, ++r) {
        if (s->empty()) continue;  // a trailing separator
        // Whole components are compared, not characters, so "Game.tovelproject2" does not match
        // "Game.tovelproject".
        if (r == resolved.end() || *r != *s) return false;
    }
    return r != resolved.end();
}

}  // namespace tovel

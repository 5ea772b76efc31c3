#include "libs/skerry/skerry_paths.hpp"

#include <array>

namespace skerry {

bool relative_path_is_hidden(std::string_view path) {
    if (path.empty() || path == "project.json.tmp") return true;
    const auto slash = path.rfind('/');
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

}  // namespace skerry

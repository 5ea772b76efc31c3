#include "apps/usd_editor/model/edits/prim_paths.hpp"

namespace tovel::editor {

std::string primChildPath(std::string_view parentPath, std::string_view name) {
    std::string path;
    if (parentPath == "/") {
        path.reserve(1 + name.size());
        path += '/';
    } else {
        path.reserve(parentPath.size() + 1 + name.size());
        path += parentPath;
        path += '/';
    }
    path += name;
    return path;
}

bool pathInSubtree(std::string_view path, std::string_view root) {
    if (path.size() == root.size()) return path == root;
    return path.size() > root.size() && path[root.size()] == '/' && path.starts_with(root);
}

std::string rebasePath(const std::string& path, std::string_view from, std::string_view to) {
    if (!pathInSubtree(path, from)) return path;
    std::string rebased;
    rebased.reserve(to.size() + path.size() - from.size());
    rebased += to;
    rebased.append(path, from.size());
    return rebased;
}

std::string parentPrimPath(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

}  // namespace tovel::editor

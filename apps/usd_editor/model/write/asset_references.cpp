/*
 * Works out the path text by which the open scene points at a project file. authoredReferenceURI
 * is the main entry: it picks a hosted or a local layout, makes both sides absolute through
 * underRoot and assetAbsolutePath, and lets relativePath compare them component by component. All
 * of it is string work on paths, so the files need not exist.
 */
#include "apps/usd_editor/model/write/asset_references.hpp"

#include <filesystem>
#include <string_view>
#include <vector>

#include "apps/usd_editor/records/text_trim.hpp"
#include "libs/base/prim_name.hpp"

namespace tovel::editor {

namespace {

// The root "/" of an absolute path is a component of its own: two absolute
// paths always share it, so /a/x to /b/y climbs to the root ("../../b/y")
// rather than falling back to the target's full path.
std::vector<std::string> components(const std::string& path) {
    std::vector<std::string> parts;
    for (const auto& part : std::filesystem::path(path).lexically_normal()) {
        const std::string text = part.string();
        // A trailing slash makes an empty last component; dropping it keeps "/a/b/" from costing
        // one ".." more than "/a/b".
        if (!text.empty() && text != ".") parts.push_back(text);
    }
    return parts;
}

// An absolute `path` wins over `root`, so configuration values may be given in either form.
std::string underRoot(const std::string& root, const std::string& path) {
    if (!path.empty() && path.front() == '/') return path;
    return (std::filesystem::path(root) / path).string();
}

}  // namespace

bool isHostedProject(const EditorConfiguration& configuration) {
    return !blank(configuration.projectServerURL) || !blank(configuration.remoteStageURL);
}

std::string relativePath(const std::string& fromFolder, const std::string& to) {
    const std::vector<std::string> folder = components(fromFolder);
    const std::vector<std::string> target = components(to);
    std::size_t common = 0;
    while (common < folder.size() && common < target.size() && folder[common] == target[common]) ++common;
    if (folder.empty() || common == 0) return to;
    std::string result;
    const auto append = [&result](const std::string& part) {
        if (!result.empty()) result += '/';
        result += part;
    };
    for (std::size_t i = common; i < folder.size(); ++i) append("..");
    for (std::size_t i = common; i < target.size(); ++i) append(target[i]);
    // Both paths are the same here: "/a/b" seen from "/a/b" gives "b", never an empty reference.
    if (result.empty()) return target.empty() ? to : target.back();
    return result;
}

std::string assetAbsolutePath(const ProjectAssetItem& item, const EditorConfiguration& configuration) {
    if (!item.path.empty() && item.path.front() == '/') return item.path;
    if (!configuration.projectPath.empty()) {
        // With root "/w", project "Game" and item "Assets/a.png" this gives
        // "/w/Game/Assets/a.png".
        return underRoot(underRoot(configuration.workspaceRoot, configuration.projectPath), item.path);
    }
    return underRoot(configuration.workspaceRoot, item.path);
}

std::string authoredReferenceURI(const ProjectAssetItem& item, const EditorConfiguration& configuration) {
    if (isHostedProject(configuration) && (item.path.empty() || item.path.front() != '/')) {
        // The shared first folder only gives both sides a common start and cancels out:
        // "Assets/a.png" becomes "../Assets/a.png", and "Scenes/b.usda" becomes "b.usda". An
        // absolute item path takes the local route below instead.
        return relativePath("/HostedProject/Scenes", "/HostedProject/" + item.path);
    }
    const std::string scene = underRoot(configuration.workspaceRoot, configuration.scenePath);
    return relativePath(std::filesystem::path(scene).parent_path().string(), assetAbsolutePath(item, configuration));
}

bool usdFbxAvailable() { return true; }

std::string primNameBase(const ProjectAssetItem& item) {
    const std::string stem = std::filesystem::path(item.name).stem().string();
    return tovel::sanitize_prim_name(stem.empty() ? std::string("Reference") : stem);
}

}  // namespace tovel::editor

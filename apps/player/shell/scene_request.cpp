/*
 * Resolves a script's scene id to a path inside the project package that holds the current scene.
 * It climbs from that scene to the nearest package folder, joins the id to it and refuses a result
 * that leaves the package. Whether the scene file exists is not tested here.
 */
#include "apps/player/shell/scene_request.hpp"

#include "project/project.hpp"

#include <optional>

namespace tovel::runtime {
namespace {

std::optional<std::filesystem::path> project_root_above(const std::filesystem::path& scene) {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::absolute(scene, error);
    if (error) return std::nullopt;
    folder = folder.lexically_normal().parent_path();
    while (!folder.empty()) {
        if (is_project_package_path(folder)) return folder;
        const auto parent = folder.parent_path();
        // The root is its own parent, so this ends the climb there.
        if (parent == folder) return std::nullopt;
        folder = parent;
    }
    return std::nullopt;
}

}  // namespace

std::variant<LocalSceneFound, LocalSceneRefused> local_scene_for_request(const std::filesystem::path& current_scene,
                                                                         const std::string& scene_id) {
    const auto root = project_root_above(current_scene);
    if (!root) return LocalSceneRefused{"Scene loading requires an open Vorn project"};
    const std::filesystem::path id(scene_id);
    const auto joined = (*root / id).lexically_normal();
    const auto inside = joined.lexically_relative(*root);
    // For a root /p/A, "Scenes/../../B.usda" joins to /p/B.usda, whose relative form starts with
    // ".."; an id of "." gives ".", the package itself.
    if (scene_id.empty() || id.has_root_path() || inside.empty() || inside == "." || *inside.begin() == "..") {
        return LocalSceneRefused{"Scene is outside the open project"};
    }
    return LocalSceneFound{joined};
}

}  // namespace tovel::runtime

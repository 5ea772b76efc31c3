#pragma once

// Where a script's request for another scene leads when no hosted project is
// open: the scene file of the same project package as the current scene.

#include <filesystem>
#include <string>
#include <variant>

namespace tovel::runtime {

struct LocalSceneFound {
    std::filesystem::path scene;  // absolute and lexically normal
};
struct LocalSceneRefused {
    std::string status;  // the status line to show
};

// Searches the folders above `current_scene` (made absolute) for a project
// package and joins the requested id to it. The id must stay inside the
// package: an absolute id or one that climbs out with ".." is refused with
// "Scene is outside the open project"; no package above gives "Scene loading
// requires an open Vorn project".
[[nodiscard]] std::variant<LocalSceneFound, LocalSceneRefused> local_scene_for_request(
    const std::filesystem::path& current_scene, const std::string& scene_id);

}  // namespace tovel::runtime

#include "apps/usd_editor/model/selection/select_all_scene_prims.hpp"

#include <algorithm>
#include <unordered_set>

#include "apps/usd_editor/model/stage_normalisation.hpp"

namespace tovel::editor {

std::vector<std::string> selectAllScenePrimPaths(const std::vector<UsdPrimDetail>& prims) {
    std::vector<std::string> paths;
    std::unordered_set<std::string> seen;
    for (const UsdPrimDetail& prim : prims) {
        const bool entity = std::find(prim.badges.begin(), prim.badges.end(), "entity") != prim.badges.end();
        const std::string candidate = !prim.entityPath.empty() ? prim.entityPath : entity ? prim.path : std::string();
        if (candidate.empty() || isHiddenAuthoringPath(candidate)) continue;
        if (seen.insert(candidate).second) paths.push_back(candidate);
    }
    return paths;
}

}  // namespace tovel::editor

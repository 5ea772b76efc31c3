#include "apps/usd_editor/model/selection/select_all_scene_prims.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "apps/usd_editor/model/stage_normalisation.hpp"

namespace tovel::editor {

std::vector<std::string> selectAllScenePrimPaths(const std::vector<UsdPrimDetail>& prims) {
    std::vector<std::string> paths;
    paths.reserve(prims.size());
    // Views into `prims`, sized once: on a large stage the copies and the
    // rehashing of a set of strings cost more than the walk itself.
    std::unordered_set<std::string_view> seen;
    seen.reserve(prims.size());
    for (const UsdPrimDetail& prim : prims) {
        const std::string* candidate = &prim.entityPath;
        if (candidate->empty()) {
            if (std::find(prim.badges.begin(), prim.badges.end(), "entity") == prim.badges.end()) continue;
            candidate = &prim.path;
        }
        if (candidate->empty() || isHiddenAuthoringPath(*candidate)) continue;
        if (seen.insert(*candidate).second) paths.push_back(*candidate);
    }
    return paths;
}

}  // namespace tovel::editor

/*
 * Walks the stage's prims once, picks one candidate path for each, and lets it through a
 * hidden-path test and then a duplicate filter.
 */
#include "apps/usd_editor/model/selection/select_all_scene_prims.hpp"

#include <algorithm>
#include <string_view>

#include "apps/usd_editor/model/selection/first_occurrences.hpp"
#include "apps/usd_editor/model/stage_normalisation.hpp"

namespace tovel::editor {

std::vector<std::string> selectAllScenePrimPaths(const PrimList& prims) {
    std::vector<std::string> paths;
    paths.reserve(prims.size());
    FirstOccurrenceFilter seen(prims.size());  // views into `prims`
    for (const UsdPrimDetail& prim : prims) {
        // Points into the prim rather than at a copy: the filter keeps views, so the text must
        // outlive this turn of the loop.
        const std::string* candidate = &prim.entityPath;
        if (candidate->empty()) {
            if (std::find(prim.badges.begin(), prim.badges.end(), "entity") == prim.badges.end()) continue;
            candidate = &prim.path;
        }
        if (candidate->empty() || isHiddenAuthoringPath(*candidate)) continue;
        if (seen.insert(*candidate)) paths.push_back(*candidate);
    }
    return paths;
}

}  // namespace tovel::editor

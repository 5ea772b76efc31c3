#include "apps/usd_editor/model/write/reference_context.hpp"

#include <algorithm>
#include <set>

namespace tovel::editor {

bool hasReferenceContext(const std::string& path, const std::vector<UsdPrimDetail>& prims) {
    // Stage paths cannot form a cycle, but an inspection is input: the
    // visited set keeps a bad one from looping forever.
    std::set<std::string> visited;
    std::string current = path;
    while (visited.insert(current).second) {
        const auto prim = std::find_if(prims.begin(), prims.end(),
                                       [&](const UsdPrimDetail& candidate) { return candidate.path == current; });
        if (prim == prims.end()) return false;
        if (std::find(prim->badges.begin(), prim->badges.end(), "reference") != prim->badges.end()) return true;
        if (prim->parent.empty() || prim->parent == current) return false;
        current = prim->parent;
    }
    return false;
}

}  // namespace tovel::editor

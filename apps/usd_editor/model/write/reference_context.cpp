#include "apps/usd_editor/model/write/reference_context.hpp"

#include <algorithm>
#include <set>

namespace tovel::editor {

bool hasReferenceContext(const std::string& path,
                         const std::function<const UsdPrimDetail*(const std::string&)>& primAt) {
    // Stage paths cannot form a cycle, but an inspection is input: the
    // visited set keeps a bad one from looping forever.
    std::set<std::string> visited;
    std::string current = path;
    while (visited.insert(current).second) {
        const UsdPrimDetail* prim = primAt(current);
        if (!prim) return false;
        if (std::find(prim->badges.begin(), prim->badges.end(), "reference") != prim->badges.end()) return true;
        if (prim->parent.empty() || prim->parent == current) return false;
        current = prim->parent;
    }
    return false;
}

bool hasReferenceContext(const std::string& path, const PrimList& prims) {
    return hasReferenceContext(path, [&prims](const std::string& wanted) -> const UsdPrimDetail* {
        const auto prim = std::find_if(prims.begin(), prims.end(),
                                       [&](const UsdPrimDetail& candidate) { return candidate.path == wanted; });
        return prim == prims.end() ? nullptr : &*prim;
    });
}

}  // namespace tovel::editor

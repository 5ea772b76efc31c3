#include "apps/usd_editor/records/stage_sharing.hpp"

#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tovel::editor {
namespace {

// Where a path's record stands in the shown lists; the first of a repeated
// path wins (a well-formed stage has none).
template <class T>
using Places = std::unordered_map<std::string_view, std::pair<const SharedList<T>*, std::size_t>>;

void placeNodes(const SharedList<UsdPrimNode>& nodes, Places<UsdPrimNode>& places) {
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        places.try_emplace(nodes[i].path, &nodes, i);
        placeNodes(nodes[i].children, places);
    }
}

// Every field, and the very same records below: the node's own equality is
// shallow (it leaves out the defining layer and compares children by path).
bool sameNode(const UsdPrimNode& a, const UsdPrimNode& b) {
    if (!(a == b) || a.definingLayer != b.definingLayer) return false;
    for (std::size_t i = 0; i < a.children.size(); ++i) {
        if (a.children.record(i) != b.children.record(i)) return false;
    }
    return true;
}

// Deepest first, so a node whose subtree is all shared can be shared whole.
void shareNodes(SharedList<UsdPrimNode>& nodes, const Places<UsdPrimNode>& shown) {
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        // Only this list holds its records yet: edit copies nothing.
        if (!nodes[i].children.empty()) shareNodes(nodes.edit(i).children, shown);
        const auto found = shown.find(nodes[i].path);
        if (found == shown.end()) continue;
        const auto& [list, at] = found->second;
        if (sameNode((*list)[at], nodes[i])) nodes.share(i, *list, at);
    }
}

}  // namespace

void shareUnchangedRecords(StageInspection& incoming, const SharedList<UsdPrimNode>& shownRoots,
                           const PrimList& shownPrims) {
    Places<UsdPrimDetail> details;
    details.reserve(shownPrims.size());
    for (std::size_t i = 0; i < shownPrims.size(); ++i) details.try_emplace(shownPrims[i].path, &shownPrims, i);
    for (std::size_t i = 0; i < incoming.prims.size(); ++i) {
        const auto found = details.find(incoming.prims[i].path);
        if (found != details.end() && shownPrims[found->second.second] == incoming.prims[i]) {
            incoming.prims.share(i, shownPrims, found->second.second);
        }
    }
    Places<UsdPrimNode> nodes;
    nodes.reserve(shownPrims.size());
    placeNodes(shownRoots, nodes);
    shareNodes(incoming.rootPrims, nodes);
}

}  // namespace tovel::editor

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

// Trees may run thousands of levels deep: the walks keep their own stacks.
void placeNodes(const SharedList<UsdPrimNode>& roots, Places<UsdPrimNode>& places) {
    std::vector<const SharedList<UsdPrimNode>*> lists{&roots};
    while (!lists.empty()) {
        const SharedList<UsdPrimNode>* nodes = lists.back();
        lists.pop_back();
        for (std::size_t i = 0; i < nodes->size(); ++i) {
            places.try_emplace((*nodes)[i].path, nodes, i);
            if (!(*nodes)[i].children.empty()) lists.push_back(&(*nodes)[i].children);
        }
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
void shareNodes(SharedList<UsdPrimNode>& roots, const Places<UsdPrimNode>& shown) {
    const auto share = [&shown](SharedList<UsdPrimNode>& nodes, std::size_t i) {
        const auto found = shown.find(nodes[i].path);
        if (found == shown.end()) return;
        const auto& [list, at] = found->second;
        if (sameNode((*list)[at], nodes[i])) nodes.share(i, *list, at);
    };
    // A frame per list being walked; a node is shared, or not, once the
    // list of its children is done.
    struct Frame {
        SharedList<UsdPrimNode>* nodes;
        std::size_t next;
    };
    std::vector<Frame> stack{{&roots, 0}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.nodes->size()) {
            stack.pop_back();
            if (!stack.empty()) share(*stack.back().nodes, stack.back().next++);
            continue;
        }
        if (!(*top.nodes)[top.next].children.empty()) {
            // Only this list holds its records yet: edit copies nothing.
            SharedList<UsdPrimNode>* children = &top.nodes->edit(top.next).children;
            stack.push_back({children, 0});
            continue;
        }
        share(*top.nodes, top.next++);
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

#pragma once

// The prim tree flattened into the rows the hierarchy shows, top to bottom:
// each row points into the caller's tree (never a copy of a subtree), so the
// tree must outlive the rows. Children of a collapsed prim are left out
// without being visited; in alphabetical order siblings are sorted by name
// (digits by value, then path), while root prims keep their stage order.
//
// The walk uses an explicit stack: a chain of prims thousands of levels deep
// flattens on a small thread stack.

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "apps/usd_editor/model/settings/editor_settings.hpp"
#include "apps/usd_editor/records/collation.hpp"
#include "apps/usd_editor/records/stage_records.hpp"

namespace tovel::editor {

struct VisibleHierarchyNode {
    const UsdPrimNode* node = nullptr;
    int depth = 0;

    const std::string& id() const { return node->path; }
};

// The alphabetical order's keys of prim names, kept across walks (a key
// depends on its name alone): sorting a wide prim's children again after an
// edit below it compares kept keys instead of collating each pair. Dropped
// whole before a sort that would take it past `limit` names, never during
// one: the keys a sort holds stay where they are.
class HierarchyNameKeys {
public:
    explicit HierarchyNameKeys(std::size_t limit = 1u << 17) : limit_(limit) {}
    void makeRoomFor(std::size_t names);
    const StandardSortKey& of(const std::string& name);

private:
    std::size_t limit_;
    std::unordered_map<std::string, StandardSortKey> keys_;
};

std::vector<VisibleHierarchyNode> visibleHierarchyNodes(const SharedList<UsdPrimNode>& rootPrims,
                                                        const std::unordered_set<std::string>& collapsed,
                                                        HierarchyOrder order, HierarchyNameKeys* keys = nullptr);

// The rows below `node` (at `depth`) as visibleHierarchyNodes lists them
// when `node` is expanded: what expanding it inserts under its row.
std::vector<VisibleHierarchyNode> visibleHierarchyDescendants(const UsdPrimNode& node, int depth,
                                                              const std::unordered_set<std::string>& collapsed,
                                                              HierarchyOrder order, HierarchyNameKeys* keys = nullptr);

// The walk visibleHierarchyNodes makes, row by row: `visit(node, depth)`
// answers whether to go on below the node (a collapsed or childless node is
// not gone below anyway). `keys`, when given, keeps the names' keys.
using VisibleHierarchyStack = std::vector<std::pair<const UsdPrimNode*, int>>;
void pushVisibleHierarchyChildren(VisibleHierarchyStack& stack, std::vector<const UsdPrimNode*>& siblings,
                                  const UsdPrimNode& node, int depth, HierarchyOrder order,
                                  HierarchyNameKeys* keys = nullptr);
// The walk from what `stack` holds (popped from the back).
template <class Visit>
void walkVisibleHierarchyFrom(VisibleHierarchyStack& stack, const std::unordered_set<std::string>& collapsed,
                              HierarchyOrder order, Visit visit, HierarchyNameKeys* keys = nullptr) {
    std::vector<const UsdPrimNode*> siblings;
    while (!stack.empty()) {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        if (!visit(*node, depth)) continue;
        if (node->children.empty() || collapsed.count(node->path) != 0) continue;
        pushVisibleHierarchyChildren(stack, siblings, *node, depth, order, keys);
    }
}
template <class Visit>
void walkVisibleHierarchy(const SharedList<UsdPrimNode>& rootPrims, const std::unordered_set<std::string>& collapsed,
                          HierarchyOrder order, Visit visit, HierarchyNameKeys* keys = nullptr) {
    VisibleHierarchyStack stack;
    for (auto root = rootPrims.rbegin(); root != rootPrims.rend(); ++root) stack.emplace_back(&*root, 0);
    walkVisibleHierarchyFrom(stack, collapsed, order, std::move(visit), keys);
}

}  // namespace tovel::editor

#pragma once

// The prim tree flattened into the rows the hierarchy shows, top to bottom:
// each row points into the caller's tree (never a copy of a subtree), so the
// tree must outlive the rows. Children of a collapsed prim are left out
// without being visited; in alphabetical order siblings are sorted by name
// (digits by value, then path), while root prims keep their stage order.
// Given a HierarchySiblingOrders, a walk takes each prim's order of its
// children from the one kept for it and keeps the one it makes.
//
// The walk uses an explicit stack: a chain of prims thousands of levels deep
// flattens on a small thread stack.

#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "apps/usd_editor/hierarchy/hierarchy_sibling_orders.hpp"
#include "apps/usd_editor/model/document/sharded_path_set.hpp"
#include "apps/usd_editor/model/settings/editor_settings.hpp"
#include "apps/usd_editor/records/stage_records.hpp"

namespace tovel::editor {

struct VisibleHierarchyNode {
    const UsdPrimNode* node = nullptr;
    int depth = 0;

    const std::string& id() const { return node->path; }
};

std::vector<VisibleHierarchyNode> visibleHierarchyNodes(const SharedList<UsdPrimNode>& rootPrims,
                                                        const ShardedPathSet& collapsed,
                                                        HierarchyOrder order, HierarchySiblingOrders* orders = nullptr);

// The rows below `node` (at `depth`) as visibleHierarchyNodes lists them
// when `node` is expanded: what expanding it inserts under its row.
std::vector<VisibleHierarchyNode> visibleHierarchyDescendants(const UsdPrimNode& node, int depth,
                                                              const ShardedPathSet& collapsed,
                                                              HierarchyOrder order,
                                                              HierarchySiblingOrders* orders = nullptr);

// The walk visibleHierarchyNodes makes, row by row: `visit(node, depth)`
// answers whether to go on below the node (a collapsed or childless node is
// not gone below anyway). `orders`, when given, keeps the siblings' orders.
// The stack holds the records of the nodes still to visit (each in its
// parent's list), so an order kept for a node can hold the node.
using VisibleHierarchyStack = std::vector<std::pair<const UsdPrimRecord*, int>>;
// Pushes `node`'s children (at `depth` + 1) so they pop in display order.
// `record` holds `node` when the caller has it: only then is its order kept.
void pushVisibleHierarchyChildren(VisibleHierarchyStack& stack, const UsdPrimNode& node, const UsdPrimRecord* record,
                                  int depth, HierarchyOrder order, HierarchySiblingOrders* orders = nullptr);
// The walk from what `stack` holds (popped from the back).
template <class Visit>
void walkVisibleHierarchyFrom(VisibleHierarchyStack& stack, const ShardedPathSet& collapsed,
                              HierarchyOrder order, Visit visit, HierarchySiblingOrders* orders = nullptr) {
    while (!stack.empty()) {
        const auto [record, depth] = stack.back();
        stack.pop_back();
        const UsdPrimNode& node = **record;
        if (!visit(node, depth)) continue;
        if (node.children.empty() || collapsed.count(node.path) != 0) continue;
        pushVisibleHierarchyChildren(stack, node, record, depth, order, orders);
    }
}
template <class Visit>
void walkVisibleHierarchy(const SharedList<UsdPrimNode>& rootPrims, const ShardedPathSet& collapsed,
                          HierarchyOrder order, Visit visit, HierarchySiblingOrders* orders = nullptr) {
    VisibleHierarchyStack stack;
    for (std::size_t root = rootPrims.size(); root-- > 0;) stack.emplace_back(&rootPrims.record(root), 0);
    walkVisibleHierarchyFrom(stack, collapsed, order, std::move(visit), orders);
}

}  // namespace tovel::editor

/*
 * Turns the prim tree into display rows with the stack walk from the header: a node is popped from
 * the back, reported as a row and replaced by its own children. Both row functions collect through
 * a visitor that answers true, so only the collapsed set cuts the walk short.
 */
#include "apps/usd_editor/hierarchy/visible_hierarchy_nodes.hpp"

#include <utility>

namespace tovel::editor {

void pushVisibleHierarchyChildren(VisibleHierarchyStack& stack, const UsdPrimNode& node, const UsdPrimRecord* record,
                                  int depth, HierarchyOrder order, HierarchySiblingOrders* orders) {
    const SharedList<UsdPrimNode>& children = node.children;
    if (order == HierarchyOrder::alphabetical && children.size() >= 2) {
        // Without a caller's orders, a local one sorts and keeps nothing.
        HierarchySiblingOrders local;
        const auto& sorted = orders ? orders->of(node, record) : local.of(node, nullptr);
        // Pushed last to first, so the first child pops first and its whole subtree comes before
        // the next sibling. `index` leads back to the stage list: the stack points at the node's
        // own children and not into `sorted`, whose owner `local` ends with this block.
        for (auto child = sorted.rbegin(); child != sorted.rend(); ++child) {
            stack.emplace_back(&children.record(child->index), depth + 1);
        }
    } else {
        for (std::size_t child = children.size(); child-- > 0;) stack.emplace_back(&children.record(child), depth + 1);
    }
}

std::vector<VisibleHierarchyNode> visibleHierarchyNodes(const SharedList<UsdPrimNode>& rootPrims,
                                                        const ShardedPathSet& collapsed,
                                                        HierarchyOrder order, HierarchySiblingOrders* orders) {
    std::vector<VisibleHierarchyNode> rows;
    walkVisibleHierarchy(
        rootPrims, collapsed, order,
        [&rows](const UsdPrimNode& node, int depth) {
            rows.push_back({&node, depth});
            return true;
        },
        orders);
    return rows;
}

std::vector<VisibleHierarchyNode> visibleHierarchyDescendants(const UsdPrimNode& node, int depth,
                                                              const ShardedPathSet& collapsed,
                                                              HierarchyOrder order, HierarchySiblingOrders* orders) {
    std::vector<VisibleHierarchyNode> rows;
    VisibleHierarchyStack stack;
    // `node` itself is not listed, and whether it is collapsed is not asked. No record of it is at
    // hand, so its own order is not kept; those of prims below it can be.
    pushVisibleHierarchyChildren(stack, node, nullptr, depth, order, orders);
    walkVisibleHierarchyFrom(
        stack, collapsed, order,
        [&rows](const UsdPrimNode& below, int at) {
            rows.push_back({&below, at});
            return true;
        },
        orders);
    return rows;
}

}  // namespace tovel::editor

#include "apps/usd_editor/hierarchy/visible_hierarchy_nodes.hpp"

#include <algorithm>
#include <utility>

#include "apps/usd_editor/records/collation.hpp"

namespace tovel::editor {

bool hierarchyNameOrderLess(const UsdPrimNode& a, const UsdPrimNode& b) {
    const int names = localizedStandardCompare(a.name, b.name);
    if (names != 0) return names < 0;
    return a.path < b.path;
}

void pushVisibleHierarchyChildren(VisibleHierarchyStack& stack, std::vector<const UsdPrimNode*>& siblings,
                                  const UsdPrimNode& node, int depth, HierarchyOrder order) {
    // Pushed so they pop in display order.
    if (order == HierarchyOrder::alphabetical && node.children.size() >= 2) {
        siblings.clear();
        for (const UsdPrimNode& child : node.children) siblings.push_back(&child);
        std::stable_sort(siblings.begin(), siblings.end(),
                         [](const UsdPrimNode* a, const UsdPrimNode* b) { return hierarchyNameOrderLess(*a, *b); });
        for (auto child = siblings.rbegin(); child != siblings.rend(); ++child) stack.emplace_back(*child, depth + 1);
    } else {
        for (auto child = node.children.rbegin(); child != node.children.rend(); ++child) {
            stack.emplace_back(&*child, depth + 1);
        }
    }
}

std::vector<VisibleHierarchyNode> visibleHierarchyNodes(const SharedList<UsdPrimNode>& rootPrims,
                                                        const std::unordered_set<std::string>& collapsed,
                                                        HierarchyOrder order) {
    std::vector<VisibleHierarchyNode> rows;
    walkVisibleHierarchy(rootPrims, collapsed, order, [&rows](const UsdPrimNode& node, int depth) {
        rows.push_back({&node, depth});
        return true;
    });
    return rows;
}

std::vector<VisibleHierarchyNode> visibleHierarchyDescendants(const UsdPrimNode& node, int depth,
                                                              const std::unordered_set<std::string>& collapsed,
                                                              HierarchyOrder order) {
    std::vector<VisibleHierarchyNode> rows;
    VisibleHierarchyStack stack;
    std::vector<const UsdPrimNode*> siblings;
    pushVisibleHierarchyChildren(stack, siblings, node, depth, order);
    walkVisibleHierarchyFrom(stack, collapsed, order, [&rows](const UsdPrimNode& below, int at) {
        rows.push_back({&below, at});
        return true;
    });
    return rows;
}

}  // namespace tovel::editor

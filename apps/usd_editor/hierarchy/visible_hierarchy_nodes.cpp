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

std::vector<VisibleHierarchyNode> visibleHierarchyNodes(const std::vector<UsdPrimNode>& rootPrims,
                                                        const std::unordered_set<std::string>& collapsed,
                                                        HierarchyOrder order) {
    const bool alphabetical = order == HierarchyOrder::alphabetical;
    std::vector<VisibleHierarchyNode> rows;
    std::vector<std::pair<const UsdPrimNode*, int>> stack;
    std::vector<const UsdPrimNode*> siblings;
    for (auto root = rootPrims.rbegin(); root != rootPrims.rend(); ++root) stack.emplace_back(&*root, 0);
    while (!stack.empty()) {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        rows.push_back({node, depth});
        if (node->children.empty() || collapsed.count(node->path) != 0) continue;
        if (alphabetical && node->children.size() >= 2) {
            siblings.clear();
            for (const UsdPrimNode& child : node->children) siblings.push_back(&child);
            std::stable_sort(siblings.begin(), siblings.end(),
                             [](const UsdPrimNode* a, const UsdPrimNode* b) { return hierarchyNameOrderLess(*a, *b); });
            for (auto child = siblings.rbegin(); child != siblings.rend(); ++child) stack.emplace_back(*child, depth + 1);
        } else {
            for (auto child = node->children.rbegin(); child != node->children.rend(); ++child) {
                stack.emplace_back(&*child, depth + 1);
            }
        }
    }
    return rows;
}

}  // namespace tovel::editor

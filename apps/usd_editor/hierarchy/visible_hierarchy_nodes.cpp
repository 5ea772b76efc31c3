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

namespace {

using Stack = std::vector<std::pair<const UsdPrimNode*, int>>;

// Pushes the children of `node` so they pop in display order.
void pushChildren(Stack& stack, std::vector<const UsdPrimNode*>& siblings, const UsdPrimNode& node, int depth,
                  bool alphabetical) {
    if (alphabetical && node.children.size() >= 2) {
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

void walk(Stack& stack, const std::unordered_set<std::string>& collapsed, bool alphabetical,
          std::vector<VisibleHierarchyNode>& rows) {
    std::vector<const UsdPrimNode*> siblings;
    while (!stack.empty()) {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        rows.push_back({node, depth});
        if (node->children.empty() || collapsed.count(node->path) != 0) continue;
        pushChildren(stack, siblings, *node, depth, alphabetical);
    }
}

}  // namespace

std::vector<VisibleHierarchyNode> visibleHierarchyNodes(const SharedList<UsdPrimNode>& rootPrims,
                                                        const std::unordered_set<std::string>& collapsed,
                                                        HierarchyOrder order) {
    std::vector<VisibleHierarchyNode> rows;
    Stack stack;
    for (auto root = rootPrims.rbegin(); root != rootPrims.rend(); ++root) stack.emplace_back(&*root, 0);
    walk(stack, collapsed, order == HierarchyOrder::alphabetical, rows);
    return rows;
}

std::vector<VisibleHierarchyNode> visibleHierarchyDescendants(const UsdPrimNode& node, int depth,
                                                              const std::unordered_set<std::string>& collapsed,
                                                              HierarchyOrder order) {
    std::vector<VisibleHierarchyNode> rows;
    Stack stack;
    std::vector<const UsdPrimNode*> siblings;
    const bool alphabetical = order == HierarchyOrder::alphabetical;
    pushChildren(stack, siblings, node, depth, alphabetical);
    walk(stack, collapsed, alphabetical, rows);
    return rows;
}

}  // namespace tovel::editor

#include "apps/usd_editor/hierarchy/visible_hierarchy_nodes.hpp"

#include <algorithm>
#include <utility>

#include "apps/usd_editor/records/collation.hpp"

namespace tovel::editor {

void HierarchyNameKeys::makeRoomFor(std::size_t names) {
    if (keys_.size() + names > limit_) keys_.clear();
}

const StandardSortKey& HierarchyNameKeys::of(const std::string& name) {
    return keys_.try_emplace(name, name).first->second;
}

void pushVisibleHierarchyChildren(VisibleHierarchyStack& stack, std::vector<const UsdPrimNode*>& siblings,
                                  const UsdPrimNode& node, int depth, HierarchyOrder order, HierarchyNameKeys* keys) {
    // Pushed so they pop in display order.
    if (order == HierarchyOrder::alphabetical && node.children.size() >= 2) {
        siblings.clear();
        for (const UsdPrimNode& child : node.children) siblings.push_back(&child);
        // A key per child, found or made once, not a collation per comparison.
        HierarchyNameKeys local;
        HierarchyNameKeys& names = keys ? *keys : local;
        names.makeRoomFor(siblings.size());
        std::vector<std::pair<const StandardSortKey*, const UsdPrimNode*>> keyed;
        keyed.reserve(siblings.size());
        for (const UsdPrimNode* child : siblings) keyed.emplace_back(&names.of(child->name), child);
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
            const int byName = a.first->compare(*b.first);
            if (byName != 0) return byName < 0;
            return a.second->path < b.second->path;
        });
        for (std::size_t i = 0; i < keyed.size(); ++i) siblings[i] = keyed[i].second;
        for (auto child = siblings.rbegin(); child != siblings.rend(); ++child) stack.emplace_back(*child, depth + 1);
    } else {
        for (auto child = node.children.rbegin(); child != node.children.rend(); ++child) {
            stack.emplace_back(&*child, depth + 1);
        }
    }
}

std::vector<VisibleHierarchyNode> visibleHierarchyNodes(const SharedList<UsdPrimNode>& rootPrims,
                                                        const std::unordered_set<std::string>& collapsed,
                                                        HierarchyOrder order, HierarchyNameKeys* keys) {
    std::vector<VisibleHierarchyNode> rows;
    walkVisibleHierarchy(
        rootPrims, collapsed, order,
        [&rows](const UsdPrimNode& node, int depth) {
            rows.push_back({&node, depth});
            return true;
        },
        keys);
    return rows;
}

std::vector<VisibleHierarchyNode> visibleHierarchyDescendants(const UsdPrimNode& node, int depth,
                                                              const std::unordered_set<std::string>& collapsed,
                                                              HierarchyOrder order, HierarchyNameKeys* keys) {
    std::vector<VisibleHierarchyNode> rows;
    VisibleHierarchyStack stack;
    std::vector<const UsdPrimNode*> siblings;
    pushVisibleHierarchyChildren(stack, siblings, node, depth, order, keys);
    walkVisibleHierarchyFrom(
        stack, collapsed, order,
        [&rows](const UsdPrimNode& below, int at) {
            rows.push_back({&below, at});
            return true;
        },
        keys);
    return rows;
}

}  // namespace tovel::editor

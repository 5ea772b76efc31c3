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
#include <unordered_set>
#include <vector>

#include "apps/usd_editor/model/settings/editor_settings.hpp"
#include "apps/usd_editor/records/stage_records.hpp"

namespace tovel::editor {

struct VisibleHierarchyNode {
    const UsdPrimNode* node = nullptr;
    int depth = 0;

    const std::string& id() const { return node->path; }
};

std::vector<VisibleHierarchyNode> visibleHierarchyNodes(const SharedList<UsdPrimNode>& rootPrims,
                                                        const std::unordered_set<std::string>& collapsed,
                                                        HierarchyOrder order);

// The rows below `node` (at `depth`) as visibleHierarchyNodes lists them
// when `node` is expanded: what expanding it inserts under its row.
std::vector<VisibleHierarchyNode> visibleHierarchyDescendants(const UsdPrimNode& node, int depth,
                                                              const std::unordered_set<std::string>& collapsed,
                                                              HierarchyOrder order);

// The alphabetical order of sibling prims: by name as a file browser orders
// names, ties by path in plain code-point order.
bool hierarchyNameOrderLess(const UsdPrimNode& a, const UsdPrimNode& b);

}  // namespace tovel::editor

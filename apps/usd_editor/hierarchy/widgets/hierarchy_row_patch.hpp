#pragma once

// Bringing the hierarchy's rows over to a later document by what changed.
// The document after a structural edit shares every tree node the edit did
// not touch with the one before (see shared_list.hpp), so a node the rows
// already show at the same place keeps its row and its subtree's rows
// without being looked into; only the rows of the nodes the edit made new
// are made again, inserted or removed.

#include <functional>
#include <string>
#include <unordered_set>

#include "apps/usd_editor/hierarchy/visible_hierarchy_nodes.hpp"
#include "apps/usd_editor/hierarchy/widgets/hierarchy_row_model.hpp"

namespace tovel::editor {

// Brings `rows` over to `snapshot`, the walk of its tree in `order` with
// `collapsed` left closed, and makes the model keep it alive. A shown row
// keeps its subtree's rows when it is the new tree's node itself, unless its
// path is in `reaching` (a prim at or above one whose collapsed state
// changed since the rows were made). `makeRow` makes each new or changed
// row; `orders`, when given, keeps the siblings' orders across walks.
void patchHierarchyRows(HierarchyRowModel& rows, const SnapshotPointer& snapshot,
                        const std::unordered_set<std::string>& collapsed,
                        const std::unordered_set<std::string>& reaching, HierarchyOrder order,
                        const std::function<HierarchyRow(const VisibleHierarchyNode&)>& makeRow,
                        HierarchySiblingOrders* orders = nullptr);

}  // namespace tovel::editor

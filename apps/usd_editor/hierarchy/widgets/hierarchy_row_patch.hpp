#pragma once

// Bringing the hierarchy's rows over to a later document by what changed.
// The document after a structural edit shares every tree node the edit did
// not touch with the one before (see shared_list.hpp), so a node the rows
// already show keeps its row and its subtree's rows without being looked
// into. The walk goes down the nodes the edit made new only: at each, the
// children lists before and after are compared run by run (a run both share
// in one step), the children gone take their rows out, the new ones are
// placed by their predecessor in the list (the stage's order) or by binary
// search among the rows of their siblings (the alphabetical order), and the
// changed ones are gone down in turn. The cost is that of the nodes the edit
// changed, each placement O(log² rows), whatever the scene's size.

#include <functional>
#include <string>
#include <unordered_set>

#include "apps/usd_editor/hierarchy/visible_hierarchy_nodes.hpp"
#include "apps/usd_editor/hierarchy/widgets/hierarchy_row_model.hpp"

namespace tovel::editor {

// The prims whose rows a change of the collapsed set from `before` to `now`
// reaches: each prim collapsed in one set and not the other, and every prim
// above it (the `reaching` of patchHierarchyRows).
// Sets copied from one another are compared by the shards that differ.
std::unordered_set<std::string> hierarchyRowsReachedByCollapse(const ShardedPathSet& before, const ShardedPathSet& now);

// Brings `rows` over to `snapshot`, the walk of its tree in `order` with
// `collapsed` left closed, and makes the model keep it alive. The rows must
// show the walk of the model's own snapshot in `order`, with `collapsed`
// but for the prims in `reaching` (every prim at or above one whose
// collapsed state changed since the rows were made): a shown row keeps its
// subtree's rows when it is the new tree's node itself and its path is not
// in `reaching`. `makeRow` makes each new or changed row; `orders`, when
// given, keeps the siblings' orders for the subtrees walked whole.
void patchHierarchyRows(HierarchyRowModel& rows, const SnapshotPointer& snapshot,
                        const ShardedPathSet& collapsed,
                        const std::unordered_set<std::string>& reaching, HierarchyOrder order,
                        const std::function<HierarchyRow(const VisibleHierarchyNode&)>& makeRow,
                        HierarchySiblingOrders* orders = nullptr);

}  // namespace tovel::editor

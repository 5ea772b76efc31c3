#include "apps/usd_editor/hierarchy/widgets/hierarchy_row_patch.hpp"

#include <utility>
#include <vector>

namespace tovel::editor {

void patchHierarchyRows(HierarchyRowModel& rows, const SnapshotPointer& snapshot,
                        const std::unordered_set<std::string>& collapsed,
                        const std::unordered_set<std::string>& reaching, HierarchyOrder order,
                        const std::function<HierarchyRow(const VisibleHierarchyNode&)>& makeRow,
                        HierarchySiblingOrders* orders) {
    // `at` walks the rows shown: those above it are the new document's, those
    // from it on the old one's still to be met. Rows made for the new
    // document go in as one run before the next change at `at`.
    int at = 0;
    std::vector<HierarchyRow> made;
    const auto flush = [&] {
        if (made.empty()) return;
        const int count = static_cast<int>(made.size());
        rows.insertRowsAt(at, std::move(made));
        made.clear();
        at += count;
    };
    walkVisibleHierarchy(
        snapshot->stage.rootPrims, collapsed, order,
        [&](const UsdPrimNode& node, int depth) {
            for (;;) {
                const UsdPrimNode* shown = rows.nodeAt(at);
                if (shown == &node && reaching.count(node.path) == 0) {
                    // The same node: the same rows, its subtree's with it.
                    flush();
                    at = rows.subtreeEnd(at);
                    return false;
                }
                const int shownDepth = rows.depthAt(at);
                if (shown && shownDepth == depth && shown->path == node.path) {
                    // The node changed where it stands.
                    flush();
                    rows.replaceRow(at, makeRow({&node, depth}));
                    ++at;
                    return true;
                }
                // A row deeper than the walk, or one at its depth whose prim is
                // gone, goes with its subtree; anything else is new here.
                if (shown && (shownDepth > depth ||
                              (shownDepth == depth && snapshot->hierarchyNodesByPath.find(shown->path) == nullptr))) {
                    flush();
                    rows.removeRowsAt(at, rows.subtreeEnd(at) - at);
                    continue;
                }
                made.push_back(makeRow({&node, depth}));
                return true;
            }
        },
        orders);
    flush();
    rows.removeRowsAt(at, rows.rowCount() - at);
    rows.adoptSnapshot(snapshot);
}

}  // namespace tovel::editor

#include "apps/usd_editor/hierarchy/widgets/hierarchy_row_patch.hpp"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tovel::editor {

namespace {

using Children = SharedList<UsdPrimNode>;

// Past this many children gone or new under one prim, and past half its
// children, its rows are made again whole: about the same cost, and one
// insertion for the view instead of thousands.
constexpr std::size_t kWholeAbove = 64;

// A child the compare of two children lists met: where it is in its list,
// and how many children both lists hold before it there.
struct Met {
    std::size_t index = 0;
    const UsdPrimNode* node = nullptr;
    std::size_t sharedBefore = 0;
    bool paired = false;
};

class RowPatch {
public:
    RowPatch(HierarchyRowModel& rows, const EditorClientDocumentSnapshot& snapshot,
             const ShardedPathSet& collapsed, const std::unordered_set<std::string>& reaching,
             HierarchyOrder order, const std::function<HierarchyRow(const VisibleHierarchyNode&)>& makeRow,
             HierarchySiblingOrders* orders)
        : rows_(rows), snapshot_(snapshot), collapsed_(collapsed), order_(order), makeRow_(makeRow), orders_(orders) {
        for (const std::string& path : reaching) {
            const std::size_t slash = path.rfind('/');
            const std::string_view parent =
                slash == std::string::npos ? std::string_view() : std::string_view(path).substr(0, slash);
            reachingBelow_[parent].push_back(path);
        }
    }

    // False when the rows cannot be brought over by what changed (a path
    // repeated, rows not of the tree they should show): they are then
    // consistent but not yet the new walk's.
    bool run(const EditorClientDocumentSnapshot& shown) {
        if (rows_.repeatsPaths()) return false;
        if (!bringChildren(-1, -1, nullptr, {}, shown.stage.rootPrims, snapshot_.stage.rootPrims, false)) return false;
        while (!pending_.empty()) {
            const UsdPrimNode* node = pending_.back();
            pending_.pop_back();
            if (!bringNode(*node)) return false;
        }
        return !rows_.repeatsPaths();
    }

private:
    bool shows(const UsdPrimNode& node) const {
        return !node.children.empty() && collapsed_.count(node.path) == 0;
    }

    // `node`'s row at `depth` when `withOwn`, then the rows of its subtree.
    std::vector<HierarchyRow> subtreeRows(const UsdPrimNode& node, int depth, bool withOwn) const {
        std::vector<HierarchyRow> made;
        if (withOwn) made.push_back(makeRow_({&node, depth}));
        if (!shows(node)) return made;
        for (const VisibleHierarchyNode& below : visibleHierarchyDescendants(node, depth, collapsed_, order_, orders_)) {
            made.push_back(makeRow_(below));
        }
        return made;
    }

    // The row of `node`'s earlier state made again, and its children's
    // brought over.
    bool bringNode(const UsdPrimNode& node) {
        const int at = rows_.indexOfPath(node.path);
        if (at < 0) return false;
        const UsdPrimNode* was = rows_.nodeAt(at);
        const int depth = rows_.depthAt(at);
        rows_.replaceRow(at, makeRow_({&node, depth}));
        const int end = rows_.subtreeEnd(at);
        if (!shows(node)) {
            rows_.removeRowsAt(at + 1, end - at - 1);
            return true;
        }
        if (end == at + 1) {
            rows_.insertRowsAt(at + 1, subtreeRows(node, depth, false));
            return true;
        }
        return bringChildren(at, depth, &node, node.path, was->children, node.children,
                             order_ == HierarchyOrder::alphabetical);
    }

    // Where a new child goes in the stage's order: after the rows of the
    // child before it in the list, which are the new document's already.
    int placeInList(int parentRow, int depth, const Children& after, std::size_t index) const {
        if (index == 0) return parentRow + 1;
        const int before = rows_.indexOfPath(after[index - 1].path);
        if (before < 0 || rows_.depthAt(before) != depth + 1) return -1;
        return rows_.subtreeEnd(before);
    }

    const StandardSortKey& keyOf(const std::string& name) {
        if (orders_) return orders_->keyOf(name);
        return localKeys_.try_emplace(name, name).first->second;
    }

    // Where a new child goes in the alphabetical order: a binary search over
    // the rows of its siblings, each found as the row at the children's
    // depth that holds the middle row. Each step leaves at most half the
    // rows between the bounds, which are always a sibling's first row (or
    // the end of the parent's rows).
    int placeSorted(int parentRow, int depth, const UsdPrimNode& child) {
        const StandardSortKey& key = keyOf(child.name);
        int low = parentRow + 1;
        int high = rows_.subtreeEnd(parentRow);
        while (low < high) {
            const int sibling = rows_.lastRowAtOrAbove(low + (high - low) / 2, depth + 1);
            if (sibling < low || rows_.depthAt(sibling) != depth + 1) return -1;
            const UsdPrimNode& other = *rows_.nodeAt(sibling);
            const int order = compareHierarchySiblings(key, child, keyOf(other.name), other);
            // The same name and path: their order is the list's, which the
            // rows do not tell.
            if (order == 0) return -1;
            if (order < 0) {
                high = sibling;
            } else {
                low = rows_.subtreeEnd(sibling);
            }
        }
        return low;
    }

    // The children of the prim whose row is `parentRow` (-1 and depth -1 for
    // the roots, never sorted) brought over from `before` to `after`, the
    // lists of `parent`'s earlier state and of `parent`.
    bool bringChildren(int parentRow, int depth, const UsdPrimNode* parent, std::string_view path,
                       const Children& before, const Children& after, bool sorted) {
        std::vector<Met> gone;
        std::vector<Met> made;
        Children::compareIndexed(
            before, after, [&gone](std::size_t i, const UsdPrimNode& child) { gone.push_back({i, &child, i - gone.size()}); },
            [&made](std::size_t i, const UsdPrimNode& child) { made.push_back({i, &child, i - made.size()}); });
        const std::size_t changes = gone.size() + made.size();
        if (changes > kWholeAbove && changes > std::max(before.size(), after.size()) / 2) {
            if (!parent) return false;
            rows_.removeRowsAt(parentRow + 1, rows_.subtreeEnd(parentRow) - parentRow - 1);
            rows_.insertRowsAt(parentRow + 1, subtreeRows(*parent, depth, false));
            return true;
        }

        // A child gone and one new with its path is the child changed where
        // it stands, so its row stays and is brought over, when it stands
        // in the same place: in the stage's order, among the same shared
        // children and in the same order as the other children so paired.
        std::unordered_map<std::string_view, std::size_t> goneByPath;
        for (std::size_t i = 0; i < gone.size(); ++i) {
            if (!goneByPath.emplace(gone[i].node->path, i).second) return false;
        }
        std::optional<std::size_t> lastPaired;
        for (Met& child : made) {
            const auto found = goneByPath.find(child.node->path);
            if (found == goneByPath.end()) continue;
            Met& earlier = gone[found->second];
            if (earlier.paired) return false;
            if (!sorted && (earlier.sharedBefore != child.sharedBefore || (lastPaired && earlier.index <= *lastPaired))) {
                continue;
            }
            earlier.paired = child.paired = true;
            lastPaired = earlier.index;
        }

        for (const Met& child : gone) {
            if (child.paired) continue;
            const int at = rows_.indexOfPath(child.node->path);
            if (at < 0 || rows_.nodeAt(at) != child.node) return false;
            rows_.removeRowsAt(at, rows_.subtreeEnd(at) - at);
        }
        std::unordered_set<const UsdPrimNode*> placed;
        for (const Met& child : made) {
            if (child.paired) {
                pending_.push_back(child.node);
                continue;
            }
            const int at = sorted ? placeSorted(parentRow, depth, *child.node)
                                  : placeInList(parentRow, depth, after, child.index);
            if (at < 0) return false;
            rows_.insertRowsAt(at, subtreeRows(*child.node, depth + 1, true));
            if (rows_.repeatsPaths()) return false;
            placed.insert(child.node);
        }

        // Children the edit left alone but below which a prim was collapsed
        // or expanded.
        const auto below = reachingBelow_.find(path);
        if (below == reachingBelow_.end()) return true;
        for (const std::string_view childPath : below->second) {
            const UsdPrimNode* child = snapshot_.hierarchyNodesByPath.find(childPath);
            if (!child || placed.count(child) != 0) continue;
            const int at = rows_.indexOfPath(child->path);
            if (at < 0 || rows_.nodeAt(at) != child || rows_.depthAt(at) != depth + 1) continue;
            pending_.push_back(child);
        }
        return true;
    }

    HierarchyRowModel& rows_;
    const EditorClientDocumentSnapshot& snapshot_;
    const ShardedPathSet& collapsed_;
    HierarchyOrder order_;
    const std::function<HierarchyRow(const VisibleHierarchyNode&)>& makeRow_;
    HierarchySiblingOrders* orders_;
    std::unordered_map<std::string_view, std::vector<std::string_view>> reachingBelow_;
    std::unordered_map<std::string, StandardSortKey> localKeys_;
    // Prims whose rows show an earlier state of them, to bring over.
    std::vector<const UsdPrimNode*> pending_;
};

}  // namespace

std::unordered_set<std::string> hierarchyRowsReachedByCollapse(const ShardedPathSet& before, const ShardedPathSet& now) {
    std::unordered_set<std::string> reaching;
    const auto flip = [&reaching](const std::string& path) { reaching.insert(path); };
    ShardedPathSet::compare(before, now, flip, flip);
    // An ancestor met already is in the set with its own ancestors, or will
    // be once its own turn comes: each flipped path goes up once.
    for (const std::string& flipped : std::vector<std::string>(reaching.begin(), reaching.end())) {
        for (std::size_t slash = flipped.rfind('/'); slash != std::string::npos && slash > 0;
             slash = flipped.rfind('/', slash - 1)) {
            if (!reaching.insert(flipped.substr(0, slash)).second) break;
        }
    }
    return reaching;
}

void patchHierarchyRows(HierarchyRowModel& rows, const SnapshotPointer& snapshot, const ShardedPathSet& collapsed,
                        const std::unordered_set<std::string>& reaching, HierarchyOrder order,
                        const std::function<HierarchyRow(const VisibleHierarchyNode&)>& makeRow,
                        HierarchySiblingOrders* orders) {
    // The rows point into the model's snapshot until adoptSnapshot: it
    // keeps the earlier states of the nodes the walk compares.
    const SnapshotPointer shown = rows.snapshot();
    RowPatch patch(rows, *snapshot, collapsed, reaching, order, makeRow, orders);
    if (shown && patch.run(*shown)) {
        rows.adoptSnapshot(snapshot);
        return;
    }
    // The walk whole, applied by path from wherever the patch left the rows.
    std::vector<HierarchyRow> made;
    for (const VisibleHierarchyNode& visible :
         visibleHierarchyNodes(snapshot->stage.rootPrims, collapsed, order, orders)) {
        made.push_back(makeRow(visible));
    }
    rows.setRows(std::move(made), snapshot);
}

}  // namespace tovel::editor

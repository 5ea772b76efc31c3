#pragma once

// Which prims of the hierarchy are collapsed, for one window and one run.
//
// Every new hierarchy projection (a new revision) brings default-collapsed
// paths (nested prims with children). The stored set absorbs them lazily:
// `effective` already shows a newer projection's defaults for paths that
// were unknown at the last reconciliation, and the stored set is reconciled
// only by a user action (expand, collapse, reveal), which therefore never
// changes what is shown. A new projection and a reconciliation both merge
// the difference between two default-collapsed sets, which for documents
// brought over from one another costs the shards their edits changed. A prim the user expanded stays expanded across new
// projections while its path was known; paths that leave the stage stay in
// the set (they have no row, so no effect).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

#include "apps/usd_editor/model/document/client_document_snapshot.hpp"
#include "apps/usd_editor/model/stores/scheduler.hpp"

namespace tovel::editor {

// The hierarchy projection as the model last published it: its snapshot
// (null before the first) and its revision.
struct HierarchyProjectionView {
    const EditorClientDocumentSnapshot* snapshot = nullptr;
    std::uint64_t revision = 0;
};

class HierarchyCollapseState {
public:
    // The scheduler and clock carry the timing lines; `timingEnabled` writes
    // them through the hierarchy timing log.
    HierarchyCollapseState(Scheduler& scheduler, const MonotonicClock& clock, bool timingEnabled);
    ~HierarchyCollapseState();
    HierarchyCollapseState(const HierarchyCollapseState&) = delete;
    HierarchyCollapseState& operator=(const HierarchyCollapseState&) = delete;

    using SharedPaths = std::shared_ptr<const ShardedPathSet>;
    // The set as it must show now; computing it changes nothing.
    ShardedPathSet effectiveCollapsedHierarchyPaths(const HierarchyProjectionView& projection) const;
    // The same set, made once for each stored state and default-collapsed
    // set and shared until either changes: the pane asks for it on every
    // update, and a large scene collapses thousands of prims by default.
    // Documents share their default-collapsed set until an edit changes it,
    // so a new document whose edit left it alone merges nothing: it gets the
    // set the document before it got. One whose edit changed it gets that
    // set with the difference between the two documents' defaults merged
    // (shards both share passed over), and shares the rest with it.
    SharedPaths sharedEffectiveCollapsedHierarchyPaths(const HierarchyProjectionView& projection) const;
    bool isCollapsed(const std::string& path, const HierarchyProjectionView& projection) const;
    void synchronizeHierarchyCollapseStateIfNeeded(const HierarchyProjectionView& projection);
    void setHierarchyExpanded(bool expanded, const std::string& path, const HierarchyProjectionView& projection);
    // Expands every ancestor of `path` found through `index` (the current
    // document's nodes). The parent fields come from the stage report and may
    // form a cycle: the walk stops at a path it has met.
    void revealHierarchyPath(const std::string& path, const HierarchyNodeIndex& index,
                             const HierarchyProjectionView& projection);

    const ShardedPathSet& collapsedHierarchyPaths() const { return collapsed_; }
    std::uint64_t hierarchyCollapseRevision() const { return revision_; }
    // Raised by every write of the stored state: lets a view cache what it
    // derived from the effective set.
    std::uint64_t changeCount() const { return changes_; }

private:
    // A path the projection reconciled to did not know.
    bool newDefault(std::string_view path) const { return knownAtSync_.count(path) == 0; }
    // Before the first reconciliation the defaults are the set itself.
    bool showsDefaultsOnly() const { return revision_ == 0 && collapsed_.empty(); }
    // The stored set with every new default of `defaults` in it, from the
    // last shared set when it was made for the same stored state, from the
    // stored set otherwise: by the difference of the defaults either way.
    ShardedPathSet merged(const ShardedPathSet& defaults) const;

    Scheduler& scheduler_;
    const MonotonicClock& clock_;
    bool timingEnabled_;
    ShardedPathSet collapsed_;
    std::uint64_t revision_ = 0;
    // The paths of the projection reconciled to, as its document indexed
    // them (a copy shares the index's shards), and its tree, held so that
    // the index's keys, which view the tree's paths, stay valid.
    HierarchyNodeIndex::Entries knownAtSync_;
    SharedList<UsdPrimNode> treeAtSync_;
    // The default-collapsed set of the projection reconciled to: each of its
    // paths was known then, so only a path a later projection's set adds to
    // it may be a new default.
    SharedPathSet defaultsAtSync_;
    std::uint64_t changes_ = 0;
    std::unordered_set<Scheduler::TaskId> timingTasks_;
    // The last shared effective set and what it was made from: the stored
    // state's count and revision, and, when that revision was not the
    // projection's, the defaults merged (held, so that the same pointer is
    // the same set, and so that the next projection's set is merged from
    // this one by their difference).
    struct SharedEffective {
        std::uint64_t changes = 0;
        std::uint64_t revision = 0;
        bool reconciled = false;
        SharedPathSet defaults;
        SharedPaths paths;
    };
    mutable SharedEffective shared_;
};

}  // namespace tovel::editor

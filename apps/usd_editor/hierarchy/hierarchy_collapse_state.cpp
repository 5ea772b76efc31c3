#include "apps/usd_editor/hierarchy/hierarchy_collapse_state.hpp"

#include "apps/usd_editor/model/settings/timing_switches.hpp"
#include "apps/usd_editor/model/stores/decimal_text.hpp"

namespace tovel::editor {

namespace {

const SharedPathSet& noDefaults() {
    static const SharedPathSet empty = std::make_shared<const ShardedPathSet>();
    return empty;
}

const SharedPathSet& defaultsOf(const HierarchyProjectionView& projection) {
    return projection.snapshot ? projection.snapshot->defaultCollapsedHierarchyPaths : noDefaults();
}

}  // namespace

HierarchyCollapseState::HierarchyCollapseState(Scheduler& scheduler, const MonotonicClock& clock, bool timingEnabled)
    : scheduler_(scheduler), clock_(clock), timingEnabled_(timingEnabled) {}

HierarchyCollapseState::~HierarchyCollapseState() {
    for (const Scheduler::TaskId id : timingTasks_) scheduler_.cancel(id);
}

ShardedPathSet HierarchyCollapseState::merged(const ShardedPathSet& defaults) const {
    // What shows is the stored set and each default the reconciled
    // projection did not know. Every path of its own defaults was known, so
    // the stored set is that for them, and each set made from it since (for
    // the same stored state) is that for the defaults it was made from: from
    // either, a path the defaults gained shows collapsed when it is new, and
    // one they lost shows as the stored set has it.
    const bool fromShared = shared_.paths && shared_.changes == changes_ && shared_.revision == revision_ &&
                            !shared_.reconciled && shared_.defaults;
    ShardedPathSet effective = fromShared ? *shared_.paths : collapsed_;
    const ShardedPathSet& from = fromShared ? *shared_.defaults : defaultsAtSync_ ? *defaultsAtSync_ : *noDefaults();
    ShardedPathSet::compare(
        from, defaults,
        [&](const std::string& gone) {
            if (!collapsed_.contains(gone)) effective.erase(gone);
        },
        [&](const std::string& came) {
            if (newDefault(came)) effective.insert(came);
        });
    return effective;
}

ShardedPathSet HierarchyCollapseState::effectiveCollapsedHierarchyPaths(
    const HierarchyProjectionView& projection) const {
    if (revision_ == projection.revision) return collapsed_;
    const ShardedPathSet& defaults = *defaultsOf(projection);
    if (showsDefaultsOnly()) return defaults;
    return merged(defaults);
}

HierarchyCollapseState::SharedPaths HierarchyCollapseState::sharedEffectiveCollapsedHierarchyPaths(
    const HierarchyProjectionView& projection) const {
    // With the stored set reconciled to this projection the defaults play no
    // part, whichever snapshot carries them.
    const bool reconciled = revision_ == projection.revision;
    const SharedPathSet& defaults = defaultsOf(projection);
    const bool sameDefaults = shared_.reconciled ? defaults == defaultsAtSync_ : defaults == shared_.defaults;
    const bool made = shared_.paths && shared_.changes == changes_ &&
                      (reconciled ? shared_.reconciled && shared_.revision == revision_ : sameDefaults);
    if (made) return shared_.paths;
    // Before the first reconciliation the defaults are the set itself: the
    // document's own, shared rather than copied for each new document.
    SharedPaths paths = !reconciled && showsDefaultsOnly()
                            ? defaults
                            : std::make_shared<const ShardedPathSet>(reconciled ? collapsed_ : merged(*defaults));
    shared_ = {changes_, revision_, reconciled, reconciled ? nullptr : defaults, std::move(paths)};
    return shared_.paths;
}

bool HierarchyCollapseState::isCollapsed(const std::string& path, const HierarchyProjectionView& projection) const {
    if (collapsed_.contains(path)) return true;
    if (revision_ == projection.revision) return false;
    const bool isDefault = defaultsOf(projection)->contains(path);
    if (showsDefaultsOnly()) return isDefault;
    return isDefault && newDefault(path);
}

void HierarchyCollapseState::synchronizeHierarchyCollapseStateIfNeeded(const HierarchyProjectionView& projection) {
    if (revision_ == projection.revision) return;
    collapsed_ = effectiveCollapsedHierarchyPaths(projection);
    if (projection.snapshot) {
        knownAtSync_ = projection.snapshot->hierarchyNodesByPath.entries();
        treeAtSync_ = projection.snapshot->stage.rootPrims;
    } else {
        knownAtSync_ = {};
        treeAtSync_.clear();
    }
    defaultsAtSync_ = defaultsOf(projection);
    revision_ = projection.revision;
    ++changes_;
}

void HierarchyCollapseState::setHierarchyExpanded(bool expanded, const std::string& path,
                                                  const HierarchyProjectionView& projection) {
    const std::uint64_t started = timingEnabled_ ? clock_.nowNanoseconds() : 0;
    synchronizeHierarchyCollapseStateIfNeeded(projection);
    if (expanded) {
        collapsed_.erase(path);
    } else {
        collapsed_.insert(path);
    }
    ++changes_;
    if (!timingEnabled_) return;
    tovelHierarchyTimingLog("setExpanded path=" + path + " expanded=" + (expanded ? "true" : "false") +
                            " elapsed_ms=" + millisecondsFixedText(clock_.nowNanoseconds() - started));
    auto id = std::make_shared<Scheduler::TaskId>(0);
    *id = scheduler_.postAfter(0, [this, path, started, id] {
        timingTasks_.erase(*id);
        tovelHierarchyTimingLog("setExpanded next-runloop path=" + path +
                                " elapsed_ms=" + millisecondsFixedText(clock_.nowNanoseconds() - started));
    });
    timingTasks_.insert(*id);
}

void HierarchyCollapseState::revealHierarchyPath(const std::string& path, const HierarchyNodeIndex& index,
                                                 const HierarchyProjectionView& projection) {
    synchronizeHierarchyCollapseStateIfNeeded(projection);
    std::unordered_set<std::string> met{path};
    std::string current = path;
    while (const UsdPrimNode* node = index.find(current)) {
        const std::string& parent = node->parent;
        if (parent.empty() || parent == current || !met.insert(parent).second) break;
        collapsed_.erase(parent);
        current = parent;
    }
    ++changes_;
}

}  // namespace tovel::editor

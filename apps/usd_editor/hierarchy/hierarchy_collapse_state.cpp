#include "apps/usd_editor/hierarchy/hierarchy_collapse_state.hpp"

#include "apps/usd_editor/model/settings/timing_switches.hpp"
#include "apps/usd_editor/model/stores/decimal_text.hpp"

namespace tovel::editor {

namespace {

const std::unordered_set<std::string>& emptySet() {
    static const std::unordered_set<std::string> empty;
    return empty;
}

const std::unordered_set<std::string>& defaultsOf(const HierarchyProjectionView& projection) {
    return projection.snapshot ? *projection.snapshot->defaultCollapsedHierarchyPaths : emptySet();
}

}  // namespace

HierarchyCollapseState::HierarchyCollapseState(Scheduler& scheduler, const MonotonicClock& clock, bool timingEnabled)
    : scheduler_(scheduler), clock_(clock), timingEnabled_(timingEnabled) {}

HierarchyCollapseState::~HierarchyCollapseState() {
    for (const Scheduler::TaskId id : timingTasks_) scheduler_.cancel(id);
}

std::unordered_set<std::string> HierarchyCollapseState::effectiveCollapsedHierarchyPaths(
    const HierarchyProjectionView& projection) const {
    if (revision_ == projection.revision) return collapsed_;
    const auto& defaults = defaultsOf(projection);
    if (revision_ == 0 && collapsed_.empty()) return defaults;
    std::unordered_set<std::string> effective = collapsed_;
    for (const std::string& path : defaults) {
        if (newDefault(path)) effective.insert(path);
    }
    return effective;
}

HierarchyCollapseState::SharedPaths HierarchyCollapseState::sharedEffectiveCollapsedHierarchyPaths(
    const HierarchyProjectionView& projection) const {
    // With the stored set reconciled to this projection the defaults play no
    // part, whichever snapshot carries them.
    const bool reconciled = revision_ == projection.revision;
    const SharedPathSet defaults = projection.snapshot ? projection.snapshot->defaultCollapsedHierarchyPaths : nullptr;
    const bool sameDefaults = shared_.reconciled ? defaults && defaults == defaultsAtSync_ : defaults == shared_.defaults;
    const bool made = shared_.paths && shared_.changes == changes_ &&
                      (reconciled ? shared_.reconciled && shared_.revision == revision_ : sameDefaults);
    if (made) return shared_.paths;
    // Before the first reconciliation the defaults are the set itself: the
    // document's own, shared rather than copied for each new document.
    SharedPaths paths = !reconciled && revision_ == 0 && collapsed_.empty() && projection.snapshot
                            ? projection.snapshot->defaultCollapsedHierarchyPaths
                            : std::make_shared<const std::unordered_set<std::string>>(
                                  effectiveCollapsedHierarchyPaths(projection));
    shared_ = {changes_, revision_, reconciled, reconciled ? nullptr : defaults, std::move(paths)};
    return shared_.paths;
}

bool HierarchyCollapseState::isCollapsed(const std::string& path, const HierarchyProjectionView& projection) const {
    if (collapsed_.count(path) != 0) return true;
    if (revision_ == projection.revision) return false;
    const bool isDefault = defaultsOf(projection).count(path) != 0;
    if (revision_ == 0 && collapsed_.empty()) return isDefault;
    return isDefault && newDefault(path);
}

void HierarchyCollapseState::synchronizeHierarchyCollapseStateIfNeeded(const HierarchyProjectionView& projection) {
    if (revision_ == projection.revision) return;
    const auto& defaults = defaultsOf(projection);
    if (revision_ != 0 || !collapsed_.empty()) {
        for (const std::string& path : defaults) {
            if (newDefault(path)) collapsed_.insert(path);
        }
    } else {
        collapsed_ = defaults;
    }
    knownAtSync_.clear();
    defaultsAtSync_ = projection.snapshot ? projection.snapshot->defaultCollapsedHierarchyPaths : nullptr;
    if (projection.snapshot) {
        const auto& entries = projection.snapshot->hierarchyNodesByPath.entries();
        knownAtSync_.reserve(entries.size());
        for (const auto& entry : entries) knownAtSync_.emplace(entry.first);
    }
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

#pragma once

// The hierarchy's own view of the selection, so a click shows at once while
// the model's selection (which drives the inspector, the viewport and the
// presence of this user) follows later.
//
// A click or arrow key sets a local override that the rows draw from. One
// hand-over, 50 ms after the last click of a burst (or at once, when a drag
// starts), gives the model the override's last state and drops the override
// as caught up. An override the
// model never catches up with expires 2 s after it was set; every new
// override and every catch-up raises a nonce, so an older expiry finds the
// nonce moved and does nothing. Both delays run on the injected scheduler.
//
// A toggle click that removes the clicked path leaves as primary the first
// remaining path, or none: the rows, the model and the catch-up then agree
// on one primary path.
//
// GUI thread only. The host supplies what the state reads and tells it what
// happens; every callback must be set.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "apps/usd_editor/hierarchy/visible_hierarchy_nodes.hpp"
#include "apps/usd_editor/model/stores/scheduler.hpp"
#include "apps/usd_editor/model/stores/selection_stores.hpp"

namespace tovel::editor {

struct HierarchySelectionHost {
    // The rows as shown now, top to bottom.
    std::function<std::vector<VisibleHierarchyNode>()> visibleRows;
    // The node of a path in the current document, null when none.
    std::function<const UsdPrimNode*(const std::string&)> node;
    // Whether the path is in the effective collapsed set.
    std::function<bool(const std::string&)> isCollapsed;
    std::function<void(bool expanded, const std::string& path)> setExpanded;
    std::function<void(const std::string& path)> reveal;
    // The model's selection.
    std::function<std::string()> modelPrimaryPath;
    std::function<std::vector<std::string>()> modelPaths;
    // Hands a selection to the model (its selection from the hierarchy).
    std::function<void(const std::string& primaryPath, const std::vector<std::string>& paths, bool reveal)> handOver;
    // Makes the hierarchy the focused pane when it is not.
    std::function<void()> focusHierarchy;
    // The override or the anchor changed: redraw.
    std::function<void()> changed;
};

// Without empty paths and repeats, first occurrences kept, in order.
std::vector<std::string> normalizedHierarchySelectionPaths(const std::vector<std::string>& paths);

class HierarchySelectionState {
public:
    static constexpr std::uint64_t kHandOverDelayNanoseconds = 50'000'000;
    static constexpr std::uint64_t kExpiryDelayNanoseconds = 2'000'000'000;

    HierarchySelectionState(HierarchySelectionHost host, Scheduler& scheduler, const MonotonicClock& clock,
                            bool timingEnabled);
    ~HierarchySelectionState();
    HierarchySelectionState(const HierarchySelectionState&) = delete;
    HierarchySelectionState& operator=(const HierarchySelectionState&) = delete;

    void selectHierarchyPath(const std::string& path, HierarchySelectionMode mode, bool revealInHierarchy);
    // Hands the burst's selection to the model at once instead of after the
    // delay, when something is about to act on the model's selection (a
    // drag carries the pressed rows, and the edit its drop makes selects
    // what it moved): a hand-over that came later would put back rows the
    // edit has since moved away. Nothing when no hand-over is pending.
    void handOverNow();
    void applyHierarchySelectionOverride(const std::string& path, HierarchySelectionMode mode);
    std::vector<std::string> hierarchySelectionRange(const std::string& target,
                                                     const std::vector<std::string>& existingPaths);
    std::string currentHierarchySelectionPath() const;
    void clearHierarchySelectionOverrideIfCaughtUp(const std::string& selectionPath,
                                                   const std::vector<std::string>& selectionPaths);
    void handleHierarchyMove(AssetBrowserNavigationDirection direction);
    // The window's watcher: the model's primary path changed.
    void modelPrimaryPathChanged();
    // The window's watcher: the model's paths changed.
    void modelPathsChanged();

    bool overrideActive() const { return !overridePath_.empty() || !overridePaths_.empty(); }
    const std::string& hierarchySelectionOverridePath() const { return overridePath_; }
    const std::vector<std::string>& hierarchySelectionOverridePaths() const { return overridePaths_; }
    std::uint64_t hierarchySelectionOverrideNonce() const { return nonce_; }
    const std::string& hierarchySelectionAnchorPath() const { return anchor_; }
    bool handOverPending() const { return handOver_ != 0; }

    // What the pane draws: the override while active, else the model's.
    std::string shownPrimaryPath() const;
    std::vector<std::string> shownPaths() const;

private:
    struct PendingHandOver {
        std::string primary;
        std::vector<std::string> paths;
        bool reveal = false;
    };

    void selectRow(const std::string& path);
    void handOverPendingSelection();

    HierarchySelectionHost host_;
    Scheduler& scheduler_;
    const MonotonicClock& clock_;
    bool timingEnabled_;
    std::string overridePath_;
    std::vector<std::string> overridePaths_;
    std::uint64_t nonce_ = 0;
    std::string anchor_;
    Scheduler::TaskId handOver_ = 0;
    // What the pending hand-over gives the model: the override as the burst's
    // last click left it.
    PendingHandOver pendingHandOver_;
    // The model's watchers see a hand-over only after it has cleared the
    // override (as a view observes changes after the turn that made them).
    bool handingOver_ = false;
    bool primaryChangedDuringHandOver_ = false;
    // Expiries and timing lines test this token so none runs after the state
    // is gone (they are never cancelled one by one).
    std::shared_ptr<HierarchySelectionState*> self_;
};

}  // namespace tovel::editor

/*
 * Keeps a local selection override and carries it to the model. A click or arrow key goes through
 * selectHierarchyPath, which writes the override, schedules its expiry and replaces the pending
 * hand-over with one for the new state. When the hand-over runs, the host gives the selection to
 * the model, and the override is dropped if it still equals what was handed over. Changes reported
 * by the model's watchers go through the same comparison. The anchor, from which range selections
 * extend, outlives the override.
 */
#include "apps/usd_editor/hierarchy/hierarchy_selection_state.hpp"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "apps/usd_editor/model/settings/timing_switches.hpp"
#include "apps/usd_editor/model/stores/decimal_text.hpp"

namespace tovel::editor {

namespace {

const char* modeName(HierarchySelectionMode mode) {
    switch (mode) {
        case HierarchySelectionMode::replace: return "replace";
        case HierarchySelectionMode::toggle: return "toggle";
        case HierarchySelectionMode::range: return "range";
    }
    // A value that no case names is logged as a replace.
    return "replace";
}

}  // namespace

std::vector<std::string> normalizedHierarchySelectionPaths(const std::vector<std::string>& paths) {
    std::vector<std::string> result;
    std::unordered_set<std::string> seen;
    for (const std::string& path : paths) {
        // The insert reports true only for the first occurrence, so the set filters repeats while
        // the vector keeps the order.
        if (!path.empty() && seen.insert(path).second) result.push_back(path);
    }
    return result;
}

HierarchySelectionState::HierarchySelectionState(HierarchySelectionHost host, Scheduler& scheduler,
                                                 const MonotonicClock& clock, bool timingEnabled)
    : host_(std::move(host)),
      scheduler_(scheduler),
      clock_(clock),
      timingEnabled_(timingEnabled),
      self_(std::make_shared<HierarchySelectionState*>(this)) {}

// Cancelling drops a selection still waiting, so it never reaches the model. Tasks left in the
// scheduler find the token expired and return.
HierarchySelectionState::~HierarchySelectionState() {
    if (handOver_ != 0) scheduler_.cancel(handOver_);
}

void HierarchySelectionState::selectHierarchyPath(const std::string& path, HierarchySelectionMode mode,
                                                  bool revealInHierarchy) {
    const std::uint64_t started = timingEnabled_ ? clock_.nowNanoseconds() : 0;
    applyHierarchySelectionOverride(path, mode);
    if (revealInHierarchy) host_.reveal(path);
    host_.focusHierarchy();
    if (handOver_ != 0) scheduler_.cancel(handOver_);
    // Copied after the override is applied, so it holds the result of the whole burst: clicks at
    // 0, 30 and 60 ms make one hand-over, at 110 ms. The reveal flag is that of the last click
    // alone.
    pendingHandOver_ = PendingHandOver{overridePath_, overridePaths_, revealInHierarchy};
    std::weak_ptr<HierarchySelectionState*> weak = self_;
    handOver_ = scheduler_.postAfter(kHandOverDelayNanoseconds, [weak] {
        const auto self = weak.lock();
        if (!self) return;
        HierarchySelectionState& state = **self;
        // Zero means no hand-over is pending. It is reset before the host is called, so a click
        // made from inside that call schedules a new task instead of cancelling the one running.
        state.handOver_ = 0;
        state.handOverPendingSelection();
    });
    host_.changed();
    if (!timingEnabled_) return;
    tovelSelectionTimingLog("selectHierarchyPath path=" + path + " mode=" + modeName(mode) +
                            " elapsed_ms=" + millisecondsFixedText(clock_.nowNanoseconds() - started));
    // A zero delay measures from the click to the scheduler's next turn, which includes the work
    // queued ahead of it.
    scheduler_.postAfter(0, [weak, path, started] {
        const auto self = weak.lock();
        if (!self) return;
        tovelSelectionTimingLog("selectHierarchyPath next-runloop path=" + path + " elapsed_ms=" +
                                millisecondsFixedText((*self)->clock_.nowNanoseconds() - started));
    });
}

void HierarchySelectionState::handOverNow() {
    if (handOver_ == 0) return;
    scheduler_.cancel(handOver_);
    handOver_ = 0;
    handOverPendingSelection();
}

// The pending selection is moved out first, so a click the host makes during the call can store
// its own without changing this one. The override is compared with what was handed over, not with
// the model's answer, and a newer override that differs stays.
void HierarchySelectionState::handOverPendingSelection() {
    const PendingHandOver pending = std::exchange(pendingHandOver_, {});
    handingOver_ = true;
    primaryChangedDuringHandOver_ = false;
    host_.handOver(pending.primary, pending.paths, pending.reveal);
    handingOver_ = false;
    clearHierarchySelectionOverrideIfCaughtUp(pending.primary, pending.paths);
    // The change noted during the call is handled only now: with the override gone, the anchor can
    // take the model's primary path.
    if (primaryChangedDuringHandOver_) modelPrimaryPathChanged();
}

void HierarchySelectionState::applyHierarchySelectionOverride(const std::string& path, HierarchySelectionMode mode) {
    // A toggle builds on the override when it has paths, because the model may still lag behind.
    // With A in the model, toggling B gives B, A, and toggling C at once gives C, B, A. Toggling C
    // again leaves B, A with B as primary.
    const std::vector<std::string> existing = !overridePaths_.empty() ? overridePaths_ : host_.modelPaths();
    std::vector<std::string> next;
    std::string primary = path;
    switch (mode) {
        case HierarchySelectionMode::replace:
            if (!path.empty()) next.push_back(path);
            anchor_ = path;
            break;
        case HierarchySelectionMode::toggle:
            if (path.empty()) {
                next = existing;
            } else if (std::find(existing.begin(), existing.end(), path) != existing.end()) {
                for (const std::string& kept : existing) {
                    if (kept != path) next.push_back(kept);
                }
                primary = next.empty() ? std::string() : next.front();
            } else {
                next.push_back(path);
                next.insert(next.end(), existing.begin(), existing.end());
            }
            anchor_ = path;
            break;
        case HierarchySelectionMode::range:
            // The clicked path stays the primary one, and the anchor is kept when both ends are
            // shown, so a further range click extends from the same row.
            next = hierarchySelectionRange(path, existing);
            break;
    }
    overridePath_ = std::move(primary);
    overridePaths_ = std::move(next);
    const std::uint64_t nonce = ++nonce_;
    std::weak_ptr<HierarchySelectionState*> weak = self_;
    // Only the newest override can expire: with overrides set at 0 and 1.5 s, the task at 2 s
    // finds the nonce moved, and the one at 3.5 s clears the override if the model has not caught
    // up.
    scheduler_.postAfter(kExpiryDelayNanoseconds, [weak, nonce] {
        const auto self = weak.lock();
        if (!self) return;
        HierarchySelectionState& state = **self;
        if (state.nonce_ != nonce) return;
        state.overridePath_.clear();
        state.overridePaths_.clear();
        state.host_.changed();
    });
}

// Returns the shown rows between anchor and target, both included, in row order whichever end was
// clicked. With rows A, B, C, D and anchor B, target D gives B, C, D and target A gives A, B. An
// empty target leaves the selection as it was.
std::vector<std::string> HierarchySelectionState::hierarchySelectionRange(const std::string& target,
                                                                          const std::vector<std::string>& existing) {
    if (target.empty()) return existing;
    const std::vector<VisibleHierarchyNode> rows = host_.visibleRows();
    // Without an anchor the start falls back to the override's primary path, the model's, the
    // first selected path and at last the target itself, which gives a range of one row.
    std::string anchor = anchor_;
    if (anchor.empty()) anchor = overridePath_;
    if (anchor.empty()) anchor = host_.modelPrimaryPath();
    if (anchor.empty() && !existing.empty()) anchor = existing.front();
    if (anchor.empty()) anchor = target;
    const auto position = [&rows](const std::string& path) -> std::ptrdiff_t {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].node->path == path) return static_cast<std::ptrdiff_t>(i);
        }
        return -1;
    };
    const std::ptrdiff_t from = position(anchor);
    const std::ptrdiff_t to = position(target);
    // An end without a row, such as an anchor under a collapsed prim, leaves no span to walk: the
    // target is selected alone and becomes the new anchor.
    if (from < 0 || to < 0) {
        anchor_ = target;
        return {target};
    }
    std::vector<std::string> range;
    for (std::ptrdiff_t i = std::min(from, to); i <= std::max(from, to); ++i) {
        range.push_back(rows[static_cast<std::size_t>(i)].node->path);
    }
    return range;
}

std::string HierarchySelectionState::currentHierarchySelectionPath() const {
    return !overridePath_.empty() ? overridePath_ : host_.modelPrimaryPath();
}

// Drops the override once the given selection equals it. Both lists are normalized first and their
// order counts, so A, B does not match B, A. An empty primary path is read as the first path of
// its list.
void HierarchySelectionState::clearHierarchySelectionOverrideIfCaughtUp(const std::string& selectionPath,
                                                                        const std::vector<std::string>& selectionPaths) {
    if (!overrideActive()) return;
    const std::vector<std::string> overridePaths = normalizedHierarchySelectionPaths(overridePaths_);
    const std::vector<std::string> modelPaths = normalizedHierarchySelectionPaths(selectionPaths);
    const std::string overridePrimary =
        !overridePath_.empty() ? overridePath_ : (overridePaths.empty() ? std::string() : overridePaths.front());
    const std::string modelPrimary =
        !selectionPath.empty() ? selectionPath : (modelPaths.empty() ? std::string() : modelPaths.front());
    if (overridePrimary != modelPrimary || overridePaths != modelPaths) return;
    ++nonce_;
    overridePath_.clear();
    overridePaths_.clear();
    host_.changed();
}

void HierarchySelectionState::selectRow(const std::string& path) {
    selectHierarchyPath(path, HierarchySelectionMode::replace, true);
}

void HierarchySelectionState::handleHierarchyMove(AssetBrowserNavigationDirection direction) {
    const std::vector<VisibleHierarchyNode> rows = host_.visibleRows();
    if (rows.empty()) return;
    // The override comes first, so quick key presses each step from the row reached last, even
    // before the model has received it.
    const std::string current = currentHierarchySelectionPath();
    // A current path that has no row counts as the first row: up selects row 0 and down selects
    // row 1, or row 0 when it is the only one.
    std::size_t index = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].node->path == current) {
            index = i;
            break;
        }
    }
    switch (direction) {
        case AssetBrowserNavigationDirection::up:
            selectRow(rows[index == 0 ? 0 : index - 1].node->path);
            return;
        case AssetBrowserNavigationDirection::down:
            selectRow(rows[std::min(index + 1, rows.size() - 1)].node->path);
            return;
        // Left collapses an expanded prim first and moves to its parent on the next press. A prim
        // directly under "/" has no parent row to go to, so the selection stays.
        case AssetBrowserNavigationDirection::left: {
            const UsdPrimNode* node = host_.node(current);
            if (!node) return;
            if (!node->children.empty() && !host_.isCollapsed(node->path)) {
                host_.setExpanded(false, node->path);
                host_.changed();
            } else if (!node->parent.empty() && node->parent != "/") {
                selectRow(node->parent);
            }
            return;
        }
        // Right mirrors this: the first press expands a collapsed prim and keeps the selection,
        // the next one selects its first child.
        case AssetBrowserNavigationDirection::right: {
            const UsdPrimNode* node = host_.node(current);
            if (!node || node->children.empty()) return;
            if (host_.isCollapsed(node->path)) {
                host_.setExpanded(true, node->path);
                host_.changed();
            } else {
                selectRow(node->children.front().path);
            }
            return;
        }
    }
}

void HierarchySelectionState::modelPrimaryPathChanged() {
    if (handingOver_) {
        primaryChangedDuringHandOver_ = true;
        return;
    }
    // While an override is active the anchor belongs to the user's last click, so a change in the
    // model must not move it.
    if (!overrideActive()) anchor_ = host_.modelPrimaryPath();
    clearHierarchySelectionOverrideIfCaughtUp(host_.modelPrimaryPath(), host_.modelPaths());
}

void HierarchySelectionState::modelPathsChanged() {
    // Needs no note for later, unlike a primary path change: the hand-over makes the comparison
    // itself when the host returns, and the paths don't affect the anchor.
    if (handingOver_) return;
    clearHierarchySelectionOverrideIfCaughtUp(host_.modelPrimaryPath(), host_.modelPaths());
}

std::string HierarchySelectionState::shownPrimaryPath() const {
    return overrideActive() ? overridePath_ : host_.modelPrimaryPath();
}

std::vector<std::string> HierarchySelectionState::shownPaths() const {
    return overrideActive() ? overridePaths_ : host_.modelPaths();
}

}  // namespace tovel::editor

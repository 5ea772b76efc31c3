/*
 * Carries selection requests to the session, the presentation and the hierarchy view. A changed
 * selection goes to the session, whose serial then ties a delayed snapshot to it, and presence is
 * published if a callback is set. A request through select that repeats the current selection
 * skips those steps. The serial is also remembered for selections made for an edit, so that
 * accepting the edit selects again only while that selection still stands.
 */
#include "apps/usd_editor/model/selection/scene_selection_controller.hpp"

#include "apps/usd_editor/model/selection/first_occurrences.hpp"

namespace tovel::editor {

SceneSelectionController::~SceneSelectionController() {
    // The task captures this, so it must not outlive the controller.
    if (snapshotTask_ != 0) scheduler_.cancel(snapshotTask_);
}

void SceneSelectionController::select(const std::string& path, bool revealInHierarchy) {
    const std::vector<std::string> paths = path.empty() ? std::vector<std::string>{} : std::vector{path};
    // An empty path is never "unchanged": it always clears everywhere.
    if (!path.empty() && unchanged(path, paths)) {
        keep(path, paths);
    } else {
        apply(path, paths);
    }
    if (revealInHierarchy && !path.empty()) stores_.hierarchyView.revealHierarchyPath(path);
}

void SceneSelectionController::select(const std::vector<std::string>& paths, bool revealInHierarchy) {
    const std::vector<std::string> unique = firstOccurrences(paths);
    std::vector<std::string> known;
    for (const std::string& path : unique) {
        if (stores_.selection.stageContainsPrim(path)) known.push_back(path);
    }
    // Paths the stage lacks are dropped only if another is present: with just /A in the stage,
    // {/A, /New} selects /A, while {/New} alone stays selected as given.
    const std::vector<std::string>& chosen = known.empty() ? unique : known;
    const std::string primary = chosen.empty() ? std::string() : chosen.front();
    if (unchanged(primary, chosen)) {
        keep(stores_.session.sceneSelection().primaryPath(), chosen);
    } else {
        apply(primary, chosen);
    }
    const std::string& shown = stores_.session.sceneSelection().primaryPath();
    if (revealInHierarchy && !shown.empty()) stores_.hierarchyView.revealHierarchyPath(shown);
}

namespace {

std::string editSelectionKey(const std::vector<std::string>& paths) {
    std::string key;
    for (const std::string& path : paths) {
        key += path;
        // The separator keeps lists apart: {/a, /b} gives a different key from {/a/b}. Order
        // counts too.
        key += '\n';
    }
    return key;
}

}  // namespace

void SceneSelectionController::selectForEdit(const std::vector<std::string>& paths) {
    select(paths, false);
    // Read after select, so it is the serial of this selection, or the standing one if nothing
    // changed. The key comes from the paths as passed, repeats included, so acceptance must bring
    // the same list.
    editSelections_[editSelectionKey(paths)] = stores_.session.sceneSelection().serial();
}

void SceneSelectionController::selectForAcceptedEdit(const std::vector<std::string>& paths) {
    const auto found = editSelections_.find(editSelectionKey(paths));
    if (found == editSelections_.end()) return;
    const bool current = found->second == stores_.session.sceneSelection().serial();
    editSelections_.erase(found);
    // Selecting again checks the stage anew, so a path left out as unknown the first time can now
    // be chosen.
    if (current) select(paths, false);
}

bool SceneSelectionController::unchanged(const std::string& primaryPath, const std::vector<std::string>& paths) const {
    const SceneSelectionState& current = stores_.session.sceneSelection();
    // Order matters: the same paths in another order count as a change.
    return current.primaryPath() == primaryPath && current.paths() == paths;
}

// Leaves the serial and any waiting snapshot task alone, so a snapshot already scheduled for this
// selection still arrives.
void SceneSelectionController::keep(const std::string& primaryPath, const std::vector<std::string>& paths) {
    stores_.presentation.selectPrim(primaryPath, paths);
    stores_.session.inspector().setTarget(InspectorTarget{});
}

void SceneSelectionController::apply(const std::string& primaryPath, const std::vector<std::string>& paths) {
    stores_.presentation.selectPrim(primaryPath, paths);
    const std::uint64_t serial = stores_.session.applyUniqueSceneSelection(primaryPath, paths, true);
    // The presentation was updated above, so the task need not do it again.
    scheduleSelectionSnapshot(primaryPath, paths, serial, false);
    if (publishPresence_) publishPresence_(paths);
}

// Unlike select, this neither compares with the current selection nor filters by the stage, and it
// leaves the presentation to the delayed task.
void SceneSelectionController::selectFromHierarchy(const std::string& primaryPath,
                                                   const std::vector<std::string>& paths, bool revealInHierarchy) {
    const std::vector<std::string> unique = firstOccurrences(paths);
    const std::string primary = !primaryPath.empty() ? primaryPath : (unique.empty() ? std::string() : unique.front());
    const std::uint64_t serial = stores_.session.applyUniqueSceneSelection(primary, unique, true);
    scheduleSelectionSnapshot(primary, unique, serial, true);
    if (publishPresence_) publishPresence_(unique);
    if (revealInHierarchy && !primary.empty()) stores_.hierarchyView.revealHierarchyPath(primary);
}

void SceneSelectionController::scheduleSelectionSnapshot(const std::string& primaryPath,
                                                         const std::vector<std::string>& paths, std::uint64_t serial,
                                                         bool updatePresentation) {
    if (snapshotTask_ != 0) scheduler_.cancel(snapshotTask_);
    // Paths are captured by value because the caller's lists may be gone when the task runs.
    snapshotTask_ = scheduler_.postAfter(kSnapshotDelayNanoseconds, [this, primaryPath, paths, serial,
                                                                     updatePresentation] {
        // Zero means no task is waiting; it is cleared before the early return so that a finished
        // task is never cancelled later.
        snapshotTask_ = 0;
        // A newer selection cancels this task; another writer of the
        // selection (a scene switch) does not, but moves the serial. The
        // store checks the serial again before it keeps the snapshot.
        if (stores_.session.sceneSelection().serial() != serial) return;
        EditorSelectionSnapshot snapshot = stores_.selection.selectionSnapshot(primaryPath, paths);
        if (updatePresentation) stores_.presentation.selectPrim(primaryPath, paths);
        stores_.session.replaceSceneSelectionSnapshot(std::move(snapshot), serial);
    });
}

}  // namespace tovel::editor

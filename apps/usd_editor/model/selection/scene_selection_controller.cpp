#include "apps/usd_editor/model/selection/scene_selection_controller.hpp"

#include "apps/usd_editor/model/selection/first_occurrences.hpp"

namespace tovel::editor {

SceneSelectionController::~SceneSelectionController() {
    if (snapshotTask_ != 0) scheduler_.cancel(snapshotTask_);
}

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
    snapshotTask_ = scheduler_.postAfter(kSnapshotDelayNanoseconds, [this, primaryPath, paths, serial,
                                                                     updatePresentation] {
        snapshotTask_ = 0;
        if (stores_.session.sceneSelection().serial() != serial) return;
        EditorSelectionSnapshot snapshot = stores_.selection.selectionSnapshot(primaryPath, paths);
        if (updatePresentation) stores_.presentation.selectPrim(primaryPath, paths);
        stores_.session.replaceSceneSelectionSnapshot(std::move(snapshot), serial);
    });
}

}  // namespace tovel::editor

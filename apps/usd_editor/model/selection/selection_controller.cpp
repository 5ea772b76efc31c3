/*
 * Resolves paths against the stage store's two maps, its catalog and the document's store items,
 * and writes what is chosen to the session and presentation stores. Lookups and snapshots each
 * build a fresh index view per call, so they read the stores as they stand. Choosing an asset
 * leaves the scene selection in place and only retargets the inspector. Reconciling filters the
 * selected paths, settles a primary among them, and applies selection and snapshot under one
 * serial.
 */
#include "apps/usd_editor/model/selection/selection_controller.hpp"

#include <algorithm>
#include <cstdio>

#include <QMetaObject>

#include "apps/usd_editor/model/settings/timing_switches.hpp"
#include "apps/usd_editor/model/stores/selection_snapshot.hpp"

namespace tovel::editor {

const UsdPrimDetail* SelectionController::prim(const std::string& path) const {
    return StageIndexView{stores_.stage.primsByPath(), stores_.stage.primsByEntityPath(), stores_.stage.stage().catalog,
                          stores_.document.snapshot()->storeItemsByURI}
        .prim(path);
}

EditorSelectionSnapshot SelectionController::selectionSnapshot(const std::string& primaryPath,
                                                               const std::vector<std::string>& paths) const {
    const bool timed = tovelSelectionTimingEnabled();
    // Zero is never reported: started is read only when timing is on, and the clock is left alone
    // otherwise.
    const std::uint64_t started = timed ? clock_.nowNanoseconds() : 0;
    const StageIndexView index{stores_.stage.primsByPath(), stores_.stage.primsByEntityPath(),
                               stores_.stage.stage().catalog, stores_.document.snapshot()->storeItemsByURI};
    // The qualifier is needed: unqualified, the name would find this member, which hides the free
    // function.
    EditorSelectionSnapshot snapshot = editor::selectionSnapshot(index, primaryPath, paths);
    if (timed) {
        char elapsed[32];
        std::snprintf(elapsed, sizeof elapsed, "%.2f", static_cast<double>(clock_.nowNanoseconds() - started) / 1e6);
        if (primaryPath.empty() && paths.empty()) {
            tovelSelectionTimingLog(std::string("snapshot empty elapsed_ms=") + elapsed);
        } else {
            tovelSelectionTimingLog("snapshot path=" + primaryPath + " components=" +
                                    std::to_string(snapshot.components.size()) + " attributes=" +
                                    std::to_string(snapshot.attributes.size()) + " elapsed_ms=" + elapsed);
        }
    }
    return snapshot;
}

bool SelectionController::isStorePreviewPath(const std::string& path) const {
    const UsdPrimDetail* detail = prim(path);
    // A path the stage does not name counts as no preview; the null test must come before the
    // dereference.
    return detail != nullptr && storePreview(*detail, stores_.document.snapshot()->storeItemsByURI).has_value();
}

void SelectionController::selectProjectAsset(ProjectAssetSelectionKind kind, const std::string& key) {
    const bool timed = tovelSelectionTimingEnabled();
    const std::uint64_t started = timed ? clock_.nowNanoseconds() : 0;
    stores_.presentation.selectAsset(kind, key);
    stores_.session.projectAssetSelection().select(kind, key);
    // While this target holds an asset, reconcileSessionSelectionWithStage leaves the presentation
    // store as it is.
    stores_.session.inspector().setTarget(InspectorTarget{ProjectAssetSelection{kind, key}});
    if (!timed) return;
    // Captures copies of kind, key and started, because the queued call below runs after this
    // function has returned and its key reference may be gone.
    const auto line = [this, kind, key, started](const char* prefix) {
        char elapsed[32];
        std::snprintf(elapsed, sizeof elapsed, "%.3f", static_cast<double>(clock_.nowNanoseconds() - started) / 1e6);
        tovelSelectionTimingLog(std::string(prefix) + "kind=" + std::string(rawValue(kind)) + " key=" + key +
                                " elapsed_ms=" + elapsed);
    };
    line("selectProjectAsset ");
    // Queued, so this second line also counts the time until the event loop gets round to it.
    QMetaObject::invokeMethod(&timingContext_, [line] { line("selectProjectAsset next-runloop "); },
                              Qt::QueuedConnection);
}

void SelectionController::reconcileSessionSelectionWithStage() {
    EditorSessionState& session = stores_.session;
    const auto& primsByPath = stores_.stage.primsByPath();
    const auto& primsByEntityPath = stores_.stage.primsByEntityPath();
    std::string primary = session.sceneSelection().primaryPath();
    std::vector<std::string> kept;
    for (const auto& path : session.sceneSelection().paths()) {
        // Order is preserved, and an entity path stays as written rather than being turned into a
        // prim path.
        if (primsByPath.count(path) != 0 || primsByEntityPath.count(path) != 0) kept.push_back(path);
    }
    std::string fallback;
    // The prim's own path is taken, since "/World" may have matched as an entity path. With no
    // prims the fallback stays empty, and so can the whole selection.
    if (const UsdPrimDetail* world = prim("/World")) fallback = world->path;
    else if (!stores_.stage.stage().prims.empty()) fallback = stores_.stage.stage().prims.front().path;
    if (!primary.empty() && !stageContainsPrim(primary)) primary = fallback;
    if (primary.empty()) primary = kept.empty() ? fallback : kept.front();
    std::vector<std::string> paths;
    if (kept.empty()) {
        if (!primary.empty()) paths.push_back(primary);
    } else {
        paths = kept;
        // The primary must be one of the selected paths. If "/A" (primary) and "/B" were selected
        // and "/A" is gone, the primary has just become "/World", but kept holds only "/B", so
        // "/B" takes over.
        if (std::find(kept.begin(), kept.end(), primary) == kept.end()) primary = kept.front();
    }
    EditorSelectionSnapshot snapshot = selectionSnapshot(primary, paths);
    // Applied before the snapshot is handed over, because the snapshot has to carry the serial
    // this call returns.
    const std::uint64_t serial = session.applySceneSelection(primary, paths, false);
    session.replaceSceneSelectionSnapshot(std::move(snapshot), serial);
    if (!session.inspector().target().projectAsset) stores_.presentation.selectPrim(primary, paths);
}

}  // namespace tovel::editor

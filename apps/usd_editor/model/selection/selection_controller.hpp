#pragma once

// The scene selection against the stage: lookups in the stage index, the
// inspector's snapshot of a selection, choosing a project asset for the
// inspector, and keeping the selection on prims that still exist after a new
// stage. GUI thread only.
//
// Reconciling keeps the selected prims the stage still has (by prim or
// entity path); a vanished primary falls back to "/World", else the stage's
// first prim; when nothing is left the fallback alone is selected. The
// presentation store follows unless the inspector shows a project asset.

#include <string>
#include <vector>

#include <QObject>

#include "apps/usd_editor/model/document/client_document_state.hpp"
#include "apps/usd_editor/model/stores/scheduler.hpp"
#include "apps/usd_editor/model/stores/selection_stores.hpp"
#include "apps/usd_editor/model/stores/stage_store.hpp"

namespace tovel::editor {

class SelectionController {
public:
    struct Stores {
        const StageStore& stage;
        const EditorClientDocumentState& document;
        EditorSessionState& session;
        EditorPresentationStore& presentation;
    };

    SelectionController(Stores stores, const MonotonicClock& clock) : stores_(stores), clock_(clock) {}

    // By prim path, then by entity path; null when the stage has neither.
    const UsdPrimDetail* prim(const std::string& path) const;
    bool stageContainsPrim(const std::string& path) const { return prim(path) != nullptr; }
    EditorSelectionSnapshot selectionSnapshot(const std::string& primaryPath,
                                              const std::vector<std::string>& paths) const;
    bool isStorePreviewPath(const std::string& path) const;
    void selectProjectAsset(ProjectAssetSelectionKind kind, const std::string& key);
    void reconcileSessionSelectionWithStage();

private:
    Stores stores_;
    const MonotonicClock& clock_;
    // The context of the selection timing's next-run-loop line: it dies with
    // the controller.
    QObject timingContext_;
};

}  // namespace tovel::editor

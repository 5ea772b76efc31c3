#pragma once

// Everything the hierarchy and layers panes ask of the editor model, as
// calls the panes make without knowing where they go. `hierarchyPaneActions`
// binds them to an EditorModel; tests bind them to recorders.
//
// `editQueueConnected` says whether the queue-backed calls reach a real
// edit queue; a set of actions without one does nothing for them, so a pane
// built over it is safe to click. The model's binding connects them all but
// the material assignment and the web links, which only log.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "apps/usd_editor/project_assets/scene_asset_drops.hpp"
#include "apps/usd_editor/records/scene_client_records.hpp"
#include "apps/usd_editor/records/stage_records.hpp"

namespace tovel::editor {

class EditorModel;

struct HierarchyPaneActions {
    bool editQueueConnected = false;

    // Prims.
    std::function<std::string()> addPrimParentPath;
    // Names, queues and submits an `add` under the parent.
    std::function<void(const std::string& primitiveKind, const std::string& baseName, const std::string& parentPath)>
        addPrim;
    std::function<void(const std::string& path)> deletePrim;
    std::function<void(const std::string& path)> duplicatePrim;
    std::function<void(const std::string& path)> renamePrim;
    std::function<void(const std::vector<std::string>& sources, const std::string& target)> reparentPrims;
    std::function<void(const std::string& path, const std::optional<std::string>& layer)> resetOverride;
    std::function<void(const std::string& path)> openOnWeb;
    std::function<void(const std::string& path)> copyWebLink;
    // Frames the selection in the viewport.
    std::function<void()> frameSelection;
    // A payload dropped on a row (store behaviour buy, reparenting allowed).
    std::function<void(const std::string& target, const std::string& payload)> assetDrop;
    // Files dropped on a row from the desktop: imported into the project and
    // placed under the row's prim. Files win over any text the drag carries.
    std::function<void(const std::string& target, const std::vector<std::string>& files)> fileDrop;

    // Other clients.
    std::function<std::map<std::string, std::vector<RemoteSelectionPresence>>()> remoteSelectionPresencesByPath;
    std::function<std::map<std::string, std::vector<RemoteSelectionPresence>>()> layerPresenceSnapshot;

    // Layers.
    std::function<void(const std::string& name)> addLayer;
    std::function<void(const UsdLayerInfo&)> setActiveLayer;
    std::function<void(const UsdLayerInfo&, bool muted)> setLayerMuted;
    std::function<bool(const UsdLayerInfo&)> canMergeLayerDown;
    std::function<void(const UsdLayerInfo&)> confirmMergeLayerDown;
    std::function<void(const UsdLayerInfo&)> confirmClearLayer;
    std::function<void(const UsdLayerInfo&)> confirmRemoveLayer;
    std::function<void(const UsdLayerInfo&)> removeLayer;
    std::function<void(const UsdLayerInfo&, int visibleIndex)> moveLayer;
};

HierarchyPaneActions hierarchyPaneActions(EditorModel& model);

// The drop services of the model (shared with the viewport's drops).
SceneAssetDropServices sceneAssetDropServices(EditorModel& model);

}  // namespace tovel::editor

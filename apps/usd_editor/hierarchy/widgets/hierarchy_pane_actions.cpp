#include "apps/usd_editor/hierarchy/widgets/hierarchy_pane_actions.hpp"

#include <memory>

#include "apps/usd_editor/hierarchy/hierarchy_edits.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"

namespace tovel::editor {

namespace {

// The calls whose model members come with the edit pipeline. Each notes
// once in the model's log that it went nowhere; none changes state.
template <class... Args>
std::function<void(Args...)> notConnected(EditorModel& model, std::string what) {
    return [&model, what](Args...) { model.log("hierarchy: " + what + " is not connected to the edit queue yet"); };
}

}  // namespace

SceneAssetDropServices sceneAssetDropServices(EditorModel& model) {
    SceneAssetDropServices services;
    services.snapshot = [&model]() -> const EditorClientDocumentSnapshot& { return *model.clientDocument().snapshot(); };
    services.configuration = [&model]() -> const EditorConfiguration& { return model.configuration(); };
    services.historyPreview = [&model] { return model.workspaceHistoryPreview().has_value(); };
    services.setStatus = [&model](std::string status) { model.setStatus(std::move(status)); };
    services.queue = [&model](AtomicOperation operation) { model.queue(operation); };
    services.submitNextOperation = [&model] { model.submitNextOperation(); };
    services.uniquePrimName = [](const std::string& base, const std::string&, std::set<std::string>&) { return base; };
    services.applyMaterialAsset = notConnected<const std::string&, const std::string&>(model, "applyMaterialAsset");
    services.reparentPrims =
        notConnected<const std::vector<std::string>&, const std::string&>(model, "reparentPrims");
    return services;
}

HierarchyPaneActions hierarchyPaneActions(EditorModel& model) {
    HierarchyPaneActions actions;
    auto drops = std::make_shared<SceneAssetDrops>(sceneAssetDropServices(model));
    actions.assetDrop = [drops](const std::string& target, const std::string& payload) {
        drops->handleSceneAssetDropPayload(payload, target, StoreDropBehavior::buy, std::nullopt, true);
    };
    // To connect at merge: model.addPrimParentPath() (until then the
    // selected prim, else /World), the prim commands and the layer operations.
    actions.addPrimParentPath = [&model] {
        const std::string& primary = model.session().sceneSelection().primaryPath();
        return primary.empty() ? std::string("/World") : primary;
    };
    actions.addPrim = notConnected<const std::string&, const std::string&, const std::string&>(model, "addPrim");
    actions.deletePrim = notConnected<const std::string&>(model, "deletePrim");
    actions.duplicatePrim = notConnected<const std::string&>(model, "duplicatePrim");
    actions.renamePrim = notConnected<const std::string&>(model, "renamePrim");
    actions.reparentPrims =
        notConnected<const std::vector<std::string>&, const std::string&>(model, "reparentPrims");
    actions.resetOverride = [&model](const std::string& path, const std::optional<std::string>& layer) {
        // The override is removed in the layer that holds it, so that layer
        // becomes the edit target first; a refused switch queues nothing.
        if (!model.activateLayerForOverride(layer.value_or(""))) return;
        model.queue(AtomicOperation{hierarchyResetOverrideOperation(path)});
        model.submitNextOperation();
    };
    actions.openOnWeb = notConnected<const std::string&>(model, "openOnWeb");
    actions.copyWebLink = notConnected<const std::string&>(model, "copyWebLink");
    actions.frameSelection = [&model] { model.session().viewport().frameViewport(EditorViewportFrameTarget::selection); };
    actions.remoteSelectionPresencesByPath = [&model] { return model.remoteSelectionPresencesByPath(); };
    actions.layerPresenceSnapshot = [&model] { return model.layerPresenceSnapshot(); };
    actions.addLayer = [&model](const std::string& name) { model.addLayer(name); };
    actions.setActiveLayer = [&model](const UsdLayerInfo& layer) { model.setActiveLayer(layer); };
    actions.setLayerMuted = [&model](const UsdLayerInfo& layer, bool muted) { model.setLayerMuted(layer, muted); };
    actions.canMergeLayerDown = [&model](const UsdLayerInfo& layer) { return model.canMergeLayerDown(layer); };
    actions.confirmMergeLayerDown = [&model](const UsdLayerInfo& layer) { model.confirmMergeLayerDown(layer); };
    actions.confirmClearLayer = [&model](const UsdLayerInfo& layer) { model.confirmClearLayer(layer); };
    actions.confirmRemoveLayer = [&model](const UsdLayerInfo& layer) { model.confirmRemoveLayer(layer); };
    actions.removeLayer = [&model](const UsdLayerInfo& layer) { model.layerStack().removeLayer(layer); };
    actions.moveLayer = [&model](const UsdLayerInfo& layer, int visibleIndex) {
        model.moveLayerToVisibleIndex(layer, visibleIndex);
    };
    return actions;
}

}  // namespace tovel::editor

#include "apps/usd_editor/hierarchy/widgets/hierarchy_pane_actions.hpp"

#include <memory>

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
    // To connect at merge: model.queue(_:), model.submitNextOperation(),
    // model.uniquePrimName(base:parentPath:reservedPaths:),
    // model.applyMaterialAsset(path:to:), model.reparentPrims(sourcePaths:onto:).
    services.queue = notConnected<AtomicOperation>(model, "queue");
    services.submitNextOperation = notConnected<>(model, "submitNextOperation");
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
    actions.resetOverride =
        notConnected<const std::string&, const std::optional<std::string>&>(model, "resetOverride");
    actions.openOnWeb = notConnected<const std::string&>(model, "openOnWeb");
    actions.copyWebLink = notConnected<const std::string&>(model, "copyWebLink");
    actions.frameSelection = [&model] { model.session().viewport().frameViewport(EditorViewportFrameTarget::selection); };
    actions.remoteSelectionPresencesByPath = [] { return std::map<std::string, std::vector<RemoteSelectionPresence>>{}; };
    actions.layerPresenceSnapshot = [] { return std::map<std::string, std::vector<RemoteSelectionPresence>>{}; };
    actions.addLayer = notConnected<const std::string&>(model, "addLayer");
    actions.setActiveLayer = notConnected<const UsdLayerInfo&>(model, "setActiveLayer");
    actions.setLayerMuted = notConnected<const UsdLayerInfo&, bool>(model, "setLayerMuted");
    actions.canMergeLayerDown = [](const UsdLayerInfo&) { return false; };
    actions.confirmMergeLayerDown = notConnected<const UsdLayerInfo&>(model, "confirmMergeLayerDown");
    actions.confirmClearLayer = notConnected<const UsdLayerInfo&>(model, "confirmClearLayer");
    actions.confirmRemoveLayer = notConnected<const UsdLayerInfo&>(model, "confirmRemoveLayer");
    actions.removeLayer = notConnected<const UsdLayerInfo&>(model, "removeLayer");
    actions.moveLayer = notConnected<const UsdLayerInfo&, int>(model, "moveLayer");
    return actions;
}

}  // namespace tovel::editor

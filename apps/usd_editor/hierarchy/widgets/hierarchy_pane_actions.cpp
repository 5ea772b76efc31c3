/*
 * Turns one EditorModel into the two sets of callbacks that the panes and the asset drops call.
 * Nearly every callback captures the model by reference and forwards to it, so the model has to
 * outlive both sets and their copies. Adding a prim and resetting an override build their
 * operation here, queue it and then submit it; the other edits are left to a model method. A
 * payload dropped on a row takes a longer path, through a SceneAssetDrops built on the same
 * services.
 */
#include "apps/usd_editor/hierarchy/widgets/hierarchy_pane_actions.hpp"

#include <memory>

#include "apps/usd_editor/hierarchy/hierarchy_edits.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"

namespace tovel::editor {

namespace {

// The calls the model has no member for yet (material assignment, web
// links). Each notes in the model's log that it went nowhere; none changes
// state.
template <class... Args>
std::function<void(Args...)> notConnected(EditorModel& model, std::string what) {
    // The name is copied into the callback because the parameter is gone when it runs. The
    // arguments are accepted and dropped, and callers must spell out Args since no parameter lets
    // it be deduced.
    return [&model, what](Args...) { model.log("hierarchy: " + what + " is not connected yet"); };
}

}  // namespace

SceneAssetDropServices sceneAssetDropServices(EditorModel& model) {
    SceneAssetDropServices services;
    // The written return type makes the lambda hand out a reference; without it each call would
    // copy the snapshot. The pointer is fetched at every call, and a snapshot has to exist by
    // then.
    services.snapshot = [&model]() -> const EditorClientDocumentSnapshot& { return *model.clientDocument().snapshot(); };
    services.configuration = [&model]() -> const EditorConfiguration& { return model.configuration(); };
    // Only whether a preview exists gets through, not the preview itself.
    services.historyPreview = [&model] { return model.workspaceHistoryPreview().has_value(); };
    services.setStatus = [&model](std::string status) { model.setStatus(std::move(status)); };
    // Queues without submitting, so the code using these services must call submitNextOperation as
    // well.
    services.queue = [&model](AtomicOperation operation) { model.queue(operation); };
    services.submitNextOperation = [&model] { model.submitNextOperation(); };
    // The reserved set is passed on by reference, so the lambda works on the caller's own set and
    // not on a copy.
    services.uniquePrimName = [&model](const std::string& base, const std::string& parentPath,
                                       std::set<std::string>& reservedPaths) {
        return model.uniquePrimName(base, parentPath, reservedPaths);
    };
    services.applyMaterialAsset = [&model](const std::string& materialPath, const std::string& targetPath) {
        model.applyMaterialAsset(materialPath, targetPath);
    };
    services.reparentPrims = [&model](const std::vector<std::string>& sources, const std::string& target) {
        model.reparentPrims(sources, target);
    };
    services.dropStoreItem = [&model](const std::string& uri, const std::string& onto, const Translation& at) {
        model.dropStoreItem(uri, onto, at);
    };
    services.previewStoreItem = [&model](const std::string& uri, const std::string& onto, const Translation& at) {
        model.previewStoreItem(uri, onto, at);
    };
    return services;
}

HierarchyPaneActions hierarchyPaneActions(EditorModel& model) {
    HierarchyPaneActions actions;
    // Shared ownership keeps the drop handler alive after this function returns, and lets
    // std::function, which needs a copyable callable, hold it. Copies of the actions share the one
    // handler.
    auto drops = std::make_shared<SceneAssetDrops>(sceneAssetDropServices(model));
    actions.assetDrop = [drops](const std::string& target, const std::string& payload) {
        // The pane gives the target first, the handler wants the payload first. Both are strings,
        // so the compiler would not notice a swap.
        drops->handleSceneAssetDropPayload(payload, target, StoreDropBehavior::buy, std::nullopt, true);
    };
    actions.fileDrop = [&model](const std::string& target, const std::vector<std::string>& files) {
        // Each file gets a fresh request and is imported in the order given; an empty list does
        // nothing.
        for (const std::string& file : files) {
            ImportRequest request;
            request.onto = target;
            model.importProjectAssetFile(file, request);
        }
    };
    actions.editQueueConnected = true;
    actions.addPrimParentPath = [&model] { return model.addPrimParentPath(); };
    actions.addPrim = [&model](const std::string& primitiveKind, const std::string& baseName,
                               const std::string& parentPath) {
        // Starts empty on every call, since a single prim is added and no other new name has to be
        // kept clear of.
        std::set<std::string> reserved;
        const std::string name = model.uniquePrimName(baseName, parentPath, reserved);
        // The name has to be settled first because the operation carries it, and the operation has
        // to be queued before the submit.
        model.queue(AtomicOperation{hierarchyAddPrimOperation(primitiveKind, name, parentPath)});
        model.submitNextOperation();
    };
    actions.deletePrim = [&model](const std::string& path) { model.deletePrim(path); };
    actions.duplicatePrim = [&model](const std::string& path) { model.duplicatePrim(path); };
    actions.renamePrim = [&model](const std::string& path) { model.renamePrim(path); };
    actions.reparentPrims = [&model](const std::vector<std::string>& sources, const std::string& target) {
        model.reparentPrims(sources, target);
    };
    // A missing layer reaches the model as an empty string; the model's answer decides whether the
    // reset goes on.
    actions.resetOverride = [&model](const std::string& path, const std::optional<std::string>& layer) {
        // The override is removed in the layer that holds it, so that layer
        // becomes the edit target first; a refused switch queues nothing.
        if (!model.activateLayerForOverride(layer.value_or(""))) return;
        model.queue(AtomicOperation{hierarchyResetOverrideOperation(path)});
        model.submitNextOperation();
    };
    // A logging callback is bound because calling an empty std::function throws.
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
    // Goes straight to the layer stack, unlike confirmRemoveLayer above, which calls the model's
    // own method.
    actions.removeLayer = [&model](const UsdLayerInfo& layer) { model.layerStack().removeLayer(layer); };
    actions.moveLayer = [&model](const UsdLayerInfo& layer, int visibleIndex) {
        model.moveLayerToVisibleIndex(layer, visibleIndex);
    };
    return actions;
}

}  // namespace tovel::editor

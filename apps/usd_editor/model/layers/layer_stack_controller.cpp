/*
 * Turns layer requests into queued atomic operations and keeps the active layer valid. A request
 * passes its guards, asks for confirmation where content or the stack is at stake, may update the
 * pane's list at once, and ends in finishLayerEdit, which queues and submits. Two lists are in
 * play: the stage's own layers, which this code only reads, and the pane's list, which it
 * rearranges ahead of the result. Changes of the active layer to another one go through
 * switchActiveLayer, which renews the edit client around the change.
 */
#include "apps/usd_editor/model/layers/layer_stack_controller.hpp"

#include <algorithm>

#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {
namespace {

constexpr const char* kLayersDisabled = "USD layers are disabled in this build";

// An unset system flag counts as false, so such a layer is treated as an ordinary one.
bool isWorkspaceEditLayer(const UsdLayerInfo& layer) { return layer.system.value_or(false); }

std::string displayName(const UsdLayerInfo& layer) {
    if (!layer.name.empty()) return layer.name;
    return layer.root ? "Root Layer" : "Layer";
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// Trailing slashes are dropped first, so "/a/scene.usda/" gives "scene.usda"; text without a slash
// is returned whole. The loop keeps at least one character, and "/" alone gives an empty name.
std::string lastPathComponent(const std::string& uri) {
    std::string_view text = uri;
    while (text.size() > 1 && text.back() == '/') text.remove_suffix(1);
    const auto slash = text.rfind('/');
    return std::string(slash == std::string_view::npos ? text : text.substr(slash + 1));
}

}  // namespace

// An empty workspace shares its key with "main": project "p1" at "/work/p1" gives
// "VornEditor.activeLayer|p1|/work/p1|main" for both. Changing the format would orphan the choices
// already stored under it.
std::string activeLayerPreferenceKey(std::string_view projectId, std::string_view projectPath,
                                     std::string_view workspace) {
    return "VornEditor.activeLayer|" + std::string(projectId) + "|" + std::string(projectPath) + "|" +
           (workspace.empty() ? std::string("main") : std::string(workspace));
}

// Says whether opinions may be written into the layer; the root layer qualifies. activationRefusal
// tests the same three conditions to name the reason, so the two must change together.
bool layerIsEditable(const UsdLayerInfo& layer) {
    return layer.writable && !isWorkspaceEditLayer(layer) && !layer.muted;
}

// Says whether the layer's place or state in the stack may change. The root is excluded, but a
// muted layer is not, since otherwise it could never be unmuted.
bool layerIsRestructurable(const UsdLayerInfo& layer) {
    return !layer.root && layer.writable && !isWorkspaceEditLayer(layer);
}

// Prefers the first editable sublayer in stage order. The second pass can then only find a root
// layer, as every editable sublayer would have been taken by the first. An empty result means that
// nothing can be edited.
std::string LayerStackController::defaultEditLayerIdentifier() const {
    const auto& layers = stores_.stage.stage().layers;
    for (const UsdLayerInfo& layer : layers) {
        if (!layer.root && layerIsEditable(layer)) return layer.identifier;
    }
    for (const UsdLayerInfo& layer : layers) {
        if (layerIsEditable(layer)) return layer.identifier;
    }
    return "";
}

// Answers whether a layer edit may start now, and sets the status itself when it refuses, so
// callers just return. A history preview refuses before any transition is looked at.
bool LayerStackController::canBeginLayerMutation() {
    if (stores_.history.preview()) {
        stores_.status.setStatus(kHistoryPreviewReadOnly);
        return false;
    }
    // This must stay ahead of the next test: a seamless workspace transition allows edits even
    // while the stage is refreshing with its viewport preserved.
    if (stores_.transitions.seamlessWorkspaceTransitionInFlight()) return true;
    // Both conditions are needed to refuse; a stage refresh alone does not block layer edits.
    if (stores_.transitions.preserveViewportDuringTransition() && stores_.transitions.stageRefreshInFlight()) {
        stores_.status.setStatus("Finish opening the project before editing layers");
        return false;
    }
    return true;
}

// True means refused, with the status already set. Callers pass the texts so that the same rule
// can speak of removing, moving or muting.
bool LayerStackController::refusedUnlessRestructurable(const UsdLayerInfo& layer, const char* workspaceText,
                                                       const char* rootText) {
    if (layerIsRestructurable(layer)) return false;
    stores_.status.setStatus(isWorkspaceEditLayer(layer) ? workspaceText : rootText);
    return true;
}

bool LayerStackController::refusedWhileLayersDisabled() {
    if (stores_.stage.stage().usdLayersEnabled) return false;
    stores_.status.setStatus(kLayersDisabled);
    return true;
}

// The answer may come after this object has gone, and the actions passed in hold a raw `this`, so
// the weak flag is tested before they run. Declining does nothing and sets no status.
void LayerStackController::confirm(ConfirmRequest question, std::function<void()> onConfirm) {
    if (!hooks_.confirm) return;  // nobody to ask: nothing is done
    hooks_.confirm(question, [alive = std::weak_ptr<int>(alive_), onConfirm = std::move(onConfirm)](bool confirmed) {
        if (confirmed && !alive.expired()) onConfirm();
    });
}

// Shared last step of the layer edits. The in-flight state is read before the submit call, so the
// text tells whether an earlier submission was already running: "Queued" if so, "Pending" if not.
void LayerStackController::finishLayerEdit(LayerAtomicOperation operation, const char* queuedStatus,
                                           const char* pendingStatus) {
    services_.queue.queue(AtomicOperation(std::move(operation)));
    stores_.status.setStatus(services_.queue.submitInFlight() ? queuedStatus : pendingStatus);
    services_.queue.submitNextOperation();
}

void LayerStackController::addLayer(std::string_view name) {
    if (refusedWhileLayersDisabled() || !canBeginLayerMutation()) return;
    // The trimmed name is the one queued, so " sky " adds "sky", and a name of spaces only is
    // turned away.
    const std::string trimmed(trimmedWhitespace(name));
    if (trimmed.empty()) {
        stores_.status.setStatus("Layer name required");
        return;
    }
    const StageInspection& stage = stores_.stage.stage();
    // A scene that needs no initialization gets its layer without a question; only moving the
    // root's content into a base layer has to be confirmed.
    if (!stage.requiresLayerStackInitialization) {
        queueLayerAdd(trimmed, false);
        return;
    }
    confirm({"Start Using Layers?",
             "This scene currently stores all of its content directly in " + lastPathComponent(stage.sceneUri) +
                 ". To add " + quoted(trimmed) +
                 ", Vorn must first move that content into a new child layer named base.usda. This is a one-time "
                 "change; the new layer will be added above it.",
             "Move Content and Add Layer", false},
            [this, trimmed] { queueLayerAdd(trimmed, true); });
}

// The root move and the new layer travel in one operation, so they are queued and submitted
// together. The pane is left alone, because the new layer has no identifier yet at this point.
void LayerStackController::queueLayerAdd(const std::string& name, bool moveRootContentToBaseLayer) {
    LayerAtomicOperation operation;
    operation.kind = LayerOperationKind::add;
    operation.name = name;
    operation.moveRootContentToBaseLayer = moveRootContentToBaseLayer;
    finishLayerEdit(std::move(operation), "Queued layer edit", "Pending layer edit");
}

// A layer that can't be removed is refused before the question is shown. Whether layers are
// enabled and an edit may begin is tested by removeLayer, at the time of the answer.
void LayerStackController::confirmRemoveLayer(const UsdLayerInfo& layer) {
    if (refusedUnlessRestructurable(layer, "Workspace edit layer cannot be removed", "Root layer cannot be removed")) return;
    const std::string name = layer.name.empty() ? "Layer" : layer.name;
    confirm({"Remove Layer?", "Remove " + quoted(name) + " from the stack? The layer file will remain in the project.",
             "Remove Layer", true},
            [this, layer] { removeLayer(layer); });
}

void LayerStackController::removeLayer(const UsdLayerInfo& layer) {
    if (refusedWhileLayersDisabled() || !canBeginLayerMutation()) return;
    if (refusedUnlessRestructurable(layer, "Workspace edit layer cannot be removed", "Root layer cannot be removed")) return;
    // The row leaves the pane before the operation is submitted, and only after every guard has
    // passed, so a refusal leaves the pane as it was.
    removeLayerFromPresentation(layer.identifier);
    LayerAtomicOperation operation;
    operation.kind = LayerOperationKind::remove;
    operation.identifier = layer.identifier;
    finishLayerEdit(std::move(operation), "Queued layer removal", "Pending layer removal");
}

// Unlike removal, clearing is open to the root layer, because layerIsEditable accepts it; a muted
// layer is turned away. The layer keeps its place, so the pane's list is not touched.
void LayerStackController::confirmClearLayer(const UsdLayerInfo& layer) {
    if (!canBeginLayerMutation()) return;
    if (!layerIsEditable(layer)) {
        stores_.status.setStatus("That layer cannot be cleared");
        return;
    }
    const std::string name = quoted(displayName(layer));
    const std::string text = layer.root ? "Remove authored root opinions from " + name +
                                              "? The sublayer stack and layer state will be kept."
                                        : "Remove authored opinions from " + name +
                                              "? The layer file will remain in the stack.";
    confirm({"Clear Layer?", text, "Clear Layer", true}, [this, identifier = layer.identifier] {
        LayerAtomicOperation operation;
        operation.kind = LayerOperationKind::clear;
        operation.identifier = identifier;
        finishLayerEdit(std::move(operation), "Queued layer clear", "Pending layer clear");
    });
}

// "Below" means the next row in the pane's order, not the stage's. For the rows root, A, B it
// gives B for A, and none for B or for a layer that is not in the pane. The result is a copy, so
// it outlives later changes to the list.
std::optional<UsdLayerInfo> LayerStackController::layerBelow(const UsdLayerInfo& layer) const {
    const auto& layers = stores_.stage.layerPaneLayers();
    const auto found = std::find_if(layers.begin(), layers.end(),
                                    [&](const UsdLayerInfo& each) { return each.identifier == layer.identifier; });
    // The first test guards the second: std::next must not be applied to the end iterator.
    if (found == layers.end() || std::next(found) == layers.end()) return std::nullopt;
    return *std::next(found);
}

bool LayerStackController::canMergeLayerDown(const UsdLayerInfo& layer) const {
    // Muting is tested separately, since a muted layer still counts as restructurable. The layer
    // below must be editable, and the root is ruled out as a target although it may be editable
    // itself.
    if (!layerIsRestructurable(layer) || layer.muted) return false;
    const auto below = layerBelow(layer);
    return below && layerIsEditable(*below) && !below->root;
}

void LayerStackController::confirmMergeLayerDown(const UsdLayerInfo& layer) {
    // The missing neighbour is looked for first, so that having no lower layer and having an
    // unsuitable one get different texts.
    const auto below = layerBelow(layer);
    if (!below) {
        stores_.status.setStatus("No lower layer to merge into");
        return;
    }
    if (!canMergeLayerDown(layer)) {
        stores_.status.setStatus("No editable layer below to merge into");
        return;
    }
    const std::string upper = quoted(displayName(layer));
    const std::string lower = quoted(displayName(*below));
    confirm({"Merge Layer Down?",
             "Merge " + upper + " down into " + lower + "? " + upper +
                 " will be removed from the stack after its authored opinions are written into " + lower + ".",
             "Merge Down", true},
            [this, layer] { mergeLayerDown(layer); });
}

void LayerStackController::mergeLayerDown(const UsdLayerInfo& layer) {
    if (refusedWhileLayersDisabled() || !canBeginLayerMutation()) return;
    // The pane may have changed while the question was open, so the neighbour is checked again.
    // This has to come before the row is removed, because layerBelow finds the neighbour through
    // that row.
    if (!canMergeLayerDown(layer)) {
        stores_.status.setStatus("No editable layer below to merge into");
        return;
    }
    removeLayerFromPresentation(layer.identifier);
    LayerAtomicOperation operation;
    operation.kind = LayerOperationKind::mergeDown;
    // Only the upper layer is named in the operation; the lower one shown in the question is not
    // sent.
    operation.identifier = layer.identifier;
    finishLayerEdit(std::move(operation), "Queued layer merge", "Pending layer merge");
}

// The direction is handed on unread, so its wording is a contract with whoever applies the
// operation. moveLayerToVisibleIndex uses the form "index:" plus a number. The pane's list is not
// changed here.
void LayerStackController::moveLayer(const UsdLayerInfo& layer, const std::string& direction) {
    if (refusedWhileLayersDisabled() || !canBeginLayerMutation()) return;
    if (refusedUnlessRestructurable(layer, "Workspace edit layer cannot be moved", "Root layer cannot be moved")) return;
    LayerAtomicOperation operation;
    operation.kind = LayerOperationKind::move;
    operation.identifier = layer.identifier;
    operation.direction = direction;
    finishLayerEdit(std::move(operation), "Queued layer move", "Pending layer move");
}

// Moves the row in the pane at once, then queues the same move through moveLayer. The guards that
// moveLayer has are run here first too, since by the time it is called the pane has already been
// rearranged.
void LayerStackController::moveLayerToVisibleIndex(const UsdLayerInfo& layer, std::int64_t visibleIndex) {
    if (refusedWhileLayersDisabled() || !canBeginLayerMutation()) return;
    if (refusedUnlessRestructurable(layer, "Workspace edit layer cannot be moved", "Root layer cannot be moved")) return;
    std::vector<UsdLayerInfo> layers = stores_.stage.layerPaneLayers();
    const auto found = std::find_if(layers.begin(), layers.end(),
                                    [&](const UsdLayerInfo& each) { return each.identifier == layer.identifier; });
    if (found == layers.end()) return;
    const auto current = static_cast<std::int64_t>(found - layers.begin());
    const auto count = static_cast<std::int64_t>(layers.size());
    // The root, when the pane lists it, is taken to hold row 0, so no other layer may be placed
    // above row 1.
    const std::int64_t base =
        std::any_of(layers.begin(), layers.end(), [](const UsdLayerInfo& each) { return each.root; }) ? 1 : 0;
    // Clamped to the rows a sublayer may take. For root, A, B, C, moving C to 0 gives target 1 and
    // the order root, C, A, B; moving A to 9 gives target 3 and the order root, B, C, A.
    const std::int64_t target = std::min(std::max(visibleIndex, base), std::max(count - 1, base));
    if (target == current) return;
    // The target is the row's place in the finished list. After the erase it is at most the new
    // size, so the insert position is valid, at the end as well.
    UsdLayerInfo moved = std::move(*found);
    layers.erase(found);
    layers.insert(layers.begin() + target, std::move(moved));
    stores_.stage.setLayerPaneLayers(std::move(layers));
    // The index sent leaves the root out: target 1 below a root becomes "index:0".
    moveLayer(layer, "index:" + std::to_string(target - base));
}

void LayerStackController::setLayerMuted(const UsdLayerInfo& layer, bool muted) {
    if (refusedWhileLayersDisabled() || !canBeginLayerMutation()) return;
    if (refusedUnlessRestructurable(layer, "Workspace edit layer is always enabled", "Root layer is always enabled")) return;
    // The pane is updated first, so the search for a new active layer below already sees the new
    // state.
    presentLayerMuted(layer.identifier, muted);
    // A muted layer can't be edited, so muting the active one moves editing to the first editable
    // row in pane order. Here the root is taken if it comes first, while
    // defaultEditLayerIdentifier prefers sublayers. With no candidate the identifier becomes empty
    // and the stored choice is removed.
    if (muted && layer.identifier == stores_.stage.activeLayerIdentifier()) {
        std::string next;
        for (const UsdLayerInfo& each : stores_.stage.layerPaneLayers()) {
            if (layerIsEditable(each) && each.identifier != layer.identifier) {
                next = each.identifier;
                break;
            }
        }
        switchActiveLayer(next);
    }
    LayerAtomicOperation operation;
    operation.kind = LayerOperationKind::mute;
    operation.identifier = layer.identifier;
    operation.muted = muted;
    finishLayerEdit(std::move(operation), "Queued layer visibility edit", "Pending layer visibility edit");
}

void LayerStackController::presentLayerMuted(const std::string& identifier, bool muted) {
    std::vector<UsdLayerInfo> layers = stores_.stage.layerPaneLayers();
    const auto found = std::find_if(layers.begin(), layers.end(),
                                    [&](const UsdLayerInfo& each) { return each.identifier == identifier; });
    // An unknown layer or an unchanged state leaves the store alone, so no needless list is set.
    if (found == layers.end() || found->muted == muted) return;
    found->muted = muted;
    stores_.stage.setLayerPaneLayers(std::move(layers));
}

void LayerStackController::removeLayerFromPresentation(const std::string& identifier) {
    std::vector<UsdLayerInfo> layers = stores_.stage.layerPaneLayers();
    // Nothing is set when no row matched, so calling this for a layer that is already gone has no
    // effect.
    if (std::erase_if(layers, [&](const UsdLayerInfo& each) { return each.identifier == identifier; }) == 0) return;
    stores_.stage.setLayerPaneLayers(std::move(layers));
}

// An empty text means the layer may be activated. The order decides which reason is told: a layer
// that is both muted and read-only is reported as muted.
std::string LayerStackController::activationRefusal(const UsdLayerInfo& layer) {
    if (layer.muted) return "Enable that layer before editing it";
    if (isWorkspaceEditLayer(layer)) return "Workspace edit layer is hidden";
    if (!layer.writable) return "That layer is read-only";
    return "";
}

// Choosing a layer queues no operation, so canBeginLayerMutation is not asked, and the choice
// works during a history preview as well.
void LayerStackController::setActiveLayer(const UsdLayerInfo& layer) {
    if (refusedWhileLayersDisabled()) return;
    if (const std::string refusal = activationRefusal(layer); !refusal.empty()) {
        stores_.status.setStatus(refusal);
        return;
    }
    switchActiveLayer(layer.identifier);
    publishPresence();
    stores_.status.setStatus("Editing " + displayName(layer));
}

// Returns true when the edit may go ahead on the active layer: an empty identifier, or the one
// already active, needs no switch. Otherwise the layer is looked up in the stage's list, not the
// pane's. A successful switch sets no status and publishes no presence, unlike setActiveLayer.
bool LayerStackController::activateLayerForOverride(const std::string& identifier) {
    if (identifier.empty() || identifier == stores_.stage.activeLayerIdentifier()) return true;
    const auto& layers = stores_.stage.stage().layers;
    const auto found = std::find_if(layers.begin(), layers.end(),
                                    [&](const UsdLayerInfo& each) { return each.identifier == identifier; });
    if (found == layers.end()) {
        stores_.status.setStatus("Override layer not found");
        return false;
    }
    if (const std::string refusal = activationRefusal(*found); !refusal.empty()) {
        stores_.status.setStatus(refusal);
        return false;
    }
    switchActiveLayer(identifier);
    return true;
}

// Brings the active layer into line with the stage. When layers are disabled or the stage lists
// none, the identifier is emptied but the stored preference stays, since persistActiveLayer is not
// reached.
void LayerStackController::reconcileActiveLayer() {
    const StageInspection& stage = stores_.stage.stage();
    if (!stage.usdLayersEnabled) {
        stores_.stage.setActiveLayerIdentifier("");
        stores_.hierarchyView.setShowLayerPane(false);
        return;
    }
    if (stage.layers.empty()) {
        stores_.stage.setActiveLayerIdentifier("");
        return;
    }
    const std::string& active = stores_.stage.activeLayerIdentifier();
    // The active layer is kept only while it is still in the stage and editable; one that was
    // removed, muted or made read-only gives way to the default.
    const bool keep = !active.empty() && std::any_of(stage.layers.begin(), stage.layers.end(), [&](const auto& each) {
        return each.identifier == active && layerIsEditable(each);
    });
    // Saving is left to the next line, which runs in both cases, so the preference is written
    // once.
    if (!keep) switchActiveLayer(defaultEditLayerIdentifier(), true);
    persistActiveLayer();
}

// After an add, finds the new layer by comparing the stage with the identifiers noted earlier.
// With a and root noted and the stage now listing root, b, a, it activates b.
void LayerStackController::activateAddedLayerAfterRefreshIfNeeded() {
    const auto previous = services_.queue.pendingAddedLayerActivationPreviousIdentifiers();
    if (!previous) return;
    // Cleared before the search, so a later refresh can't activate a layer for the same add again.
    services_.queue.setPendingAddedLayerActivationPreviousIdentifiers(std::nullopt);
    for (const UsdLayerInfo& layer : stores_.stage.stage().layers) {
        if (layer.root || !layerIsEditable(layer) || previous->contains(layer.identifier)) continue;
        switchActiveLayer(layer.identifier);
        publishPresence();
        stores_.status.setStatus("Editing " + (layer.name.empty() ? std::string("Layer") : layer.name));
        break;
    }
    // Runs even if no new editable layer turned up, so a deferred switch is not left waiting; it
    // is skipped only when no add was pending.
    if (hooks_.continueDeferredScopeSwitchIfReady) hooks_.continueDeferredScopeSwitchIfReady();
}

// The key must be made of the same three values as in persistActiveLayer, or a saved choice would
// not be found.
std::string LayerStackController::storedActiveLayerIdentifier() const {
    return services_.defaults.text(activeLayerPreferenceKey(stores_.project.projectId(),
                                                            stores_.project.configuration().projectPath,
                                                            stores_.workspaces.currentWorkspace()))
        .value_or("");
}

// The old edit client is retired before the identifier changes, and a client is asked for only
// afterwards, when the store already holds the new layer. `persistAfterHelper` leaves the saving
// to the caller.
void LayerStackController::switchActiveLayer(const std::string& identifier, bool persistAfterHelper) {
    services_.helper.retirePersistentEditClient();
    stores_.stage.setActiveLayerIdentifier(identifier);
    if (!persistAfterHelper) persistActiveLayer();
    services_.helper.persistentEditClientForConfiguration();
}

void LayerStackController::persistActiveLayer() {
    const std::string key = activeLayerPreferenceKey(
        stores_.project.projectId(), stores_.project.configuration().projectPath, stores_.workspaces.currentWorkspace());
    const std::string& identifier = stores_.stage.activeLayerIdentifier();
    // No active layer is stored as a missing key, which storedActiveLayerIdentifier reads back as
    // an empty text.
    if (identifier.empty()) services_.defaults.remove(key);
    else services_.defaults.setText(key, identifier);
}

void LayerStackController::publishPresence() {
    services_.presence.publishLocalSelectionPresence(stores_.session.selection().paths);
}

}  // namespace tovel::editor

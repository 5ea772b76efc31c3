#pragma once

// The layer pane's operations on the open scene's USD layer stack: add,
// remove, clear, merge down, move, disable and enable a layer (each one layer
// edit through the edit queue, some shown in the pane at once), and the
// choice of the active layer, which is local: remembered per project,
// project folder and workspace in the settings file, and handed to the edit
// helper when it starts, so choosing another replaces the helper.
//
// A layer is editable when it is writable, not muted and not the workspace
// edit layer (`system`); restructurable (removable, movable, mutable) when it
// is also not the root. Every refusal only sets the status line.
//
// Confirmations go through the injected dialog; its answer may come later,
// and an answer that arrives after this controller is gone does nothing.
// GUI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "apps/usd_editor/model/edits/edit_queue_controller.hpp"
#include "apps/usd_editor/model/presence/selection_presence_publisher.hpp"
#include "apps/usd_editor/model/process/edit_helper_controller.hpp"
#include "apps/usd_editor/model/settings/user_defaults.hpp"
#include "apps/usd_editor/model/stores/history_preview_store.hpp"
#include "apps/usd_editor/model/stores/project_store.hpp"
#include "apps/usd_editor/model/stores/project_transition_store.hpp"
#include "apps/usd_editor/model/stores/selection_stores.hpp"
#include "apps/usd_editor/model/stores/stage_store.hpp"
#include "apps/usd_editor/model/stores/status_line_store.hpp"
#include "apps/usd_editor/model/stores/workspace_store.hpp"

namespace tovel::editor {

// One question for the user: `message` is the title, `informative` the text.
struct EditorConfirmation {
    std::string message;
    std::string informative;
    std::string confirmLabel;
    bool warning = false;
};
// Shows the question and calls back once with the answer.
using ConfirmDialog = std::function<void(const EditorConfirmation&, std::function<void(bool confirmed)>)>;

// "VornEditor.activeLayer|" + project id + "|" + project folder + "|" +
// workspace ("main" when empty).
std::string activeLayerPreferenceKey(std::string_view projectId, std::string_view projectPath,
                                     std::string_view workspace);

bool layerIsEditable(const UsdLayerInfo& layer);
bool layerIsRestructurable(const UsdLayerInfo& layer);

class LayerStackController {
public:
    struct Stores {
        StageStore& stage;
        StatusLineStore& status;
        const HistoryPreviewStore& history;
        const ProjectTransitionStore& transitions;
        const ProjectStore& project;
        const WorkspaceStore& workspaces;
        EditorSessionState& session;
    };
    struct Services {
        EditQueueController& queue;
        EditHelperController& helper;
        UserDefaults& defaults;
        SelectionPresencePublisher& presence;
    };
    struct Hooks {
        ConfirmDialog confirm;
        std::function<void()> continueDeferredScopeSwitchIfReady;
    };

    LayerStackController(Stores stores, Services services, Hooks hooks = {})
        : stores_(stores), services_(services), hooks_(std::move(hooks)) {}

    void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }

    // The first editable layer that is not the root, else the first editable
    // one, else "".
    std::string defaultEditLayerIdentifier() const;
    bool canBeginLayerMutation();

    void addLayer(std::string_view name);
    void queueLayerAdd(const std::string& name, bool moveRootContentToBaseLayer);
    void confirmRemoveLayer(const UsdLayerInfo& layer);
    void removeLayer(const UsdLayerInfo& layer);
    void confirmClearLayer(const UsdLayerInfo& layer);
    std::optional<UsdLayerInfo> layerBelow(const UsdLayerInfo& layer) const;
    bool canMergeLayerDown(const UsdLayerInfo& layer) const;
    void confirmMergeLayerDown(const UsdLayerInfo& layer);
    void mergeLayerDown(const UsdLayerInfo& layer);
    void moveLayer(const UsdLayerInfo& layer, const std::string& direction);
    // A drop on a row of the pane: the index sent counts among the non-root
    // layers.
    void moveLayerToVisibleIndex(const UsdLayerInfo& layer, std::int64_t visibleIndex);
    void setLayerMuted(const UsdLayerInfo& layer, bool muted);
    void presentLayerMuted(const std::string& identifier, bool muted);
    void removeLayerFromPresentation(const std::string& identifier);
    void setActiveLayer(const UsdLayerInfo& layer);
    bool activateLayerForOverride(const std::string& identifier);

    // After every stage load: keep the active layer while it is editable,
    // else take the default; then remember it.
    void reconcileActiveLayer();
    // After a refresh that follows an accepted layer add: the new layer
    // becomes the active one.
    void activateAddedLayerAfterRefreshIfNeeded();
    // The remembered choice of the open scope ("" when none), for a scope
    // being opened.
    std::string storedActiveLayerIdentifier() const;

private:
    bool refusedWhileLayersDisabled();
    // The workspace edit layer's text or the root's (or a read-only
    // layer's, which counts as the root's).
    bool refusedUnlessRestructurable(const UsdLayerInfo& layer, const char* workspaceText, const char* rootText);
    // The refusal text for an active-layer choice, or "" when allowed.
    static std::string activationRefusal(const UsdLayerInfo& layer);
    void switchActiveLayer(const std::string& identifier, bool persistAfterHelper = false);
    void persistActiveLayer();
    void publishPresence();
    void finishLayerEdit(LayerAtomicOperation operation, const char* queuedStatus, const char* pendingStatus);
    void confirm(EditorConfirmation question, std::function<void()> onConfirm);

    Stores stores_;
    Services services_;
    Hooks hooks_;
    // Held weakly by dialog answers: gone with the controller.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tovel::editor

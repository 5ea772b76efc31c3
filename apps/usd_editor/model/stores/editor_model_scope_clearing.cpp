// What the editor shows of one project, dropped when it leaves for another:
// nothing of the old project may stay on screen under the new one's name,
// be applied to it (drafts, uploads, setting edits), or be sent there.

#include "apps/usd_editor/model/assets/asset_descriptor_settings.hpp"
#include "apps/usd_editor/model/assets/hosted_asset_uploads.hpp"
#include "apps/usd_editor/model/assets/project_asset_operations.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/model/workspace/workspace_catalog_controller.hpp"
#include "apps/usd_editor/model/workspace/workspace_switch_controller.hpp"

namespace tovel::editor {

void EditorModel::clearProjectScopedPresentationForTransition() {
    deferred_->stopProjectAudioPreview();
    hostedUploads_->dropAllUploads();
    assetOperations_->dropRepliesInFlight();
    // The upload line goes idle, the rows and the pending creations go.
    workspaceSwitch_->clearProjectScopedPresentationForTransition();
    if (workspaceCatalog_) workspaceCatalog_->dropLoadsInFlight();

    session_->clearSceneSelection();
    if (session_->projectAssetSelection().selection()) session_->projectAssetSelection().clear();
    session_->viewportCommentMarkers().clear();
    presentation_->clearAssetSelection();
    livePropertyPreviewStore_->clear();
    deferred_->pendingViewportPropertyPreviews.clear();
    descriptorSettings_->clearPendingAssetDescriptorSettingEdits();

    stage_->setStage(StageInspection{});
    project_->setProjectAssets({});
    scheduleClientDocumentRebuild(false, true);
    project_->setProjectAssetCatalogLoading(true);

    // The switch has named the destination's workspace already; only the
    // old project's list goes.
    setWorkspaceState(workspaces_->currentWorkspace(), {}, true);
    project_->setWorkspaceCatalogLoading(true);
    project_->setWorkspaceCatalogError("");

    project_->setActiveSceneClients({});
    project_->setActiveAgents({});
    project_->setWorkspaceComments({});
    presence_->setRemoteSelectionPresencesByPath({});
    presence_->setRemoteLayerPresencesByIdentifier({});

    // A workspace switch of the old project that was still settling ends
    // with it, and the layer it kept goes.
    if (transitions_->seamlessWorkspaceTransitionInFlight()) {
        workspaceSwitch_->dropRetainedResults();
        transitions_->setSeamlessWorkspaceTransitionInFlight(false);
    }
    stage_->setActiveLayerIdentifier("");

    drafts_->setDrafts(ComponentDrafts{});
    drafts_->setWorldDrafts({});
}

}  // namespace tovel::editor

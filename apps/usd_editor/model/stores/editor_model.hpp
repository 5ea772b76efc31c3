#pragma once

// The one observable model of the editor window, as a composition root: it
// owns the services (HTTP, the worker threads, the client document builder,
// the preview caches), builds the stores (one observable concept each) and
// the controllers (one flow each), and wires their signals. It holds no
// state of its own: every member below is a store, a controller or a
// service, or forwards to one under the name the model has always offered,
// so callers read `model.revision()` whichever store keeps it.
//
// Lives on the GUI thread. Background work (the stage inspector run,
// decoding, snapshot building, retiring the edit helper) runs on threads the
// model owns and joins at teardown, before any store goes; results come back
// through GenerationalResults and are dropped when their generation moved on.
//
// Signals of the model are the stores' signals, forwarded; a view may
// connect to either.

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <QObject>

#include "apps/usd_editor/model/agent/agent_authoring_scope.hpp"
#include "apps/usd_editor/model/agent/agent_prompt_controller.hpp"
#include "apps/usd_editor/model/assets/asset_descriptor_settings.hpp"
#include "apps/usd_editor/model/assets/hosted_asset_uploads.hpp"
#include "apps/usd_editor/model/assets/project_asset_operations.hpp"
#include "apps/usd_editor/model/assets/store_operations.hpp"
#include "apps/usd_editor/model/background/deferred_tasks.hpp"
#include "apps/usd_editor/model/commands/component_commands.hpp"
#include "apps/usd_editor/model/commands/material_binding.hpp"
#include "apps/usd_editor/model/commands/material_creation.hpp"
#include "apps/usd_editor/model/commands/material_settings.hpp"
#include "apps/usd_editor/model/commands/world_settings.hpp"
#include "apps/usd_editor/model/collaboration/tool_line_handler.hpp"
#include "apps/usd_editor/model/collaboration/user_profile.hpp"
#include "apps/usd_editor/model/collaboration/tool_watcher.hpp"
#include "apps/usd_editor/model/integrations/link_actions.hpp"
#include "apps/usd_editor/model/integrations/code_editor_session.hpp"
#include "apps/usd_editor/model/integrations/runtime_debugger.hpp"
#include "apps/usd_editor/model/background/worker_threads.hpp"
#include "apps/usd_editor/model/browser/project_asset_uploads.hpp"
#include "apps/usd_editor/model/catalog/project_asset_list.hpp"
#include "apps/usd_editor/model/document/client_document_controller.hpp"
#include "apps/usd_editor/model/document/client_document_state.hpp"
#include "apps/usd_editor/model/edits/edit_queue_controller.hpp"
#include "apps/usd_editor/model/edits/edit_retries.hpp"
#include "apps/usd_editor/model/edits/gizmo_commits.hpp"
#include "apps/usd_editor/model/edits/instance_gates.hpp"
#include "apps/usd_editor/model/edits/local_stage_mirror.hpp"
#include "apps/usd_editor/model/edits/open_scene_round_trip.hpp"
#include "apps/usd_editor/model/edits/prim_batches.hpp"
#include "apps/usd_editor/model/edits/prim_commands.hpp"
#include "apps/usd_editor/model/edits/prim_naming.hpp"
#include "apps/usd_editor/model/edits/prim_paths.hpp"
#include "apps/usd_editor/model/edits/structural_overlay.hpp"
#include "apps/usd_editor/model/edits/submit_replies.hpp"
#include "apps/usd_editor/model/layers/layer_stack_controller.hpp"
#include "apps/usd_editor/model/presence/layer_presence.hpp"
#include "apps/usd_editor/model/presence/selection_presence_publisher.hpp"
#include "apps/usd_editor/model/presence/workspace_comments.hpp"
#include "apps/usd_editor/model/refresh/overlay_replay.hpp"
#include "apps/usd_editor/model/previews/asset_content_urls.hpp"
#include "apps/usd_editor/model/previews/asset_preview_disk_cache.hpp"
#include "apps/usd_editor/model/previews/asset_preview_requests.hpp"
#include "apps/usd_editor/model/previews/project_audio_preview.hpp"
#include "apps/usd_editor/model/previews/asset_preview_store.hpp"
#include "apps/usd_editor/model/process/edit_helper_controller.hpp"
#include "apps/usd_editor/model/refresh/connection_controller.hpp"
#include "apps/usd_editor/model/refresh/http_get.hpp"
#include "apps/usd_editor/model/refresh/project_metadata_controller.hpp"
#include "apps/usd_editor/model/refresh/project_server_addresses.hpp"
#include "apps/usd_editor/model/refresh/stage_refresh_controller.hpp"
#include "apps/usd_editor/model/selection/scene_selection_controller.hpp"
#include "apps/usd_editor/model/session/hosted_session_controller.hpp"
#include "apps/usd_editor/model/session/project_invites.hpp"
#include "apps/usd_editor/model/selection/selection_controller.hpp"
#include "apps/usd_editor/model/settings/editor_configuration.hpp"
#include "apps/usd_editor/model/settings/editor_log.hpp"
#include "apps/usd_editor/model/settings/user_defaults.hpp"
#include "apps/usd_editor/model/stores/connection_issue_store.hpp"
#include "apps/usd_editor/model/stores/drafts_store.hpp"
#include "apps/usd_editor/model/stores/editor_settings_store.hpp"
#include "apps/usd_editor/model/stores/hierarchy_view_store.hpp"
#include "apps/usd_editor/model/stores/history_preview_store.hpp"
#include "apps/usd_editor/model/stores/hosted_projects_store.hpp"
#include "apps/usd_editor/model/stores/live_property_preview_store.hpp"
#include "apps/usd_editor/model/stores/pending_assets_store.hpp"
#include "apps/usd_editor/model/stores/presence_store.hpp"
#include "apps/usd_editor/model/stores/project_loading_message.hpp"
#include "apps/usd_editor/model/stores/project_store.hpp"
#include "apps/usd_editor/model/stores/project_transition_store.hpp"
#include "apps/usd_editor/model/stores/scheduler.hpp"
#include "apps/usd_editor/model/stores/selection_stores.hpp"
#include "apps/usd_editor/model/stores/shared_scope_switch.hpp"
#include "apps/usd_editor/model/stores/stage_store.hpp"
#include "apps/usd_editor/model/stores/status_line_store.hpp"
#include "apps/usd_editor/model/stores/user_identity_store.hpp"
#include "apps/usd_editor/model/stores/view_options_store.hpp"
#include "apps/usd_editor/model/stores/viewport_controls.hpp"
#include "apps/usd_editor/model/stores/work_queue.hpp"
#include "apps/usd_editor/model/stores/project_browser_store.hpp"
#include "apps/usd_editor/model/stores/workspace_store.hpp"
#include "apps/usd_editor/model/workspace/workspace_catalog_controller.hpp"
#include "apps/usd_editor/model/workspace/workspace_history_controller.hpp"
#include "apps/usd_editor/model/workspace/workspace_operation_requests.hpp"
#include "apps/usd_editor/model/workspace/workspace_switch_controller.hpp"
#include "apps/usd_editor/model/write/hosted_project_list.hpp"
#include "apps/usd_editor/model/write/open_scene_reply.hpp"
#include "apps/usd_editor/model/write/project_asset_writes.hpp"
#include "apps/usd_editor/model/write/property_drafts.hpp"

namespace tovel::editor {

// What the model is given by the program (or a test): the defaults store,
// the scheduler and clock that carry every delay, the session token store,
// the log sink, the reply cap and the random seed.
struct EditorModelServices {
    UserDefaults* defaults = nullptr;
    Scheduler* scheduler = nullptr;
    MonotonicClock* clock = nullptr;
    // Stamps and ages other clients' presences (the system clock when none).
    WallClock* wallClock = nullptr;
    // The session token stored for a project server ("" when none).
    std::function<std::string(const std::string& serverURL)> loadSessionToken;
    // Removes the session token stored for a project server (sign-out).
    std::function<void(const std::string& serverURL)> forgetSessionToken;
    // One system-log line (standard error when empty).
    std::function<void(const std::string&)> log;
    // A stage reply from the project server larger than this is refused
    // (its listings and records have a smaller bound of their own).
    std::uint64_t maxReplyBytes = kMaxProjectServerReplyBytes;
    // A transfer with the project server that makes no progress within this
    // fails as a connection failure (see kTransferProgressBytes).
    std::chrono::milliseconds transferTimeout = kProjectServerTransferTimeout;
    std::uint64_t randomSeed = std::random_device{}();
    // How long the edit helper may take to finish one reply line.
    std::chrono::milliseconds editReplyLimit = kEditReplyLimit;
    // Where the agent prompt looks for the user's agents ($HOME and $PATH when empty).
    std::function<AgentSearchPaths()> agentSearchPaths;
    // The hosted agent service (the build's defaults when not set by a test).
    std::optional<AgentServiceConstants> agentServiceConstants;
    // Files the token a sign-in brought for a project server.
    std::function<void(const std::string& serverURL, const std::string& token)> saveSessionToken;
    // Opens a URL in the user's browser (a sign-in page, an agent setup
    // link); the desktop opener of client/ when empty. False when it could
    // not start (or was refused).
    std::function<bool(const std::string& url)> openURL;
    // Replaces the clipboard's text (the system clipboard when empty).
    std::function<void(const std::string& text)> copyToClipboard;
    // Makes the sound preview's player (libsndfile and SDL when empty).
    AudioPreviewPlayerFactory makeAudioPreviewPlayer;
    // Where the code editor and its extensions are looked for; the user's
    // home, $PATH and the build's download page when empty.
    std::function<CodeEditorPlaces()> codeEditorPlaces;
};

class EditorModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(quint64 revision READ revision NOTIFY revisionChanged)
    Q_PROPERTY(qint64 composedPreviewRefreshEpoch READ composedPreviewRefreshEpoch NOTIFY composedPreviewRefreshEpochChanged)
    Q_PROPERTY(bool initialStageLoadInFlight READ initialStageLoadInFlight NOTIFY initialStageLoadInFlightChanged)
    Q_PROPERTY(bool agentSetupInFlight READ agentSetupInFlight NOTIFY agentSetupInFlightChanged)

public:
    // Builds the first client document at once and pre-warms the edit
    // helper, unless the project is hosted without local files.
    EditorModel(EditorConfiguration configuration, EditorModelServices services, QObject* parent = nullptr);
    ~EditorModel() override;

    // The stores.
    StageStore& stageStore() { return *stage_; }
    ProjectStore& projectStore() { return *project_; }
    WorkspaceStore& workspaceStore() { return *workspaces_; }
    EditorSettingsStore& settingsStore() { return *settings_; }
    UserIdentityStore& identityStore() { return *identity_; }
    StatusLineStore& statusLine() { return *status_; }
    EditorViewOptionsStore& viewOptions() { return *viewOptions_; }
    ConnectionIssueStore& connectionIssues() { return *connection_; }
    ProjectTransitionStore& transitions() { return *transitions_; }
    HistoryPreviewStore& historyPreview() { return *history_; }
    PendingAssetsStore& pendingAssets() { return *pending_; }
    PresenceStore& presenceStore() { return *presence_; }
    DraftsStore& draftsStore() { return *drafts_; }
    HierarchyViewStore& hierarchyView() { return *hierarchyView_; }
    HostedProjectsStore& hostedProjectsStore() { return *hostedProjects_; }
    EditorClientDocumentState& clientDocument() { return *clientDocument_; }
    EditorSessionState& session() { return *session_; }
    // The agent prompt and the scope its requests are bound to.
    AgentPromptController& agentPrompt() { return session_->agentPrompt(); }
    VornAgentAuthoringScope agentAuthoringScope() { return agentAuthoringScopeOf(*this); }
    // The agent plug-in setups and their entry points (one at a time).
    AgentPluginSetup& agentPluginSetup() { return *agentPluginSetup_; }
    bool agentSetupInFlight() const { return agentPluginSetup_->inFlight(); }
    void setupAgent(const std::string& link) { agentPluginSetup_->setupAgent(link, agentSetupContextOf(*this)); }
    void openCodex(const std::string& targetPath) { agentPluginSetup_->openCodex(targetPath, agentSetupContextOf(*this)); }
    void openClaude(const std::string& targetPath) { agentPluginSetup_->openClaude(targetPath); }
    void beginClaudeSetup(const std::string& mcpURL, const std::string& targetPath) {
        agentPluginSetup_->beginClaudeSetup(mcpURL, targetPath);
    }
    void beginCodexSetup(const std::string& mcpURL, const std::string& targetPath, const std::string& targetProjectId,
                         const std::string& targetWorkspace, bool connectionAlreadyAuthenticated) {
        agentPluginSetup_->beginCodexSetup(mcpURL, targetPath, targetProjectId, targetWorkspace,
                                           connectionAlreadyAuthenticated);
    }
    EditorPresentationStore& presentation() { return *presentation_; }
    EditorSimulationPresentationState& simulationPresentation() { return *simulationPresentation_; }
    LivePropertyPreviewStore& livePropertyPreviewStore() { return *livePropertyPreviewStore_; }
    WorkspacePresentationState& workspacePresentation() { return workspaces_->presentation(); }
    // The preview states views bind to; composed ones go stale with each new revision.
    AssetPreviewStore& assetPreviewStore() { return *assetPreviewStore_; }
    // Uploads into the project: the status area's line and the pane's tiles.
    ProjectUploadStateStore& projectUploadStateStore() { return *projectUploadStateStore_; }
    ProjectAssetUploadStore& projectAssetUploadStore() { return *projectAssetUploadStore_; }

    // The controllers.
    StageRefreshController& stageRefresh() { return *stageRefresh_; }
    WorkspaceSwitchController& workspaceSwitch() { return *workspaceSwitch_; }
    ProjectMetadataController& projectMetadata() { return *projectMetadata_; }
    EditHelperController& editHelper() { return *editHelper_; }
    ClientDocumentController& clientDocumentController() { return *clientDocumentController_; }
    SelectionController& selectionController() { return *selection_; }
    SceneSelectionController& sceneSelectionController() { return *sceneSelection_; }
    ConnectionController& connectionController() { return *connectionController_; }
    LocalStageMirror& localStageMirror() { return *mirror_; }
    PrimNaming& primNaming() { return *naming_; }
    const InstanceGates& instanceGates() const { return *gates_; }
    StructuralOverlay& structuralOverlay() { return *overlay_; }
    PrimCommands& primCommands() { return *primCommands_; }
    const ProjectServerAddresses& projectServerAddresses() const { return *addresses_; }
    EditQueueController& editQueue() { return *editQueue_; }
    SubmitReplies& submitReplies() { return *submitReplies_; }
    EditRetries& editRetries() { return *editRetries_; }
    PrimBatches& primBatches() { return *primBatches_; }
    GizmoCommits& gizmoCommits() { return *gizmoCommits_; }
    OpenSceneRoundTrip& openSceneRoundTrip() { return *openScene_; }
    LayerStackController& layerStack() { return *layerStack_; }
    SelectionPresencePublisher& selectionPresencePublisher() { return *presencePublisher_; }
    PropertyDrafts& propertyDrafts() { return *propertyDrafts_; }
    ProjectAssetWrites& projectAssetWrites() { return *assetWrites_; }

    // The services.
    // The scheduler and clock every delay of the model and its window runs on.
    Scheduler& scheduler() const { return *services_.scheduler; }
    MonotonicClock& clock() const { return *services_.clock; }
    // The user defaults the model and its window persist settings in.
    UserDefaults& defaults() const { return *services_.defaults; }
    // Orders project and workspace switches; null when the bridge made no handle.
    SharedScopeSwitchCoordinator* sharedScopeSwitch() const { return sharedScopeSwitch_.get(); }
    // Previews kept on disk between runs (256 MiB).
    AssetPreviewDiskCache& assetPreviewDiskCache() { return *assetPreviewDiskCache_; }

    // Forwarded: the preview loaders and the addresses of asset contents.
    AssetPreviewRequestHandle requestAssetPreview(const std::string& key,
                                                  const ProjectServerAddresses::QueryItems& queryItems,
                                                  std::shared_ptr<AssetPreviewImageState> state, bool force,
                                                  bool persistToDisk, std::function<void()> done = {}) {
        return assetPreviewRequests_->requestAssetPreview(key, queryItems, std::move(state), force, persistToDisk,
                                                          std::move(done));
    }
    AssetPreviewRequestHandle requestScriptAssetPreview(const ProjectAssetItem& asset,
                                                        std::shared_ptr<AssetPreviewTextState> state,
                                                        std::function<void()> done = {}) {
        return assetPreviewRequests_->requestScriptAssetPreview(asset, std::move(state), std::move(done));
    }
    const AssetContentURLs& assetContentURLs() const { return *assetContentURLs_; }
    // Forwarded: the sound preview (one at a time).
    ProjectAudioPreview& projectAudioPreview() { return *audioPreview_; }
    void toggleProjectAudioPreview(const ProjectAssetItem& asset) { audioPreview_->toggleProjectAudioPreview(asset); }
    void startProjectAudioPreview(std::string data, const std::string& key) {
        audioPreview_->startProjectAudioPreview(std::move(data), key);
    }
    bool isProjectAudioPreviewPlaying(const ProjectAssetItem& asset) const {
        return audioPreview_->isProjectAudioPreviewPlaying(asset);
    }
    const std::string& projectAudioPreviewKey() const { return audioPreview_->projectAudioPreviewKey(); }
    void stopProjectAudioPreview() { deferred_->stopProjectAudioPreview(); }
    std::optional<std::string> projectServerContentURL(std::string_view text) const {
        return assetContentURLs_->projectServerContentURL(text);
    }
    std::optional<AssetContentLocation> projectAssetContentURL(const ProjectAssetItem& asset) const {
        return assetContentURLs_->projectAssetContentURL(asset);
    }
    std::optional<std::string> assetAbsoluteURL(const ProjectAssetItem& asset) const {
        return assetContentURLs_->assetAbsoluteURL(asset);
    }
    std::string projectAssetScopeCachePrefix() const { return assetContentURLs_->projectAssetScopeCachePrefix(); }
    std::string projectAssetPreviewCacheKey(const ProjectAssetItem& asset) const {
        return assetContentURLs_->projectAssetPreviewCacheKey(asset);
    }
    const EditorLog& editorLog() const { return log_; }
    void projectTiming(const std::string& message) const { log_.projectTiming(message); }
    void log(const std::string& line) const { log_.log(line); }
    bool projectTimingEnabled() const { return log_.projectTimingEnabled(); }
    bool timingLogsEnabled() const { return log_.timingLogsEnabled(); }

    // Forwarded: the stage store.
    const StageInspection& stage() const { return stage_->stage(); }
    void setStage(StageInspection stage) { stage_->setStage(std::move(stage)); }
    const std::vector<UsdLayerInfo>& layerPaneLayers() const { return stage_->layerPaneLayers(); }
    const std::string& activeLayerIdentifier() const { return stage_->activeLayerIdentifier(); }
    std::uint64_t revision() const { return stage_->revision(); }
    void setRevision(std::uint64_t revision) { stage_->setRevision(revision); }
    std::int64_t composedPreviewRefreshEpoch() const { return stage_->composedPreviewRefreshEpoch(); }
    OptimisticOverlay& optimisticOverlay() { return stage_->optimisticOverlay(); }
    // Every prim whose path or entity path is `entityPath` gets `components`;
    // the stage is written once, and only when something changed.
    void replaceComponents(const std::vector<UsdComponent>& components, const std::string& entityPath) {
        stage_->replaceComponents(components, entityPath);
    }
    const StagePrimIndex& primsByPath() const { return stage_->primsByPath(); }
    const StagePrimIndex& primsByEntityPath() const { return stage_->primsByEntityPath(); }

    // Forwarded: the simulation store's held-back play or pause request.
    const std::optional<bool>& deferredEditorSimulationPlaying() const {
        return simulationPresentation_->deferredPlaying();
    }
    void setDeferredEditorSimulationPlaying(std::optional<bool> value) {
        simulationPresentation_->setDeferredPlaying(value);
    }
    // Once no edit is queued or in flight, a held-back play starts the
    // simulation (from the start when it was stopped) and a held-back pause
    // is dropped; with edits still waiting, nothing happens.
    void applyDeferredEditorSimulationIfReady();

    // Forwarded: the status line.
    const std::string& status() const { return status_->status(); }
    void setStatus(std::string status) { status_->setStatus(std::move(status)); }

    // Forwarded: the project store.
    const EditorConfiguration& configuration() const { return project_->configuration(); }
    std::string projectLabel() const { return project_->projectLabel(); }
    const std::string& projectId() const { return project_->projectId(); }
    const std::string& projectSceneRef() const { return project_->projectSceneRef(); }
    const std::string& servedProjectPath() const { return project_->servedProjectPath(); }
    const std::string& projectMainScene() const { return project_->projectMainScene(); }
    // Who works in the project now, as the last project description said:
    // clients by scene path, agents, and the open workspace's comments.
    const std::map<std::string, std::vector<SceneClientSummary>>& activeSceneClients() const {
        return project_->activeSceneClients();
    }
    const std::vector<SceneClientSummary>& activeAgents() const { return project_->activeAgents(); }
    const std::vector<ProjectWorkspaceComment>& workspaceComments() const { return project_->workspaceComments(); }
    void setWorkspaceComments(std::vector<ProjectWorkspaceComment> comments) {
        project_->setWorkspaceComments(std::move(comments));
    }
    // Review comments: the pins' anchors (the selected prims active), one
    // pin's thread oldest first, and an author's profile (never absent).
    std::vector<EditorReviewCommentAnchor> workspaceCommentAnchors() const {
        return editor::workspaceCommentAnchors(workspaceComments(),
                                               session_->inspector().sceneSnapshot().entityPaths);
    }
    std::vector<ProjectWorkspaceComment> comments(std::string_view forAnchorPath) const {
        return commentsOfPin(workspaceComments(), forAnchorPath);
    }
    UserProfileSummary commentAuthorProfile(const std::string& author) const {
        return editor::commentAuthorProfile(userProfiles(), author);
    }
    // Whether the comment went out.
    bool addWorkspaceComment(const std::string& anchorPath, const std::string& body) {
        return commentOperations_->addWorkspaceComment(anchorPath, body);
    }
    void setWorkspaceComment(const ProjectWorkspaceComment& comment, bool resolved) {
        commentOperations_->setWorkspaceComment(comment, resolved);
    }
    void deleteWorkspaceComment(const ProjectWorkspaceComment& comment) {
        commentOperations_->deleteWorkspaceComment(comment);
    }
    const std::vector<ProjectAssetItem>& projectAssets() const { return project_->projectAssets(); }
    ProjectAssetCatalogStore& projectAssetCatalogStore() { return project_->projectAssetCatalogStore(); }
    bool projectAssetCatalogLoading() const { return project_->projectAssetCatalogLoading(); }
    bool workspaceCatalogLoading() const { return project_->workspaceCatalogLoading(); }
    const std::string& workspaceCatalogError() const { return project_->workspaceCatalogError(); }

    // Forwarded: the workspace store.
    const std::string& currentWorkspace() const { return workspaces_->currentWorkspace(); }
    void setCurrentWorkspace(std::string workspace) { workspaces_->setCurrentWorkspace(std::move(workspace)); }
    const std::vector<ProjectWorkspaceSummary>& workspaces() const { return workspaces_->workspaces(); }
    void setWorkspaces(std::vector<ProjectWorkspaceSummary> workspaces) {
        workspaces_->setWorkspaces(std::move(workspaces));
    }
    // Holds back the republishing of workspace changes while the guard lives.
    WorkspaceStore::PresentationSuppression suppressWorkspacePresentationUpdates() {
        return workspaces_->suppressPresentationUpdates();
    }

    // Forwarded: the settings store (written through to the user defaults).
    HierarchyOrder hierarchyOrder() const { return settings_->hierarchyOrder(); }
    void setHierarchyOrder(HierarchyOrder order) { settings_->setHierarchyOrder(order); }
    ProjectAssetBrowserOrganization projectAssetBrowserOrganization() const {
        return settings_->projectAssetBrowserOrganization();
    }
    void setProjectAssetBrowserOrganization(ProjectAssetBrowserOrganization organization) {
        settings_->setProjectAssetBrowserOrganization(organization);
    }
    bool showHierarchyStatus() const { return settings_->showHierarchyStatus(); }
    void setShowHierarchyStatus(bool value) { settings_->setShowHierarchyStatus(value); }
    bool showFakeAssetSettings() const { return settings_->showFakeAssetSettings(); }
    void setShowFakeAssetSettings(bool value) { settings_->setShowFakeAssetSettings(value); }
    const SnapFlags& snapFlags() const { return settings_->snapFlags(); }
    void setSnapEnabled(bool value) { settings_->setSnapEnabled(value); }
    void setSnapSurfaceMode(bool value) { settings_->setSnapSurfaceMode(value); }
    void setSnapBoundsPlacement(bool value) { settings_->setSnapBoundsPlacement(value); }
    void setSnapAlignToSurface(bool value) { settings_->setSnapAlignToSurface(value); }
    std::string snapSettingsLine() const { return settings_->snapSettingsLine(); }
    void rememberHostedProjectLaunchScope() {
        editor::rememberHostedProjectLaunchScope(*services_.defaults, project_->configuration(),
                                                 project_->projectId(), workspaces_->currentWorkspace());
    }

    // Forwarded: the panes and viewport view options (not persisted).
    bool showHierarchyPane() const { return viewOptions_->showHierarchyPane(); }
    void setShowHierarchyPane(bool value) { viewOptions_->setShowHierarchyPane(value); }
    bool showInspectorPane() const { return viewOptions_->showInspectorPane(); }
    void setShowInspectorPane(bool value) { viewOptions_->setShowInspectorPane(value); }
    bool showProjectPane() const { return viewOptions_->showProjectPane(); }
    void setShowProjectPane(bool value) { viewOptions_->setShowProjectPane(value); }
    bool viewportFocusMode() const { return viewOptions_->viewportFocusMode(); }
    void setViewportFocusMode(bool value) { viewOptions_->setViewportFocusMode(value); }
    bool showRigidBodyShapes() const { return viewOptions_->showRigidBodyShapes(); }
    void setShowRigidBodyShapes(bool value) { viewOptions_->setShowRigidBodyShapes(value); }
    bool showViewportGrid() const { return viewOptions_->showViewportGrid(); }
    void setShowViewportGrid(bool value) { viewOptions_->setShowViewportGrid(value); }
    bool showViewportComments() const { return viewOptions_->showViewportComments(); }
    void setShowViewportComments(bool value) { viewOptions_->setShowViewportComments(value); }

    // Forwarded: the identity store (written through to the user defaults).
    const std::string& userName() const { return identity_->userName(); }
    const std::string& userId() const { return identity_->userId(); }
    const std::string& userColor() const { return identity_->userColor(); }
    const std::vector<UserProfileSummary>& userProfiles() const { return identity_->userProfiles(); }
    void applyUserProfiles(const std::vector<UserProfileSummary>& profiles) {
        identity_->applyUserProfiles(profiles, random_);
    }
    const std::string& vornSessionToken() const { return identity_->vornSessionToken(); }
    const std::string& vornAuthEmail() const { return identity_->vornAuthEmail(); }
    const std::string& vornAuthDisplayName() const { return identity_->vornAuthDisplayName(); }
    std::string vornAccountLabel() const;
    void refreshCurrentVornProfile() { profile_->refreshCurrentVornProfile(); }
    // Forwarded: the profile (the toolbar's initial, the account sheet's save).
    UserProfile& userProfile() { return *profile_; }
    std::string userInitial() const { return profile_->userInitial(); }
    void updateCurrentVornProfile(const std::string& displayName, const std::string& color) {
        profile_->updateCurrentVornProfile(displayName, color);
    }
    void upsertCurrentUserProfile() { profile_->upsertCurrentUserProfile(); }
    void setUserIdentity(const std::string& name, const std::optional<std::string>& id,
                         const std::optional<std::string>& color, bool syncRemote) {
        profile_->setUserIdentity(name, id, color, syncRemote);
    }
    void setUserIdentity(const std::string& name, const std::string& id, const std::string& color) {
        identity_->setUserIdentity(name, id, color);
    }

    // Forwarded: the connection issue store.
    const std::optional<VornConnectionIssue>& connectionIssue() const { return connection_->connectionIssue(); }
    bool initialProjectResolved() const { return connection_->initialProjectResolved(); }
    bool viewportMayStart() const { return connection_->viewportMayStart(); }
    bool initialProjectResponsive() const { return connection_->initialProjectResponsive(); }
    const std::string& initialProjectError() const { return connection_->initialProjectError(); }
    bool initialProjectNeedsSignIn() const { return connection_->initialProjectNeedsSignIn(); }
    bool initialStageLoadInFlight() const { return connection_->initialStageLoadInFlight(); }
    void registerConnectionIssue(const VornConnectionIssue& issue) { connection_->registerIssue(issue); }

    // Forwarded: the transition and history preview stores.
    bool seamlessWorkspaceTransitionInFlight() const { return transitions_->seamlessWorkspaceTransitionInFlight(); }
    const std::optional<std::string>& retainedWorkspaceActiveLayerIdentifier() const {
        return transitions_->retainedWorkspaceActiveLayerIdentifier();
    }
    bool preserveViewportDuringTransition() const { return transitions_->preserveViewportDuringTransition(); }
    void setPreserveViewportDuringTransition(bool value) { transitions_->setPreserveViewportDuringTransition(value); }
    bool stageRefreshInFlight() const { return transitions_->stageRefreshInFlight(); }
    void setStageRefreshInFlight(bool value) { transitions_->setStageRefreshInFlight(value); }
    bool projectConnectionInFlight() const { return transitions_->projectConnectionInFlight(); }
    bool viewportProjectTransitionInFlight() const { return transitions_->viewportProjectTransitionInFlight(); }
    const std::string& projectTransitionMessage() const { return transitions_->projectTransitionMessage(); }
    std::string projectLoadingMessage() const { return editor::projectLoadingMessage(*transitions_); }
    const std::optional<WorkspaceHistoryPreviewState>& workspaceHistoryPreview() const { return history_->preview(); }
    void setWorkspaceHistoryPreview(std::optional<WorkspaceHistoryPreviewState> preview) {
        history_->setPreview(std::move(preview));
    }
    bool workspaceHistoryPreviewLoading() const { return history_->loading(); }
    void setWorkspaceHistoryPreviewLoading(bool value) { history_->setLoading(value); }
    bool workspaceHistoryRestoreInFlight() const { return history_->restoreInFlight(); }
    bool workspaceHistoryRestoreStageRefreshPending() const { return history_->restoreStageRefreshPending(); }
    bool workspaceHistoryRestoreAwaitingViewportFrame() const { return history_->restoreAwaitingViewportFrame(); }
    void markWorkspaceHistoryRestoreStageRefreshPending() { history_->markRestoreStageRefreshPending(); }

    // Forwarded: the pending assets store.
    const std::map<std::string, PendingCreatedProjectAsset>& pendingCreatedProjectAssets() const {
        return pending_->pendingCreatedProjectAssets();
    }
    void addPendingCreatedAsset(UsdAsset asset) { pending_->addPendingCreatedAsset(std::move(asset)); }
    std::vector<UsdAsset> activePendingCreatedAssets() { return pending_->activePendingCreatedAssets(); }
    void reconcilePendingCreatedAssets(const std::vector<UsdAsset>& assets) {
        pending_->reconcilePendingCreatedAssets(assets);
    }
    const std::set<std::string>& resolvingAssetPointers() const { return pending_->resolvingAssetPointers(); }
    void beginResolvingAssetPointers(const std::set<std::string>& paths, bool endWithNextRefresh) {
        pending_->beginResolvingAssetPointers(paths, endWithNextRefresh);
    }
    void endResolvingAssetPointers(const std::set<std::string>& paths) { pending_->endResolvingAssetPointers(paths); }

    // Forwarded: the stage refresh and where its requests go.
    // The start-up refresh (the window's first show, a retry): what the
    // window showed goes, and the configured scope loads, or the server's
    // list chooses the project first.
    void startInitialRefresh();
    void configureRuntimeForProjectServerIfNeeded() { addresses_->configureRuntimeForProjectServerIfNeeded(); }
    void refresh(bool preserveQueue, std::optional<bool> preserveDrafts = std::nullopt,
                 std::optional<RemoteStageResponse> primedRemoteStage = std::nullopt) {
        stageRefresh_->refresh(preserveQueue, preserveDrafts, std::move(primedRemoteStage));
    }
    void refreshRemoteStageOnceForUpload(std::function<void(bool)> done) {
        stageRefresh_->refreshRemoteStageOnceForUpload(std::move(done));
    }
    void scheduleStageRefresh(double delaySeconds) { stageRefresh_->scheduleStageRefresh(delaySeconds); }
    void noteViewportTransformActivity() { stageRefresh_->noteViewportTransformActivity(); }
    void applyRefreshResultNow(StageInspection stage, std::optional<std::uint64_t> revision, std::uint64_t generation,
                               bool preserveDrafts, std::uint64_t elapsedNanoseconds) {
        stageRefresh_->applyRefreshResultNow(std::move(stage), revision, generation, preserveDrafts,
                                             elapsedNanoseconds);
    }
    void applyRefreshFailure(const std::exception& error, std::uint64_t generation) {
        stageRefresh_->applyRefreshFailure(error, generation);
    }
    std::uint64_t refreshGeneration() const { return stageRefresh_->refreshGeneration(); }
    std::int64_t staleStageRefreshRetries() const { return stageRefresh_->staleStageRefreshRetries(); }
    void rememberRemoteStage(const RemoteStageResponse& envelope, const std::string& etag,
                             const std::string& scopeKey) {
        stageRefresh_->rememberRemoteStage(envelope, etag, scopeKey);
    }
    std::optional<CachedRemoteStage> cachedRemoteStage(const std::string& scopeKey) {
        return stageRefresh_->cachedRemoteStage(scopeKey);
    }
    using QueryItems = ProjectServerAddresses::QueryItems;
    std::optional<std::string> projectServerAPIURL(const std::string& path, const QueryItems& queryItems = {}) const {
        return addresses_->projectServerAPIURL(path, queryItems);
    }
    std::string resolvedRemoteStageURL() const { return addresses_->resolvedRemoteStageURL(); }
    std::string remoteStageScopeKey() const { return addresses_->remoteStageScopeKey(); }
    std::string transportWorkspace() const { return addresses_->transportWorkspace(); }

    // Forwarded: the connection controller.
    void handleConnectionFailure(const std::exception& error, const std::optional<std::string>& prefix) {
        connectionController_->handleConnectionFailure(error, prefix);
    }
    // The request layer's verdict on a reply: none when it counts as a
    // success, else the failure (published first when asked).
    std::shared_ptr<const std::exception> registerConnectionFailureIfNeeded(const HttpGetResult& reply,
                                                                            bool publishConnectionIssue) {
        return connectionController_->registerConnectionFailureIfNeeded(reply, publishConnectionIssue);
    }
    // The bearer token a request to `url` carries: only to the project
    // server's own origin, over TLS or to loopback.
    std::optional<std::string> authorize(const std::string& url) const;
    // An authorised GET of a JSON record (or JSON POST) to the project
    // server: `done` gets the reply and the request layer's verdict on it.
    using AuthorizedReply = tovel::editor::AuthorizedReply;
    void authorizedData(const std::string& url, bool publishConnectionIssue, AuthorizedReply done);
    void authorizedData(const std::string& url, const std::string& jsonBody, bool publishConnectionIssue,
                        AuthorizedReply done);
    void requireVornSignIn(const std::optional<std::string>& expectedSessionToken = std::nullopt) {
        connectionController_->requireVornSignIn(expectedSessionToken);
    }

    // Forwarded: the project metadata controller.
    std::uint64_t projectDataGeneration() const { return projectMetadata_->projectDataGeneration(); }
    void scheduleProjectMetadataRefresh(std::uint64_t delayNanoseconds) {
        projectMetadata_->scheduleProjectMetadataRefresh(delayNanoseconds);
    }
    void refreshProjectData(bool forceReload) { projectMetadata_->refreshProjectData(forceReload); }
    void refreshRemoteProjectDataOnce(std::optional<std::uint64_t> generation, bool forceReload) {
        projectMetadata_->refreshRemoteProjectDataOnce(generation, forceReload);
    }
    static std::vector<ProjectAssetItem> projectAssetList(const std::filesystem::path& projectURL) {
        return editor::projectAssetList(projectURL);
    }

    // Forwarded: the deferred tasks.
    DeferredTasks& deferredTasks() { return *deferred_; }
    std::map<std::string, EditorViewportPropertyPreview>& pendingViewportPropertyPreviews() {
        return deferred_->pendingViewportPropertyPreviews;
    }
    void scheduleViewportPropertyPreviewPublish() { deferred_->scheduleViewportPropertyPreviewPublish(); }
    // Sends the previews to the viewport now: straight to an open viewport
    // host, else through the viewport controls; stamps the send. An empty
    // list does nothing.
    void publishViewportPropertyPreviewsNow(std::vector<EditorViewportPropertyPreview> previews);
    // Runs `action` with the model 40 ms after the last call for `key`.
    void scheduleDeferredPropertyCommit(const std::string& key, std::function<void(EditorModel&)> action) {
        deferred_->scheduleDeferredPropertyCommit(key, [this, action = std::move(action)] { action(*this); });
    }
    void scheduleToolWatcherReconnect() { deferred_->scheduleToolWatcherReconnect(); }
    void scheduleRemoteSelectionCleanup() { deferred_->scheduleRemoteSelectionCleanup(); }
    // Drops presence last updated 10 s or more before `now` (the wall
    // clock's now when not given); schedules the next cleanup while any
    // remains.
    void pruneRemoteSelectionPresences() { pruneRemoteSelectionPresences(wallClock_->now()); }
    void pruneRemoteSelectionPresences(std::chrono::system_clock::time_point now);
    void scheduleComposedPreviewRefreshAfterCalm() { stage_->scheduleComposedPreviewRefreshAfterCalm(); }
    void scheduleProjectAudioPreviewAutoStop(std::uint64_t generation, double durationSeconds) {
        deferred_->scheduleProjectAudioPreviewAutoStop(generation, durationSeconds);
    }
    const std::vector<std::uint64_t>& projectMetadataRefreshDelays() const {
        return projectMetadata_->projectMetadataRefreshDelays();
    }
    void applyRemoteProjectResponse(const ProjectResponse& response) {
        projectMetadata_->applyRemoteProjectResponse(response);
    }
    void applyProjectWorkspaceState(const ProjectResponse& response) {
        projectMetadata_->applyProjectWorkspaceState(response);
    }
    void publishProjectAssetsFromStage(const std::vector<UsdAsset>& assets) {
        projectMetadata_->publishProjectAssetsFromStage(assets);
    }
    void insertPendingCreatedProjectAsset(ProjectAssetItem item) {
        projectMetadata_->insertPendingCreatedProjectAsset(std::move(item));
    }
    void discardPendingCreatedProjectAsset(const std::string& path) {
        projectMetadata_->discardPendingCreatedProjectAsset(path);
    }
    void reconcilePendingCreatedProjectAssets(const std::vector<ProjectAssetItem>& catalog) {
        projectMetadata_->reconcilePendingCreatedProjectAssets(catalog);
    }

    // Forwarded: the workspace switch controller.
    void beginSeamlessWorkspaceTransition() { workspaceSwitch_->beginSeamlessWorkspaceTransition(); }
    const std::optional<RetainedWorkspaceStageRefresh>& retainedWorkspaceStageRefresh() const {
        return workspaceSwitch_->retainedWorkspaceStageRefresh();
    }
    const std::optional<RetainedWorkspaceProjectRefresh>& retainedWorkspaceProjectRefresh() const {
        return workspaceSwitch_->retainedWorkspaceProjectRefresh();
    }
    void retainWorkspaceProjectRefresh(RetainedWorkspaceProjectRefresh result) {
        workspaceSwitch_->retainWorkspaceProjectRefresh(std::move(result));
    }
    void finishRetainedWorkspaceRefreshIfReady() { workspaceSwitch_->finishRetainedWorkspaceRefreshIfReady(); }
    // Before a switch to another project: uploads, selection, previews,
    // the stage and catalog, the workspace list, presences, comments, the
    // active layer and drafts of the old project go (a workspace switch
    // within the project keeps them).
    void clearProjectScopedPresentationForTransition();
    void viewportConnectionChanged(bool connected) {
        workspaceSwitch_->viewportConnectionChanged(connected);
        if (connected) pushInstancedPrimPathsToViewport();
    }
    // The stage's instanceable prims, sorted, to the viewport host (when there is one).
    void pushInstancedPrimPathsToViewport();
    // Restarts the viewport with the model's own scope and token, forcing a reload.
    void restartViewportFromAuthoritativeScope();

    // Forwarded: the client document and selection controllers.
    void scheduleClientDocumentRebuild(bool stageChanged, bool projectChanged) {
        clientDocumentController_->scheduleClientDocumentRebuild(stageChanged, projectChanged);
    }
    void publishStructuralClientDocumentPatch() { clientDocumentController_->publishStructuralClientDocumentPatch(); }
    std::uint64_t clientDocumentBuildGeneration() const {
        return clientDocumentController_->clientDocumentBuildGeneration();
    }
    void rebuildStageIndex() { clientDocumentController_->rebuildStageIndex(); }
    void rebuildPresentationIndex() { clientDocumentController_->rebuildPresentationIndex(); }
    const UsdPrimDetail* prim(const std::string& path) const { return selection_->prim(path); }
    bool stageContainsPrim(const std::string& path) const { return selection_->stageContainsPrim(path); }
    EditorSelectionSnapshot selectionSnapshot(const std::string& primaryPath,
                                              const std::vector<std::string>& paths) const {
        return selection_->selectionSnapshot(primaryPath, paths);
    }
    void selectProjectAsset(ProjectAssetSelectionKind kind, const std::string& key) {
        selection_->selectProjectAsset(kind, key);
    }
    bool isStorePreviewPath(const std::string& path) const { return selection_->isStorePreviewPath(path); }
    void reconcileSessionSelectionWithStage() { selection_->reconcileSessionSelectionWithStage(); }

    // Forwarded: the hierarchy view store and the hierarchy's selections.
    bool showLayerPane() const { return hierarchyView_->showLayerPane(); }
    void setShowLayerPane(bool value) { hierarchyView_->setShowLayerPane(value); }
    const HierarchyRevealRequest& hierarchyRevealRequest() const { return hierarchyView_->hierarchyRevealRequest(); }
    void revealHierarchyPath(const std::string& path) { hierarchyView_->revealHierarchyPath(path); }
    void selectFromHierarchy(const std::string& primaryPath, const std::vector<std::string>& paths,
                             bool revealInHierarchy) {
        sceneSelection_->selectFromHierarchy(primaryPath, paths, revealInHierarchy);
    }

    // Forwarded: the edit helper controller.
    std::shared_ptr<PersistentEditClient> persistentEditClient() const { return editHelper_->persistentEditClient(); }
    std::shared_ptr<PersistentEditClient> persistentEditClient(const std::string& executable) {
        return editHelper_->persistentEditClient(executable);
    }
    void retirePersistentEditClient() { editHelper_->retirePersistentEditClient(); }

    // Forwarded: the local stage mirror.
    void insertPrimInLocalStage(const PrimAtomicOperation& operation) { mirror_->insertPrimInLocalStage(operation); }
    void movePrimInLocalStage(const std::string& sourcePath, const std::string& parentPath,
                              const std::string& primName) {
        mirror_->movePrimInLocalStage(sourcePath, parentPath, primName);
    }
    void removePrimFromLocalStage(const std::string& path) { mirror_->removePrimFromLocalStage(path); }
    void applyInstanceableOverride(const std::string& path, bool instanceable) {
        mirror_->applyInstanceableOverride(path, instanceable);
    }
    static const UsdPrimNode* findPrimNode(const std::string& path, const SharedList<UsdPrimNode>& nodes) {
        return editor::findPrimNode(path, nodes);
    }
    std::size_t layerAwareInsertionIndex(const SharedList<UsdPrimNode>& siblings,
                                         const std::string& authoringLayerIdentifier) const {
        return mirror_->layerAwareInsertionIndex(siblings, authoringLayerIdentifier);
    }

    // Forwarded: prim naming.
    static std::string sanitizePrimName(std::string_view text) { return editor::sanitizePrimName(text); }
    static std::string duplicatePrimBaseName(std::string_view name) { return editor::duplicatePrimBaseName(name); }
    static std::string primChildPath(std::string_view parentPath, std::string_view name) {
        return editor::primChildPath(parentPath, name);
    }
    std::string uniquePrimName(std::string_view base, const std::string& parentPath,
                               std::set<std::string>& reservedPaths) const {
        return naming_->uniquePrimName(base, parentPath, reservedPaths);
    }
    std::string nextDuplicatePrimName(std::string_view base, const std::string& parentPath,
                                      std::set<std::string>& reservedPaths) const {
        return naming_->nextDuplicatePrimName(base, parentPath, reservedPaths);
    }
    const std::set<std::string>& pendingDuplicatePrimPaths() const { return naming_->pendingDuplicatePrimPaths(); }
    void clearPendingDuplicatePrimPaths(const std::vector<PrimAtomicOperation>& operations) {
        naming_->clearPendingDuplicatePrimPaths(operations);
    }

    // Forwarded: the instance gates.
    bool canEditHierarchyPrim(const UsdPrimDetail& prim) const { return gates_->canEditHierarchyPrim(prim); }
    bool isInstanceProxyPath(const std::string& path) const { return gates_->isInstanceProxyPath(path); }
    std::optional<std::string> instanceRootPath(const std::string& path) const {
        return gates_->instanceRootPath(path);
    }
    std::optional<std::string> instanceRootPathLockingParent(const std::string& parentPath) const {
        return gates_->instanceRootPathLockingParent(parentPath);
    }
    std::string instanceProxyRefusalStatus(const std::string& path) const {
        return gates_->instanceProxyRefusalStatus(path);
    }
    std::string instanceInsertRefusalStatus(const std::string& parentPath) const {
        return gates_->instanceInsertRefusalStatus(parentPath);
    }
    std::optional<std::string> instanceGateRefusal(const PrimAtomicOperation& operation) const {
        return gates_->instanceGateRefusal(operation);
    }
    std::optional<std::string> instanceGateRefusal(const AtomicOperation& operation) const {
        return gates_->instanceGateRefusal(operation);
    }
    std::vector<std::string> editableTopLevelSelectedHierarchyPaths() const {
        return gates_->editableTopLevelSelectedHierarchyPaths();
    }
    std::vector<std::string> hierarchyActionPaths(const std::string& rowPath) const {
        return gates_->hierarchyActionPaths(rowPath);
    }
    std::string hierarchySelectionRefusalStatus() const { return gates_->hierarchySelectionRefusalStatus(); }

    // Forwarded: the optimistic structural overlay.
    void recordOptimisticStructuralOperation(const PrimAtomicOperation& operation) {
        overlay_->recordOptimisticStructuralOperation(operation);
    }
    void acknowledgeOptimisticStructuralOperations(const std::vector<PrimAtomicOperation>& operations,
                                                   std::uint64_t revision) {
        overlay_->acknowledgeOptimisticStructuralOperations(operations, revision);
    }
    void discardOptimisticStructuralOperations(const std::vector<PrimAtomicOperation>& operations) {
        overlay_->discardOptimisticStructuralOperations(operations);
    }
    void applyCreatedPrimIdentities(const std::optional<std::vector<EditClientCreatedPrim>>& createdPrims) {
        overlay_->applyCreatedPrimIdentities(createdPrims);
    }
    void applyAcceptedOperation(const AtomicOperation& operation) { overlay_->applyAcceptedOperation(operation); }

    // Forwarded: the prim structure commands.
    std::string addPrimParentPath() const { return primCommands_->addPrimParentPath(); }
    void deletePrim(const std::string& path) { primCommands_->deletePrim(path); }
    void deleteSelectedPrims() { primCommands_->deleteSelectedPrims(); }
    void duplicatePrim(const std::string& path) { primCommands_->duplicatePrim(path); }
    void duplicateSelectedPrims() { primCommands_->duplicateSelectedPrims(); }
    std::vector<PrimAtomicOperation> duplicatePrimOperations(const std::vector<std::string>& paths) {
        return primCommands_->duplicatePrimOperations(paths);
    }
    std::optional<PrimAtomicOperation> duplicatePrimOperation(const std::string& path,
                                                              std::set<std::string>& reservedPaths) {
        return primCommands_->duplicatePrimOperation(path, reservedPaths);
    }
    std::optional<std::string> viewportDuplicatePath(const std::string& sourcePath,
                                                     const std::string& previewSessionId) {
        return primCommands_->viewportDuplicatePath(sourcePath, previewSessionId);
    }
    void renamePrim(const std::string& path) { primCommands_->renamePrim(path); }
    void reparentPrims(const std::vector<std::string>& sourcePaths, const std::string& targetPath) {
        primCommands_->reparentPrims(sourcePaths, targetPath);
    }
    void setPrimInstanceable(const std::string& path, bool instanceable) {
        primCommands_->setPrimInstanceable(path, instanceable);
    }
    void setPrimRenamePrompt(PrimRenamePrompt prompt) { primCommands_->setRenamePrompt(std::move(prompt)); }
    // Selects the paths (the first is primary) and tells the other clients;
    // revealing them is the hierarchy pane's part.
    void select(const std::vector<std::string>& paths, bool revealInHierarchy);
    // Selects every scene entity of the stage outside the reserved scopes,
    // without revealing them (none found clears the selection).
    void selectAllScenePrims();

    // Forwarded: the edit queue and its replies.
    bool queue(const AtomicOperation& operation) { return editQueue_->queue(operation); }
    void submitNextOperation() { editQueue_->submitNextOperation(); }
    // Everything waiting goes on: a waiting transform is offered first (it
    // gives way to queued edits and says so), then the queue.
    void pushPendingEdits() {
        flushViewportGizmoCommitIfReady();
        submitNextOperation();
    }
    const std::vector<AtomicOperation>& pendingOperations() const { return editQueue_->pendingOperations(); }
    const std::optional<AtomicOperation>& inFlightOperation() const { return editQueue_->inFlightOperation(); }
    bool submitInFlight() const { return editQueue_->submitInFlight(); }
    void handleSubmitResponse(const EditClientResponse& response, const AtomicOperation& operation) {
        submitReplies_->handleSubmitResponse(response, operation);
    }
    void handleSubmitFailure(const std::exception& error) { submitReplies_->handleSubmitFailure(error); }
    // The configured edit helper, reused while its launch settings hold,
    // else replaced and pre-warmed (after a workspace switch).
    void prewarmPersistentEditClient() { editHelper_->persistentEditClientForConfiguration(); }

    // Forwarded: the layer stack.
    std::string defaultEditLayerIdentifier() const { return layerStack_->defaultEditLayerIdentifier(); }
    void addLayer(std::string_view name) { layerStack_->addLayer(name); }
    void confirmRemoveLayer(const UsdLayerInfo& layer) { layerStack_->confirmRemoveLayer(layer); }
    void confirmClearLayer(const UsdLayerInfo& layer) { layerStack_->confirmClearLayer(layer); }
    bool canMergeLayerDown(const UsdLayerInfo& layer) const { return layerStack_->canMergeLayerDown(layer); }
    void confirmMergeLayerDown(const UsdLayerInfo& layer) { layerStack_->confirmMergeLayerDown(layer); }
    void moveLayerToVisibleIndex(const UsdLayerInfo& layer, std::int64_t index) {
        layerStack_->moveLayerToVisibleIndex(layer, index);
    }
    void setLayerMuted(const UsdLayerInfo& layer, bool muted) { layerStack_->setLayerMuted(layer, muted); }
    void setActiveLayer(const UsdLayerInfo& layer) { layerStack_->setActiveLayer(layer); }
    bool activateLayerForOverride(const std::string& identifier) {
        return layerStack_->activateLayerForOverride(identifier);
    }
    void reconcileActiveLayer() { layerStack_->reconcileActiveLayer(); }
    void activateAddedLayerAfterRefreshIfNeeded() { layerStack_->activateAddedLayerAfterRefreshIfNeeded(); }
    // How the model asks the user to confirm (the window installs its dialogs).
    void setConfirmDialog(ConfirmDialog confirm);

    // Sets the viewport controls' transform space (sending the current tool
    // with it to a live viewport when it changed) and, in every case, the
    // status "World Space" or "Local Space". The menu and the toolbar both
    // come through here.
    void setEditorTransformSpace(EditorTransformSpace space);

    // Forwarded: the public links and the actions that open or copy them.
    PublicLinkScope publicLinkScope() const;
    std::optional<std::string> publicWebEditorURL(const std::string& objectPath,
                                                  const std::optional<std::string>& workspace,
                                                  const std::optional<EditorFreeCameraSnapshot>& camera) const {
        return editor::publicWebEditorURL(publicLinkScope(), objectPath, workspace, camera);
    }
    std::optional<std::string> publicWebReviewURL(const std::string& objectPath,
                                                  const std::optional<std::string>& workspace) const {
        return editor::publicWebReviewURL(publicLinkScope(), objectPath, workspace);
    }
    std::optional<std::string> publicBrowserPlayerURL(const std::string& objectPath,
                                                      const std::optional<std::string>& workspace) const {
        return editor::publicBrowserPlayerURL(publicLinkScope(), objectPath, workspace);
    }
    std::optional<std::string> publicNativePlayerURL(const std::string& objectPath,
                                                     const std::optional<std::string>& workspace) const {
        return editor::publicNativePlayerURL(publicLinkScope(), objectPath, workspace);
    }
    void openOnWeb(const std::string& objectPath) { links_->openOnWeb(objectPath); }
    void copyWebLink(const std::string& objectPath, const std::optional<std::string>& workspace) {
        links_->copyWebLink(objectPath, workspace);
    }
    void openReviewsOnWeb(const std::string& objectPath) { links_->openReviewsOnWeb(objectPath); }
    void openBrowserPlayer(const std::string& objectPath, const std::optional<std::string>& workspace) {
        links_->openBrowserPlayer(objectPath, workspace);
    }
    void openNativePlayer(const std::string& objectPath, const std::optional<std::string>& workspace) {
        links_->openNativePlayer(objectPath, workspace);
    }
    // Installs the code editor's extension when missing and opens the
    // project's scripts in it; the outcome is told in the status line.
    void openScriptsInVSCode() { codeEditor_->openScriptsInVSCode(); }
    // The runtime debugger's commands ("query", "capture", "pause", ...).
    void runtimeDebugCommand(const std::string& command, bool readOnly) {
        runtimeDebugger_->runtimeDebugCommand(command, readOnly);
    }
    // Replaces the clipboard's text (the services' copier, else the system clipboard).
    void copyToClipboard(const std::string& text);

    // Forwarded: the tool watcher and what its lines do.
    ToolWatcher& toolWatcher() { return *toolWatcher_; }
    DeferredTasks& toolWatcherRestarts() { return *deferred_; }
    void startToolWatcher() { toolWatcher_->startToolWatcher(); }
    void stopToolWatcher() { toolWatcher_->stopToolWatcher(); }
    void handleToolLine(std::string_view line) { toolLineHandler_->handleToolLine(line); }
    void applyRemoteSelectionPresence(const ToolClientLine& line) {
        toolLineHandler_->applyRemoteSelectionPresence(line);
    }
    void applyRemoteStructuralOperation(const ToolClientPrimOperation& operation) {
        toolLineHandler_->applyRemoteStructuralOperation(operation);
    }
    WallClock& wallClock() const { return *wallClock_; }

    // Forwarded: presence.
    void publishLocalSelectionPresence(const std::vector<std::string>& paths) {
        presencePublisher_->publishLocalSelectionPresence(paths);
    }
    PresencesByKey layerPresenceSnapshot();
    const PresencesByKey& remoteSelectionPresencesByPath() const { return presence_->remoteSelectionPresencesByPath(); }
    const PresencesByKey& remoteLayerPresencesByIdentifier() const {
        return presence_->remoteLayerPresencesByIdentifier();
    }
    // Makes the path the one selected prim and tells the other clients; the
    // hierarchy is not asked to reveal it yet.
    void select(const std::string& path, bool revealInHierarchy);

    // Forwarded: drafts, the overlay replay and their sources.
    const ComponentDrafts& drafts() const { return drafts_->drafts(); }
    const WorldDrafts& worldDrafts() const { return drafts_->worldDrafts(); }
    void syncDraftsFromStage(bool preservingExisting);
    void restoreQueuedPropertyDraftsAfterRefresh();
    void applyOptimisticStructuralOverlay(std::optional<std::uint64_t> incomingRevision);
    // What the structural edits lend the refresh: the local stage mirror and
    // the viewport gizmo commits still waiting.
    void setLocalStageMirror(OverlayReplayMirror mirror) { localStageMirror_ = std::move(mirror); }
    using GizmoOperations = std::map<std::string, ComponentAtomicOperation>;
    void setPendingViewportGizmoOperationsSource(std::function<GizmoOperations()> source) {
        pendingGizmoOperations_ = std::move(source);
    }

    // Forwarded: retries and prim batches.
    void queueNext(const AtomicOperation& operation) { editRetries_->queueNext(operation); }
    bool schedulePropertyOperationRetry(const AtomicOperation& operation, const std::string& message) {
        return editRetries_->schedulePropertyOperationRetry(operation, message);
    }
    const std::map<std::string, int>& operationRetryAttempts() const { return editRetries_->operationRetryAttempts(); }
    void submitPrimBatch(const std::vector<PrimAtomicOperation>& operations, const std::string& label,
                         const std::vector<std::string>& selectAfter) {
        primBatches_->submitPrimBatch(operations, label, selectAfter);
    }
    const std::vector<PrimAtomicOperation>& primBatchOperationsInFlight() const {
        return primBatches_->primBatchOperationsInFlight();
    }

    // Forwarded: viewport gizmo commits.
    void handleViewportTransformCommit(const std::string& entityPath, const std::string& propertyName,
                                       const std::vector<double>& values, const std::string& previewSessionId,
                                       bool final, bool duplicateRequested) {
        gizmoCommits_->handleViewportTransformCommit(entityPath, propertyName, values, previewSessionId, final,
                                                     duplicateRequested);
    }
    void flushViewportGizmoCommitIfReady() { gizmoCommits_->flushViewportGizmoCommitIfReady(); }
    void handleOpenSceneFailure(const std::exception& error) { openScene_->handleOpenSceneFailure(error); }
    bool viewportGizmoCommitInFlight() const { return gizmoCommits_->viewportGizmoCommitInFlight(); }
    const std::map<std::string, ComponentAtomicOperation>& pendingViewportGizmoOperations() const {
        return gizmoCommits_->pendingViewportGizmoOperations();
    }

    // Forwarded: property drafts and live previews.
    std::string draftValue(const UsdComponent& component, const ComponentProperty& property) const {
        return propertyDrafts_->draftValue(component, property);
    }
    void updateDraft(const UsdComponent& component, const ComponentProperty& property, const std::string& value,
                     bool submit) {
        propertyDrafts_->updateDraft(component, property, value, submit);
    }
    void commitRetainedNumericControl(const UsdComponent& component, const ComponentProperty& property,
                                      const std::string& value) {
        propertyDrafts_->commitRetainedNumericControl(component, property, value);
    }
    void previewVectorAxis(const UsdComponent& component, const ComponentProperty& property, std::size_t count,
                           std::size_t axis, const std::string& text) {
        propertyDrafts_->previewVectorAxis(component, property, count, axis, text);
    }
    void commitVectorAxis(const UsdComponent& component, const ComponentProperty& property, std::size_t count,
                          std::size_t axis, const std::string& text) {
        propertyDrafts_->commitVectorAxis(component, property, count, axis, text);
    }
    void resetComponentOverride(const UsdComponent& component, const ComponentProperty& property) {
        propertyDrafts_->resetComponentOverride(component, property);
    }
    bool isAssetPointerResolving(const UsdComponent& component, const ComponentProperty& property) const {
        return propertyDrafts_->isAssetPointerResolving(component, property);
    }
    static std::set<std::string> resolvingAssetPointerKeys(const AtomicOperation& operation) {
        return editor::resolvingAssetPointerKeys(operation);
    }
    // The editable entities of the selection (the inspector's snapshot): no
    // Store previews and nothing inside an instance ("/World" excepted).
    // When none is editable the status says why (unless `reportRefusal` is
    // false: a read).
    std::vector<std::string> editableEntityPaths(bool reportRefusal = true) const;
    // Of those, the ones whose prim carries the component and, when a name
    // is given, its property. Only the editable test writes a refusal.
    std::vector<std::string> targetEntityPaths(const std::string& componentType, const std::string& propertyName,
                                               bool reportRefusal = true) const;
    // Inside an instance (a proxy, or below an instance root); "/World" never is.
    bool isInstanceBoundEntityPath(const std::string& path) const;
    void updateDraftSnapshot(const std::vector<std::string>& entityPaths, const std::string& componentType,
                             const std::string& propertyName, const std::string& value) {
        propertyDrafts_->updateDraftSnapshot(entityPaths, componentType, propertyName, value);
    }
    void publishViewportPropertyPreview(const std::vector<std::string>& entityPaths, const std::string& componentType,
                                        const std::string& propertyName, const std::string& value, bool clear) {
        propertyDrafts_->publishViewportPropertyPreview(entityPaths, componentType, propertyName, value, clear);
    }
    // Shows the value at once and runs `persist` with the model 40 ms after
    // the last call with the same commit key.
    void updateOptimisticProperty(const std::vector<std::string>& entityPaths, const std::string& componentType,
                                  const std::string& propertyName, const std::string& value,
                                  const std::string& commitKey, std::function<void(EditorModel&)> persist) {
        propertyDrafts_->updateOptimisticProperty(entityPaths, componentType, propertyName, value, commitKey,
                                                  [this, persist = std::move(persist)] {
                                                      if (persist) persist(*this);
                                                  });
    }
    void updateOptimisticComponentProperty(const std::vector<std::string>& entityPaths,
                                           const std::string& componentType, const std::string& propertyName,
                                           const std::string& value, const std::string& commitKey,
                                           const std::string& statusLabel, std::function<void()> prepareCommit = {}) {
        propertyDrafts_->updateOptimisticComponentProperty(entityPaths, componentType, propertyName, value, commitKey,
                                                           statusLabel, std::move(prepareCommit));
    }
    void scheduleColorCommit(const UsdComponent& component, const ComponentProperty& property,
                             const std::vector<std::string>& entityPaths, const std::string& value) {
        propertyDrafts_->scheduleColorCommit(component, property, entityPaths, value);
    }

    // Forwarded: the inspector's world settings and component commands
    // (model/commands/).
    const LivePropertyPreviewStore& livePropertyPreviews() const { return *livePropertyPreviewStore_; }
    const EditorSessionState& sessionState() const { return *session_; }
    std::string worldColorValue(const std::string& name) const { return editor::worldColorValue(*this, name); }
    bool worldBoolValue(const std::string& name, bool fallback) const {
        return editor::worldBoolValue(*this, name, fallback);
    }
    double worldNumberValue(const std::string& name, double fallback) const {
        return editor::worldNumberValue(*this, name, fallback);
    }
    void updateWorldColor(const std::string& name, const std::string& value) {
        editor::updateWorldColor(*this, name, value);
    }
    void updateWorldBool(const std::string& name, bool enabled) { editor::updateWorldBool(*this, name, enabled); }
    void commitRetainedWorldNumber(const std::string& name, double value, double lower, double upper) {
        editor::commitRetainedWorldNumber(*this, name, value, lower, upper);
    }
    // Forwarded: material binding, settings and creation (model/commands/).
    void applyMaterialAsset(const std::string& materialPath, const std::string& targetPath) {
        editor::applyMaterialAsset(*this, materialPath, targetPath);
    }
    void applyMaterialAssetToSelection(const UsdAsset& asset) { editor::applyMaterialAssetToSelection(*this, asset); }
    void applyStoreMaterialToSelection(const StoreCatalogItem& item) {
        editor::applyStoreMaterialToSelection(*this, item);
    }
    std::string createMaterialAsset() { return editor::createMaterialAsset(*this); }
    void removeMaterialAsset(const UsdAsset& asset) { editor::removeMaterialAsset(*this, asset); }
    void addComponent(const std::string& componentType) { editor::addComponent(*this, componentType); }
    void removeComponent(const std::string& componentType) { editor::removeComponent(*this, componentType); }
    void setEnabled(const std::string& componentType, bool enabled) {
        editor::setComponentEnabled(*this, componentType, enabled);
    }
    void reorderComponent(const std::string& componentType, long long visibleIndex) {
        editor::reorderComponent(*this, componentType, visibleIndex);
    }
    void resetUsdAttributeOverrideFromLayer(const UsdAttribute& attribute) {
        editor::resetUsdAttributeOverrideFromLayer(*this, attribute);
    }
    void pasteComponentSnapshot(const UsdComponent& component, const std::optional<std::string>& path) {
        editor::pasteComponentSnapshot(*this, component, path);
    }
    void duplicateComponentToSelection(const UsdComponent& component, const std::string& source) {
        editor::duplicateComponentToSelection(*this, component, source);
    }
    std::pair<double, double> uiCanvasReferenceResolution(const std::string& path) const {
        return editor::uiCanvasReferenceResolution(*this, path);
    }
    void applyUiLayoutPreset(const std::string& preset) { editor::applyUiLayoutPreset(*this, preset); }

    // Forwarded: the project asset writes (imports, scripts, pointers).
    void assignProjectAssetPointer(const ProjectAssetItem& item, const UsdComponent& component,
                                   const ComponentProperty& property, const std::string& kind) {
        assetWrites_->assignProjectAssetPointer(item, component, property, kind);
    }
    void importProjectAssetFile(const std::filesystem::path& file, const ImportRequest& request = {}) {
        assetWrites_->importProjectAssetFile(file, request);
    }
    void chooseProjectImportFiles(const std::optional<std::string>& displayFolder) {
        assetWrites_->chooseProjectImportFiles(displayFolder);
    }
    void newLuaScript() { assetWrites_->newLuaScript(); }
    void newExampleScript(const ScriptExampleTemplate& example) { assetWrites_->newExampleScript(example); }
    void promptForScriptName(std::function<void(const std::string&)> completion) {
        assetWrites_->promptForScriptName(std::move(completion));
    }
    // How the model asks for a script name and for files to import (the
    // window installs its dialogs).
    void setScriptNamePrompt(ScriptNamePrompt prompt) { assetWrites_->hooks().promptForScriptName = std::move(prompt); }
    void setImportFileChooser(ImportFileChooser chooser) {
        assetWrites_->hooks().chooseImportFiles = std::move(chooser);
    }
    // The rename prompt's question on its own: the trimmed name, or none.
    void promptForPrimRename(const std::string& currentName,
                             std::function<void(std::optional<std::string>)> completion) {
        primCommands_->promptForPrimRename(currentName, std::move(completion));
    }
    // Opens `scenePath` (of the project folder `projectPath`) through the
    // edit helper: a history preview closes, the edit queue is reset (the
    // edit in flight too), waiting asset pointers end, and the helper's
    // answer goes to handleOpenSceneResponse (a failure to
    // handleOpenSceneFailure).
    void openScene(const std::string& scenePath, const std::optional<std::string>& projectPath);
    // A failed or refused open: see HostedSessionController.
    void restoreWorkspaceAfterProjectOpenFailure() { hostedSession_->restoreWorkspaceAfterProjectOpenFailure(); }
    // The edit helper's answer to opening the scene (with its project folder).
    void handleOpenSceneResponse(const EditClientResponse& response, const std::string& scenePath,
                                 const std::optional<std::string>& projectPath);
    void handleViewportGizmoCommitResponse(const EditClientResponse& response,
                                           const std::vector<ComponentAtomicOperation>& operations, bool refreshAfter,
                                           int attempt) {
        gizmoCommits_->handleViewportGizmoCommitResponse(response, operations, refreshAfter, attempt);
    }

    // The project asset operations: new scenes and scripts, opening, replace,
    // duplicate, delete, asset classes and dropped files (hosted or local).
    ProjectAssetOperations& projectAssetOperations() { return *assetOperations_; }
    HostedAssetUploads& hostedAssetUploads() { return *hostedUploads_; }
    AssetDescriptorSettings& assetDescriptorSettings() { return *descriptorSettings_; }
    StoreOperations& storeOperations() { return *storeOperations_; }
    void dropStoreItem(const std::string& uri, const std::string& onto, const Translation& translation) {
        storeOperations_->dropStoreItem(uri, onto, translation);
    }
    std::optional<StoreScenePreview> previewStoreItem(const std::string& uri, const std::string& onto,
                                                      const Translation& translation) {
        return storeOperations_->previewStoreItem(uri, onto, translation);
    }
    void buyStoreCatalogItem(const StoreCatalogItem& item, const std::optional<std::string>& onto,
                             const Translation& translation) {
        storeOperations_->buyStoreCatalogItem(item, onto, translation);
    }
    void buyStorePreview(const StoreScenePreview& preview) { storeOperations_->buyStorePreview(preview); }
    void cancelStorePreview(const StoreScenePreview& preview) { storeOperations_->cancelStorePreview(preview); }
    void buyStoreCartItems(const std::vector<CartItem>& items) { storeOperations_->buyStoreCartItems(items); }
    std::optional<UsdAsset> storeLinkedStageAsset(const ProjectAssetItem& asset) const {
        return storeOperations_->storeLinkedStageAsset(asset);
    }
    void updateStoreLinkedAsset(const ProjectAssetItem& asset) { storeOperations_->updateStoreLinkedAsset(asset); }
    void breakStoreLink(const ProjectAssetItem& asset) { storeOperations_->breakStoreLink(asset); }
    void setAssetDescriptorSetting(const ProjectAssetItem& asset, const std::string& property,
                                   const std::optional<std::string>& value, const std::string& valueType) {
        descriptorSettings_->setAssetDescriptorSetting(asset, property, value, valueType);
    }
    ProjectAssetDescriptorSettingPresentation fakeAssetSettingPresentation(const ProjectAssetItem& asset,
                                                                           const std::string& property,
                                                                           const std::string& defaultValue) const {
        return descriptorSettings_->fakeAssetSettingPresentation(asset, property, defaultValue);
    }
    void previewAssetDescriptorMaterialSetting(const ProjectAssetItem& asset, const std::string& property,
                                               const std::string& value) {
        descriptorSettings_->previewAssetDescriptorMaterialSetting(asset, property, value);
    }
    // Forwarded: a hosted upload to an address already built.
    void beginHostedAssetUpload(const std::filesystem::path& file, const std::string& uploadURL,
                                const ImportRequest& request, bool isModel, bool isUsd) {
        hostedUploads_->beginHostedAssetUpload(file, uploadURL, request, isModel, isUsd);
    }
    HttpGetter& http() { return *http_; }
    // The model's background threads; joined before any controller goes.
    WorkerThreads& workers() { return workers_; }
    // Asks the installed confirmation dialog; no dialog answers no.
    void confirm(const ConfirmRequest& request, std::function<void(bool)> answer);
    void newUsdFile() { assetOperations_->newUsdFile(); }
    void createHostedUsdFile(const std::string& baseName) { assetOperations_->createHostedUsdFile(baseName); }
    void createHostedProjectScript(const std::string& baseName, const std::string& exampleID) {
        assetOperations_->createHostedProjectScript(baseName, exampleID);
    }
    void openUsdAsset(const ProjectAssetItem& asset) { assetOperations_->openUsdAsset(asset); }
    void openSceneRetained(const std::string& scenePath) { assetOperations_->openSceneRetained(scenePath); }
    void openProjectAssetInFinder(const ProjectAssetItem& asset) { assetOperations_->openProjectAssetInFinder(asset); }
    void replaceProjectAsset(const ProjectAssetItem& asset) { assetOperations_->replaceProjectAsset(asset); }
    void selectDescriptorSource(const ProjectAssetItem& asset, bool replacingExistingSource) {
        assetOperations_->selectDescriptorSource(asset, replacingExistingSource);
    }
    void duplicateProjectAsset(const ProjectAssetItem& asset) { assetOperations_->duplicateProjectAsset(asset); }
    void duplicateProjectAssets(const std::vector<ProjectAssetItem>& assets) {
        assetOperations_->duplicateProjectAssets(assets);
    }
    void deleteProjectAsset(const ProjectAssetItem& asset) { assetOperations_->deleteProjectAsset(asset); }
    void deleteProjectAssets(const std::vector<ProjectAssetItem>& assets) {
        assetOperations_->deleteProjectAssets(assets);
    }
    void createDerivedDescriptor(const ProjectAssetItem& base, bool abstract,
                                 const std::optional<ProjectAssetItem>& source) {
        assetOperations_->createDerivedDescriptor(base, abstract, source);
    }
    void setDescriptorAbstract(const ProjectAssetItem& asset, bool abstract) {
        assetOperations_->setDescriptorAbstract(asset, abstract);
    }
    void createVariant(const ProjectAssetItem& asset) { assetOperations_->createVariant(asset); }
    void createEmptyVariant(const ProjectAssetItem& asset) { assetOperations_->createEmptyVariant(asset); }
    void createAbstractAssetClass(ProjectAssetClassType assetType) {
        assetOperations_->createAbstractAssetClass(assetType);
    }
    ProjectAssetSelection createProjectBrowserMaterialAsset() {
        return assetOperations_->createProjectBrowserMaterialAsset();
    }
    bool importDescriptorSourceFiles(const std::vector<QUrl>& urls, const ProjectAssetItem& asset) {
        return assetOperations_->importDescriptorSourceFiles(urls, asset);
    }
    void setDescriptorBase(const ProjectAssetItem& asset, const std::optional<ProjectAssetItem>& base) {
        assetOperations_->setDescriptorBase(asset, base);
    }
    void assignDescriptorSource(const ProjectAssetItem& asset, const ProjectAssetItem& source) {
        assetOperations_->assignDescriptorSource(asset, source);
    }
    bool importDroppedFiles(const std::vector<QUrl>& urls, const std::optional<std::string>& onto,
                            const std::optional<std::string>& displayFolder) {
        return assetOperations_->importDroppedFiles(urls, onto, displayFolder);
    }
    // How the model asks for one file to replace an asset with, and shows a
    // file in the file manager (the window installs both).
    void setSingleFileChooser(SingleFileChooser chooser) { assetOperations_->setFileChooser(std::move(chooser)); }
    void setFileRevealer(FileRevealer revealer) { assetOperations_->setFileRevealer(std::move(revealer)); }
    void setNamePrompt(NamePrompt prompt) { assetOperations_->setNamePrompt(std::move(prompt)); }

    // Forwarded: the project list.
    const std::vector<HostedProject>& hostedProjects() const { return hostedProjects_->hostedProjects(); }
    bool hostedProjectsLoading() const { return hostedProjects_->hostedProjectsLoading(); }
    const std::string& hostedProjectsError() const { return hostedProjects_->hostedProjectsError(); }
    void applyHostedProjectsResponse(const HostedProjectsResponse& response, bool adoptingServerCurrentScope);
    // The project-switch timing run: once the start-up project answers and
    // a list is there, the first other project whose name (else path)
    // contains the configured target opens half a second later, timed.
    // Does nothing without a target, or once it has run.
    void maybeRunProjectSwitchProfile();

    // The session with the project server: its project list, opening,
    // switching, creating and deleting projects there, and sign-in.
    HostedSessionController& hostedSession() { return *hostedSession_; }
    void openHostedProject(const HostedProject& project) { hostedSession_->openHostedProject(project); }
    void createHostedProject(const std::string& name) { hostedSession_->createHostedProject(name); }
    void deleteHostedProject(const HostedProject& project) { hostedSession_->deleteHostedProject(project); }
    void signInToVorn() { hostedSession_->signIn(); }
    // Forgets the stored token and the account with the server's project list
    // and assets; the identity and the open project stay.
    void signOutOfVorn();
    // A "setup-agent" link starts an agent plug-in setup and goes no
    // further; every other link is the session's (projects, sign-in).
    void handleIncomingURL(const std::string& link);
    void openURLFromClipboard() { hostedSession_->openURLFromClipboard(); }
    // Project links: read against the configured server, resolved on the
    // server the link names (Part of the session controller).
    void openProjectLink(const std::string& link) { hostedSession_->openProjectLink(link); }
    void resolveAndOpenProjectLink(const ProjectLink& link) { hostedSession_->resolveAndOpenProjectLink(link); }
    // Asks for access to the project the shown connection issue names.
    void requestAccessForConnectionIssue() { hostedSession_->requestAccessForConnectionIssue(); }
    // What a button of the shown connection issue does: sign in, retry the
    // start-up, ask for access, or leave for the project sheet.
    void performConnectionAction(VornConnectionAction action);
    // The project sheet on its picking page, the list refreshed; a history
    // preview ends first, since the sheet leaves the scope it shows.
    void openProject();
    // The project sheet on its creation page, its name proposed when blank.
    void newProject();
    std::string suggestedHostedProjectName() const { return hostedSession_->suggestedHostedProjectName(); }
    // A JSON POST of a project operation to the configured server.
    void postHostedProjectOperation(const std::string& path, const std::string& body,
                                    std::function<void(HttpGetResult, const std::string& sentToken)> completion) {
        hostedSession_->postHostedProjectOperation(path, body, std::move(completion));
    }
    // A project of the server is named (its id, or a project path or scene
    // path configured): requests can be scoped to it.
    bool hasProjectServerContext() const;
    // The configured server's host name, "Project server" without one.
    std::string projectServerName() const;
    // A switch begins: `message` shows over the window until the destination
    // is accepted or the switch is rolled back; without
    // `preservePresentedContent` what the window shows of the project left
    // goes.
    void beginHostedProjectVisualTransition(const std::string& message, bool preservePresentedContent);
    // Points the running viewport at the model's scope (the transport
    // workspace); it reopens in place, keeping its last frame, only when the
    // scope changed or `forceReload` is set.
    void openRetainedViewportScope(bool forceReload);
    // The scope every open of the viewport names (see viewport_scope.hpp).
    EditorConfiguration viewportConfiguration() const;
    // The viewport keeps its last frame while a seamless workspace switch or
    // a history preview runs.
    bool preservesViewportFrameDuringTransition() const {
        return seamlessWorkspaceTransitionInFlight() || workspaceHistoryPreview().has_value();
    }
    // The workspaces of the open project: the list, switching, creating and
    // archiving; the revision history; invites.
    WorkspaceOperationRequests& workspaceRequests() { return *workspaceRequests_; }
    WorkspaceCatalogController& workspaceCatalog() { return *workspaceCatalog_; }
    WorkspaceHistoryController& workspaceHistory() { return *workspaceHistory_; }
    ProjectInviteController& projectInvites() { return *projectInvites_; }
    // The project sheet: shown, on which page, and the new project's name.
    ProjectBrowserStore& projectBrowser() { return *projectBrowser_; }
    void refreshWorkspaceCatalog() { workspaceCatalog_->refreshWorkspaceCatalog(); }
    void createWorkspace() { workspaceCatalog_->createWorkspace(); }
    void archiveWorkspace(const ProjectWorkspaceSummary& summary) { workspaceCatalog_->archiveWorkspace(summary); }
    void switchWorkspace(const ProjectWorkspaceSummary& target) { workspaceRequests_->switchWorkspace(target); }
    void inviteCollaborator(const std::optional<HostedProject>& project = std::nullopt) {
        projectInvites_->inviteCollaborator(project);
    }
    // Stores the workspace the editor is in and the project's list of them
    // (each only when it differs), publishes the pair once, and remembers
    // the launch scope. An empty workspace is "main".
    void setWorkspaceState(const std::string& current, std::vector<ProjectWorkspaceSummary> workspaces,
                           bool publishPresentation);
    // Edits the server has not answered yet, in any of their waiting places.
    bool hasPendingAuthoringChanges() const;
    // A project switch failed after the editor had already moved to its
    // destination: every edit made meanwhile was meant for that destination,
    // so none of them is sent to the project shown again, and the drafts go
    // back to its stage.
    void discardChangesQueuedDuringFailedScopeSwitch();
    // Every path that ends an edit calls this: a waiting switch may go now.
    void continueDeferredScopeSwitchIfReady();

signals:
    // Input the model refused: the window plays the desktop's alert sound.
    void alertSoundRequested();
    void revisionChanged();
    void agentSetupInFlightChanged();
    void composedPreviewRefreshEpochChanged();
    void stageApplied();
    void statusChanged();
    void projectIdChanged();
    void projectScenesChanged();
    void activeSceneClientsChanged();
    void activeAgentsChanged();
    void workspaceCommentsChanged();
    void currentWorkspaceChanged();
    void userIdentityChanged();
    void userProfilesChanged();
    void initialStageLoadInFlightChanged();
    void initialProjectStateChanged();
    void layerPaneLayersChanged();
    void settingsChanged();
    void viewOptionsChanged();
    void signedOut();
    void connectionIssueChanged();
    void transitionStateChanged();
    void resolvingAssetPointersChanged();
    void projectAssetCatalogLoadingChanged();
    void workspaceCatalogLoadingChanged();

private:
    // Loads the configured scope again without the start-up's resets (a
    // project just entered, a sign-in that let it load), or lets the list
    // choose one when the scope is not complete.
    void reloadConfiguredScope();
    // While the start-up is unsettled, the project document is asked for
    // beside the stage.
    void askForTheDocumentBesideTheStage();
    // The stage, the project's files and the workspace list go (each shown
    // as loading), for a start-up or a project being left.
    void clearStageAndWorkspaceList();
    void buildControllers();
    void wireEdits();
    void buildWritePath();
    void buildHostedSession();
    void forwardStoreSignals();
    void wireStores();

    // Services. Declared first, so they go last.
    EditorModelServices services_;
    // Used when the services bring no wall clock.
    SystemWallClock systemWallClock_;
    WallClock* wallClock_ = nullptr;
    std::mt19937_64 random_;
    EditorLog log_;
    std::unique_ptr<HttpGetter> http_;
    WorkerThreads workers_;
    std::unique_ptr<WorkQueue> clientDocumentBuilder_;
    std::unique_ptr<SharedScopeSwitchCoordinator> sharedScopeSwitch_;
    std::unique_ptr<AssetPreviewDiskCache> assetPreviewDiskCache_;

    // Stores. They outlive the controllers that write them.
    std::unique_ptr<AssetPreviewStore> assetPreviewStore_;
    std::unique_ptr<EditorSessionState> session_;
    AgentPluginSetup* agentPluginSetup_ = nullptr;  // a child of the model
    std::unique_ptr<EditorClientDocumentState> clientDocument_;
    std::unique_ptr<EditorPresentationStore> presentation_;
    std::unique_ptr<EditorSimulationPresentationState> simulationPresentation_;
    std::unique_ptr<LivePropertyPreviewStore> livePropertyPreviewStore_;
    std::unique_ptr<ProjectUploadStateStore> projectUploadStateStore_;
    std::unique_ptr<ProjectAssetUploadStore> projectAssetUploadStore_;
    std::unique_ptr<EditorSettingsStore> settings_;
    std::unique_ptr<UserIdentityStore> identity_;
    std::unique_ptr<ProjectStore> project_;
    std::unique_ptr<StageStore> stage_;
    std::unique_ptr<StatusLineStore> status_;
    std::unique_ptr<EditorViewOptionsStore> viewOptions_;
    std::unique_ptr<ConnectionIssueStore> connection_;
    std::unique_ptr<WorkspaceStore> workspaces_;
    std::unique_ptr<HistoryPreviewStore> history_;
    std::unique_ptr<ProjectTransitionStore> transitions_;
    std::unique_ptr<PendingAssetsStore> pending_;
    std::unique_ptr<PresenceStore> presence_;
    std::unique_ptr<DeferredTasks> deferred_;
    std::unique_ptr<DraftsStore> drafts_;
    std::unique_ptr<HierarchyViewStore> hierarchyView_;
    std::unique_ptr<HostedProjectsStore> hostedProjects_;
    std::unique_ptr<ProjectBrowserStore> projectBrowser_ = std::make_unique<ProjectBrowserStore>();
    bool projectSwitchProfileStarted_ = false;

    // Controllers, each after those it calls.
    std::unique_ptr<ProjectServerAddresses> addresses_;
    std::unique_ptr<AssetContentURLs> assetContentURLs_;
    std::unique_ptr<AssetPreviewRequests> assetPreviewRequests_;
    std::unique_ptr<ProjectAudioPreview> audioPreview_;
    std::unique_ptr<SelectionController> selection_;
    std::unique_ptr<SceneSelectionController> sceneSelection_;
    std::unique_ptr<LocalStageMirror> mirror_;
    std::unique_ptr<PrimNaming> naming_;
    std::unique_ptr<InstanceGates> gates_;
    std::unique_ptr<StructuralOverlay> overlay_;
    std::unique_ptr<PrimCommands> primCommands_;
    std::unique_ptr<ClientDocumentController> clientDocumentController_;
    std::unique_ptr<EditHelperController> editHelper_;
    std::unique_ptr<ConnectionController> connectionController_;
    std::unique_ptr<ProjectMetadataController> projectMetadata_;
    std::unique_ptr<StageRefreshController> stageRefresh_;
    std::unique_ptr<WorkspaceSwitchController> workspaceSwitch_;
    std::unique_ptr<EditQueueController> editQueue_;
    std::unique_ptr<EditRetries> editRetries_;
    std::unique_ptr<SubmitReplies> submitReplies_;
    std::unique_ptr<PrimBatches> primBatches_;
    std::unique_ptr<GizmoCommits> gizmoCommits_;
    std::unique_ptr<OpenSceneRoundTrip> openScene_;
    std::unique_ptr<SelectionPresencePublisher> presencePublisher_;
    std::unique_ptr<ToolLineHandler> toolLineHandler_;
    std::unique_ptr<ToolWatcher> toolWatcher_;
    std::unique_ptr<LinkActions> links_;
    std::unique_ptr<RuntimeDebugger> runtimeDebugger_;
    std::unique_ptr<CodeEditorSession> codeEditor_;
    std::unique_ptr<UserProfile> profile_;
    std::unique_ptr<LayerStackController> layerStack_;
    std::unique_ptr<PropertyDrafts> propertyDrafts_;
    std::unique_ptr<ProjectAssetWrites> assetWrites_;
    std::unique_ptr<ProjectAssetOperations> assetOperations_;
    std::unique_ptr<WorkspaceCommentOperations> commentOperations_;
    std::unique_ptr<HostedAssetUploads> hostedUploads_;
    std::unique_ptr<AssetDescriptorSettings> descriptorSettings_;
    std::unique_ptr<StoreOperations> storeOperations_;
    ConfirmDialog confirm_;
    std::unique_ptr<HostedSessionController> hostedSession_;
    std::unique_ptr<WorkspaceOperationRequests> workspaceRequests_;
    std::unique_ptr<WorkspaceCatalogController> workspaceCatalog_;
    std::unique_ptr<WorkspaceHistoryController> workspaceHistory_;
    std::unique_ptr<ProjectInviteController> projectInvites_;

    // Lent by the structural edits (wireEdits).
    OverlayReplayMirror localStageMirror_;
    std::function<GizmoOperations()> pendingGizmoOperations_;
};

}  // namespace tovel::editor

#pragma once

// The one observable model of the editor window. Lives on the GUI thread;
// published fields signal after each assignment, plain fields change
// silently. Background work (the stage inspector run, snapshot building, the
// edit helper) runs on threads the model owns and joins at teardown; results
// come back as queued calls and are dropped when their generation moved on.
//
// Parts of the model that later work fills in (the edit queue, gizmo commits,
// the active layer, project metadata, draft restore, the viewport) are named
// members that do nothing yet.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <QObject>

#include "apps/usd_editor/model/catalog/optimistic_overlay.hpp"
#include "apps/usd_editor/model/catalog/project_asset_catalog.hpp"
#include "apps/usd_editor/model/document/client_document_state.hpp"
#include "apps/usd_editor/model/browser/project_asset_uploads.hpp"
#include "apps/usd_editor/model/previews/asset_preview_disk_cache.hpp"
#include "apps/usd_editor/model/previews/asset_preview_store.hpp"
#include "apps/usd_editor/model/process/persistent_edit_client.hpp"
#include "apps/usd_editor/model/process/run_process.hpp"
#include "apps/usd_editor/model/refresh/connection_issues.hpp"
#include "apps/usd_editor/model/refresh/http_get.hpp"
#include "apps/usd_editor/model/settings/editor_configuration.hpp"
#include "apps/usd_editor/model/settings/editor_settings.hpp"
#include "apps/usd_editor/model/settings/user_defaults.hpp"
#include "apps/usd_editor/model/stores/pending_assets_store.hpp"
#include "apps/usd_editor/model/stores/scheduler.hpp"
#include "apps/usd_editor/model/stores/work_queue.hpp"
#include "apps/usd_editor/records/profile_records.hpp"
#include "apps/usd_editor/records/project_response.hpp"
#include "apps/usd_editor/records/reply_caches.hpp"
#include "apps/usd_editor/records/stage_records.hpp"
#include "apps/usd_editor/model/stores/live_property_preview_store.hpp"
#include "apps/usd_editor/model/stores/selection_snapshot.hpp"
#include "apps/usd_editor/model/stores/selection_stores.hpp"
#include "apps/usd_editor/model/stores/shared_scope_switch.hpp"

namespace tovel::editor {

struct EditorModelServices {
    UserDefaults* defaults = nullptr;
    Scheduler* scheduler = nullptr;
    MonotonicClock* clock = nullptr;
    // The session token stored for a project server ("" when none).
    std::function<std::string(const std::string& serverURL)> loadSessionToken;
    // Removes the session token stored for a project server (sign-out).
    std::function<void(const std::string& serverURL)> forgetSessionToken;
    // One system-log line (standard error when empty).
    std::function<void(const std::string&)> log;
    // Replies from the project server larger than this are refused.
    std::uint64_t maxReplyBytes = kMaxProjectServerReplyBytes;
    std::uint64_t randomSeed = std::random_device{}();
};

// Whether the edit helper may carry the session token: only when its
// authoring address names the project server's host and port (default ports
// applied).
bool authoringAddressMatchesServer(std::string_view address, std::string_view serverURL);

class EditorModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(quint64 revision READ revision NOTIFY revisionChanged)
    Q_PROPERTY(qint64 composedPreviewRefreshEpoch READ composedPreviewRefreshEpoch NOTIFY composedPreviewRefreshEpochChanged)
    Q_PROPERTY(bool initialStageLoadInFlight READ initialStageLoadInFlight NOTIFY initialStageLoadInFlightChanged)

public:
    EditorModel(EditorConfiguration configuration, EditorModelServices services, QObject* parent = nullptr);
    ~EditorModel() override;

    // Stage and stores.
    const StageInspection& stage() const { return stage_; }
    void setStage(StageInspection stage);
    EditorClientDocumentState& clientDocument() { return *clientDocument_; }
    EditorSessionState& session() { return *session_; }
    EditorPresentationStore& presentation() { return *presentation_; }
    EditorSimulationPresentationState& simulationPresentation() { return *simulationPresentation_; }
    LivePropertyPreviewStore& livePropertyPreviewStore() { return *livePropertyPreviewStore_; }
    WorkspacePresentationState& workspacePresentation() { return *workspacePresentation_; }
    const std::vector<UsdLayerInfo>& layerPaneLayers() const { return layerPaneLayers_; }
    // Orders project and workspace switches; null when the bridge made no handle.
    SharedScopeSwitchCoordinator* sharedScopeSwitch() const { return sharedScopeSwitch_.get(); }

    // Revision, status.
    std::uint64_t revision() const { return revision_; }
    void setRevision(std::uint64_t revision);
    std::int64_t composedPreviewRefreshEpoch() const { return composedPreviewRefreshEpoch_; }
    const std::string& status() const { return status_; }
    void setStatus(std::string status);

    // Project and workspaces.
    const std::string& projectId() const { return projectId_; }
    const std::string& currentWorkspace() const { return currentWorkspace_; }
    void setCurrentWorkspace(std::string workspace);
    const std::vector<ProjectWorkspaceSummary>& workspaces() const { return workspaces_; }
    void setWorkspaces(std::vector<ProjectWorkspaceSummary> workspaces);
    bool suppressWorkspacePresentationUpdates = false;
    const std::vector<ProjectAssetItem>& projectAssets() const { return projectAssets_; }
    ProjectAssetCatalogStore& projectAssetCatalogStore() { return projectAssetCatalogStore_; }
    OptimisticOverlay& optimisticOverlay() { return optimisticOverlay_; }

    // Persisted view settings (write through to the user defaults).
    HierarchyOrder hierarchyOrder() const { return hierarchyOrder_; }
    void setHierarchyOrder(HierarchyOrder order);
    ProjectAssetBrowserOrganization projectAssetBrowserOrganization() const { return browserOrganization_; }
    void setProjectAssetBrowserOrganization(ProjectAssetBrowserOrganization organization);
    bool showHierarchyStatus() const { return showHierarchyStatus_; }
    void setShowHierarchyStatus(bool value);
    bool showFakeAssetSettings() const { return showFakeAssetSettings_; }
    void setShowFakeAssetSettings(bool value);
    const SnapFlags& snapFlags() const { return snap_; }
    void setSnapEnabled(bool value);
    void setSnapSurfaceMode(bool value);
    void setSnapBoundsPlacement(bool value);
    void setSnapAlignToSurface(bool value);
    std::string snapSettingsLine() const { return editor::snapSettingsLine(snap_); }
    void rememberHostedProjectLaunchScope();

    // User identity.
    const std::string& userName() const { return userName_; }
    const std::string& userId() const { return userId_; }
    const std::string& userColor() const { return userColor_; }
    const std::vector<UserProfileSummary>& userProfiles() const { return userProfiles_; }
    // Merges profiles the server reports; published and stored only when the
    // list changes.
    void applyUserProfiles(const std::vector<UserProfileSummary>& profiles);
    const std::string& vornSessionToken() const { return vornSessionToken_; }
    void setUserIdentity(const std::string& name, const std::string& id, const std::string& color);

    // Start-up state.
    bool initialStageLoadInFlight() const { return initialStageLoadInFlight_; }
    bool initialProjectResponsive() const { return initialProjectResponsive_; }
    const std::string& initialProjectError() const { return initialProjectError_; }
    const EditorConfiguration& configuration() const { return configuration_; }
    bool projectTimingEnabled() const { return projectTimingEnabled_; }
    std::string projectLabel() const;

    // Refresh.
    void startInitialRefresh();
    void configureRuntimeForProjectServerIfNeeded();
    // With a primed envelope (received with a workspace or project switch) no request is made.
    void refresh(bool preserveQueue, std::optional<bool> preserveDrafts = std::nullopt,
                 std::optional<RemoteStageResponse> primedRemoteStage = std::nullopt);
    std::string resolvedRemoteStageURL() const;
    // A project server API URL for `path` with the caller's query items and
    // then the current scope's items the caller did not give; none when the
    // configured server URL does not parse.
    using QueryItems = std::vector<std::pair<std::string, std::optional<std::string>>>;
    std::optional<std::string> projectServerAPIURL(const std::string& path, const QueryItems& queryItems = {}) const;
    // The workspace sent to tools and used in scopes: the preview's during a
    // history preview, else the current one, "main" when that is blank.
    std::string transportWorkspace() const;
    // One remote stage refresh after a hosted upload: `done(true)` when a stage
    // arrived and decoded (also when it was then dropped as stale), else false.
    // No timing line, no ETag cache, drafts kept.
    void refreshRemoteStageOnceForUpload(std::function<void(bool)> done);
    std::uint64_t refreshGeneration() const { return refreshGeneration_; }
    void applyRefreshResultNow(StageInspection stage, std::optional<std::uint64_t> revision, std::uint64_t generation,
                               bool preserveDrafts, std::uint64_t elapsedNanoseconds);
    void applyRefreshFailure(const std::exception& error, std::uint64_t generation);
    // A refresh after `delaySeconds`, coalesced with any scheduled before it,
    // never within 0.35 s of the last viewport transform activity.
    void scheduleStageRefresh(double delaySeconds);
    void noteViewportTransformActivity() { lastViewportTransformActivity_ = services_.clock->nowNanoseconds(); }
    std::int64_t staleStageRefreshRetries() const { return staleStageRefreshRetries_; }
    // Forgets the stored token and signs out; results in flight are dropped.
    // With an expected token, only while that token is still the current one.
    void requireVornSignIn(const std::optional<std::string>& expectedSessionToken = std::nullopt);
    std::uint64_t projectDataGeneration() const { return projectDataGeneration_; }
    const std::string& workspaceCatalogError() const { return workspaceCatalogError_; }
    // The remote stage cache, keyed by the request scope's six texts.
    void rememberRemoteStage(const RemoteStageResponse& envelope, const std::string& etag, const std::string& scopeKey);
    std::optional<CachedRemoteStage> cachedRemoteStage(const std::string& scopeKey);
    std::string remoteStageScopeKey() const;

    // Connection issues: the one issue shown, and the failure path of requests.
    const std::optional<VornConnectionIssue>& connectionIssue() const { return connectionIssue_; }
    bool initialProjectNeedsSignIn() const { return initialProjectNeedsSignIn_; }
    void registerConnectionIssue(const VornConnectionIssue& issue);
    void handleConnectionFailure(const std::exception& error, const std::optional<std::string>& prefix);
    // The request layer's verdict on a reply: null when the caller reads it
    // (2xx, or a 304), else the error to fail with.
    std::shared_ptr<const std::exception> authorizedReplyFailure(const HttpGetResult& reply,
                                                                 bool publishConnectionIssue);

    // Seamless workspace switches, history preview and restore. A seamless
    // switch parks its stage and project results and commits them together.
    void beginSeamlessWorkspaceTransition();
    bool seamlessWorkspaceTransitionInFlight() const { return seamlessWorkspaceTransitionInFlight_; }
    const std::optional<RetainedWorkspaceStageRefresh>& retainedWorkspaceStageRefresh() const { return retainedWorkspaceStageRefresh_; }
    const std::optional<RetainedWorkspaceProjectRefresh>& retainedWorkspaceProjectRefresh() const { return retainedWorkspaceProjectRefresh_; }
    const std::optional<std::string>& retainedWorkspaceActiveLayerIdentifier() const { return retainedWorkspaceActiveLayerIdentifier_; }
    void retainWorkspaceProjectRefresh(RetainedWorkspaceProjectRefresh result);
    void finishRetainedWorkspaceRefreshIfReady();
    void applyRemoteProjectResponse(const ProjectResponse& response);
    void applyProjectWorkspaceState(const ProjectResponse& response);
    const std::optional<WorkspaceHistoryPreviewState>& workspaceHistoryPreview() const { return workspaceHistoryPreview_; }
    void setWorkspaceHistoryPreview(std::optional<WorkspaceHistoryPreviewState> preview);
    bool workspaceHistoryPreviewLoading() const { return workspaceHistoryPreviewLoading_; }
    void setWorkspaceHistoryPreviewLoading(bool value);
    bool workspaceHistoryRestoreInFlight() const { return workspaceHistoryRestoreInFlight_; }
    bool workspaceHistoryRestoreStageRefreshPending() const { return workspaceHistoryRestoreStageRefreshPending_; }
    bool workspaceHistoryRestoreAwaitingViewportFrame() const { return workspaceHistoryRestoreAwaitingViewportFrame_; }
    // The restore's server step came back: its stage refresh is due.
    void markWorkspaceHistoryRestoreStageRefreshPending();
    bool preserveViewportDuringTransition() const { return preserveViewportDuringTransition_; }
    void setPreserveViewportDuringTransition(bool value);
    bool stageRefreshInFlight() const { return stageRefreshInFlight_; }
    void setStageRefreshInFlight(bool value);
    bool projectConnectionInFlight() const { return projectConnectionInFlight_; }
    void viewportConnectionChanged(bool connected);
    const std::set<std::string>& resolvingAssetPointers() const { return resolvingAssetPointers_; }
    void beginResolvingAssetPointers(const std::set<std::string>& paths, bool endWithNextRefresh);
    void endResolvingAssetPointers(const std::set<std::string>& paths);
    bool projectAssetCatalogLoading() const { return projectAssetCatalogLoading_; }
    const std::string& projectSceneRef() const { return projectSceneRef_; }
    const std::string& projectMainScene() const { return projectMainScene_; }
    // Who works in the project now, as the last project description said:
    // clients by scene path, agents, and the open workspace's comments.
    const std::map<std::string, std::vector<SceneClientSummary>>& activeSceneClients() const { return activeSceneClients_; }
    const std::vector<SceneClientSummary>& activeAgents() const { return activeAgents_; }
    const std::vector<ProjectWorkspaceComment>& workspaceComments() const { return workspaceComments_; }
    // Project assets created here and not yet listed by the server, by path.
    // One not listed within 60 s is taken out of the list again.
    const std::map<std::string, PendingCreatedProjectAsset>& pendingCreatedProjectAssets() const { return pendingCreatedProjectAssets_; }
    void insertPendingCreatedProjectAsset(ProjectAssetItem item);
    void discardPendingCreatedProjectAsset(const std::string& path);
    // The stage's assets that live in a hosted project join the project list
    // (a local project's list comes from its folder).
    void publishProjectAssetsFromStage(const std::vector<UsdAsset>& assets);
    void reconcilePendingCreatedProjectAssets(const std::vector<ProjectAssetItem>& catalog);

    // Client document.
    void scheduleClientDocumentRebuild(bool stageChanged, bool projectChanged);
    // After a structural prim edit: the prim tables and the hierarchy patched
    // into the published snapshot at once, before the full rebuild lands.
    void publishStructuralClientDocumentPatch();
    std::uint64_t clientDocumentBuildGeneration() const { return clientDocumentBuildGeneration_; }

    // Previews kept on disk between runs (256 MiB).
    AssetPreviewDiskCache& assetPreviewDiskCache() { return *assetPreviewDiskCache_; }
    // The preview states views bind to; composed ones go stale with each new revision.
    AssetPreviewStore& assetPreviewStore() { return *assetPreviewStore_; }

    // Uploads into the project: the status area's line and the pane's tiles.
    ProjectUploadStateStore& projectUploadStateStore() { return *projectUploadStateStore_; }
    ProjectAssetUploadStore& projectAssetUploadStore() { return *projectAssetUploadStore_; }
    // Before a project or workspace switch: the upload line goes idle, the
    // uploads of the old scope are dropped and so are its pending creations
    // with their expiry tasks.
    void clearProjectScopedPresentationForTransition();

    // Edit helper.
    std::shared_ptr<PersistentEditClient> persistentEditClient() const { return persistentEditClient_; }
    std::shared_ptr<PersistentEditClient> persistentEditClient(const std::string& executable);
    void retirePersistentEditClient();

    void projectTiming(const std::string& message);
    void log(const std::string& line);

    // Later work: named here, nothing to do until it lands.
    void submitNextOperation() {}
    void flushViewportGizmoCommitIfReady() {}
    void reconcileActiveLayer() {}
    // Records its delays until the metadata refresh lands.
    void scheduleProjectMetadataRefresh(std::uint64_t delayNanoseconds) { projectMetadataRefreshDelays_.push_back(delayNanoseconds); }
    const std::vector<std::uint64_t>& projectMetadataRefreshDelays() const { return projectMetadataRefreshDelays_; }
    void applyOptimisticStructuralOverlay(std::optional<std::uint64_t>) {}
    void pushInstancedPrimPathsToViewport() {}
    void activateAddedLayerAfterRefreshIfNeeded() {}
    void restoreQueuedPropertyDraftsAfterRefresh() {}
    void restartViewportFromAuthoritativeScope() {}
    void reconcilePendingAssetDescriptorSettingEdits(const std::vector<ProjectAssetItem>&) {}
    void syncDraftsFromStage(bool) {}
    void maybeRunProjectSwitchProfile() {}
    void rebuildStageIndex();
    // The stage index: by prim path, then by entity path.
    const UsdPrimDetail* prim(const std::string& path) const;
    bool stageContainsPrim(const std::string& path) const { return prim(path) != nullptr; }
    EditorSelectionSnapshot selectionSnapshot(const std::string& primaryPath, const std::vector<std::string>& paths) const;
    void selectProjectAsset(ProjectAssetSelectionKind kind, const std::string& key);
    bool isStorePreviewPath(const std::string& path) const;
    // Assets created here and not yet listed by the stage, for at most 60 s.
    void addPendingCreatedAsset(UsdAsset asset);
    std::vector<UsdAsset> activePendingCreatedAssets();
    void reconcilePendingCreatedAssets(const std::vector<UsdAsset>& assets);
    void reconcileSessionSelectionWithStage();
    void rebuildPresentationIndex();

signals:
    void revisionChanged();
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
    void signedOut();
    void connectionIssueChanged();
    void transitionStateChanged();
    void resolvingAssetPointersChanged();
    void projectAssetCatalogLoadingChanged();

private:
    void adjustToLaunchScope(EditorConfiguration& configuration);
    void setInitialStageLoadInFlight(bool value);
    void publishClientDocument(SnapshotPointer snapshot, std::uint64_t generation, std::uint64_t elapsedNanoseconds);
    void startWorker(std::function<void()> job);
    std::string editHelperToken() const;
    void fetchRemoteStage(const std::string& url, std::uint64_t generation, bool keepDrafts);
    // A result of the background refresh back on the GUI thread: dropped when
    // stale, parked during a seamless switch, else applied.
    void handOverRefreshResult(StageInspection stage, std::optional<std::uint64_t> revision, std::uint64_t generation,
                               bool preserveDrafts, std::uint64_t elapsedNanoseconds);
    void endTransitionState();

    EditorModelServices services_;
    std::mt19937_64 random_;
    StageInspection stage_;
    std::unique_ptr<EditorSessionState> session_;
    EditorClientDocumentState* clientDocument_;
    EditorPresentationStore* presentation_;
    EditorSimulationPresentationState* simulationPresentation_;
    LivePropertyPreviewStore* livePropertyPreviewStore_;
    std::unique_ptr<SharedScopeSwitchCoordinator> sharedScopeSwitch_;
    WorkspacePresentationState* workspacePresentation_;
    std::uint64_t revision_ = 0;
    std::int64_t composedPreviewRefreshEpoch_ = 0;
    std::optional<Scheduler::TaskId> composedPreviewCalmTask_;
    std::string status_ = "Ready";
    std::vector<ProjectAssetItem> projectAssets_;
    ProjectAssetCatalogStore projectAssetCatalogStore_;
    OptimisticOverlay optimisticOverlay_;
    std::string projectId_;
    std::vector<ProjectWorkspaceSummary> workspaces_;
    std::string currentWorkspace_ = "main";
    std::vector<UsdLayerInfo> layerPaneLayers_;
    std::string activeLayerIdentifier_;
    HierarchyOrder hierarchyOrder_ = HierarchyOrder::alphabetical;
    ProjectAssetBrowserOrganization browserOrganization_ = ProjectAssetBrowserOrganization::typeAndClass;
    bool showHierarchyStatus_ = false;
    bool showFakeAssetSettings_ = false;
    SnapFlags snap_;
    std::string userName_;
    std::string userId_;
    std::string userColor_ = "#2f80ed";
    std::vector<UserProfileSummary> userProfiles_;
    std::string vornSessionToken_;
    bool initialProjectResolved_ = false;
    bool initialProjectResponsive_ = false;
    std::string initialProjectError_;
    bool initialProjectNeedsSignIn_ = false;
    EditorConfiguration configuration_;
    bool initialStageLoadInFlight_ = false;
    bool stageRefreshInFlight_ = false;
    bool preserveViewportDuringTransition_ = false;
    bool timingLogsEnabled_ = false;
    bool projectTimingEnabled_ = false;
    std::string projectSwitchProfileTarget_;
    std::optional<std::uint64_t> projectSwitchTimingStartedAt_;
    std::uint64_t refreshGeneration_ = 0;
    std::int64_t staleStageRefreshRetries_ = 0;
    std::optional<Scheduler::TaskId> stageChangedRefreshTask_;
    std::optional<std::uint64_t> lastViewportTransformActivity_;
    std::shared_ptr<ProcessCancellation> refreshCancellation_;
    std::uint64_t clientDocumentBuildGeneration_ = 0;
    bool clientDocumentPendingStageChanged_ = false;
    bool clientDocumentPendingProjectChanged_ = false;
    std::optional<Scheduler::TaskId> clientDocumentBuildTask_;
    TextMap<UsdPrimDetail> primsByPath_;
    TextMap<UsdPrimDetail> primsByEntityPath_;
    std::map<std::string, std::pair<UsdAsset, std::uint64_t>> pendingCreatedAssets_;
    std::shared_ptr<PersistentEditClient> persistentEditClient_;
    std::unique_ptr<AssetPreviewDiskCache> assetPreviewDiskCache_;
    std::unique_ptr<AssetPreviewStore> assetPreviewStore_;
    ProjectUploadStateStore* projectUploadStateStore_;
    ProjectAssetUploadStore* projectAssetUploadStore_;
    std::uint64_t projectDataGeneration_ = 0;
    std::string workspaceCatalogError_;
    HttpGetter* http_;
    std::optional<VornConnectionIssue> connectionIssue_;
    bool seamlessWorkspaceTransitionInFlight_ = false;
    std::optional<RetainedWorkspaceStageRefresh> retainedWorkspaceStageRefresh_;
    std::optional<RetainedWorkspaceProjectRefresh> retainedWorkspaceProjectRefresh_;
    std::optional<std::string> retainedWorkspaceActiveLayerIdentifier_;
    std::optional<WorkspaceHistoryPreviewState> workspaceHistoryPreview_;
    bool workspaceHistoryPreviewLoading_ = false;
    bool workspaceHistoryRestoreInFlight_ = false;
    bool workspaceHistoryRestoreStageRefreshPending_ = false;
    bool workspaceHistoryRestoreAwaitingViewportFrame_ = false;
    bool projectConnectionInFlight_ = false;
    bool viewportProjectTransitionInFlight_ = false;
    std::string projectTransitionMessage_;
    std::set<std::string> resolvingAssetPointers_;
    std::set<std::string> resolvingAssetPointersAwaitingRefresh_;
    bool projectAssetCatalogLoading_ = false;
    std::string projectSceneRef_;
    std::string projectMainScene_;
    std::map<std::string, std::vector<SceneClientSummary>> activeSceneClients_;
    std::vector<SceneClientSummary> activeAgents_;
    std::vector<ProjectWorkspaceComment> workspaceComments_;
    std::map<std::string, PendingCreatedProjectAsset> pendingCreatedProjectAssets_;
    std::map<std::string, Scheduler::TaskId> pendingCreatedProjectAssetExpiryTasks_;
    std::vector<std::uint64_t> projectMetadataRefreshDelays_;
    QPointer<QNetworkReply> remoteReply_;
    // The one-shot refreshes after uploads: a later refresh does not abort
    // them (their callers wait for an answer); only teardown does.
    std::vector<QPointer<QNetworkReply>> uploadRefreshReplies_;
    RemoteStageCache remoteStageCache_;

    // Declared last so they go first: threads are joined before the state
    // they report into is destroyed.
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    std::mutex workersLock_;
    std::vector<Worker> workers_;
    std::unique_ptr<WorkQueue> clientDocumentBuilder_;
};

}  // namespace tovel::editor

// Applying what a stage or project refresh produced: the stale test, the
// stage and revision, the finishing state of switches, previews and
// restores, the seamless workspace commit of parked results, a project
// response's assets and workspace state, and the failure path.

#include "apps/usd_editor/model/stores/editor_model.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "apps/usd_editor/model/project_asset_folders.hpp"
#include "apps/usd_editor/model/project_asset_kinds.hpp"
#include "apps/usd_editor/model/stores/decimal_text.hpp"
#include "apps/usd_editor/records/path_text.hpp"
#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {

// A refresh result counts only while its generation equals refreshGeneration_. Outside a seamless
// workspace transition the stage is applied at once; during one it is parked and committed
// together with a project result that is already waiting, project first. applyRefreshResultNow
// clears the transition flags after publishing the stage, and endTransitionState does so when a
// refresh fails. The catalog, the stage and the pending creations all feed projectAssets_, and a
// change to that list schedules a client document rebuild.
void EditorModel::handOverRefreshResult(StageInspection stage, std::optional<std::uint64_t> revision,
                                        std::uint64_t generation, bool preserveDrafts,
                                        std::uint64_t elapsedNanoseconds) {
    if (generation != refreshGeneration_) return;
    setInitialStageLoadInFlight(false);
    if (seamlessWorkspaceTransitionInFlight_) {
        retainedWorkspaceStageRefresh_ =
            RetainedWorkspaceStageRefresh{std::move(stage), revision, generation, preserveDrafts, elapsedNanoseconds};
        // The stage was just parked with the current generation, so the commit runs within this
        // call. It does not wait for a project result that has yet to arrive.
        finishRetainedWorkspaceRefreshIfReady();
        return;
    }
    applyRefreshResultNow(std::move(stage), revision, generation, preserveDrafts, elapsedNanoseconds);
}

void EditorModel::applyRefreshResultNow(StageInspection stage, std::optional<std::uint64_t> revision,
                                        std::uint64_t generation, bool preserveDrafts,
                                        std::uint64_t elapsedNanoseconds) {
    // These three are read up front because the transition flags are cleared further down, while
    // the steps after that still depend on what they were.
    const bool seamless = seamlessWorkspaceTransitionInFlight_;
    const bool restorePending = workspaceHistoryRestoreStageRefreshPending_;
    const bool previewShown = workspaceHistoryPreview_.has_value();
    // A result older than what is shown is dropped and fetched again, at most
    // eight times in a row; a local inspector result carries no revision.
    if (revision && *revision < revision_ && staleStageRefreshRetries_ <= 7 && !previewShown && !seamless &&
        !restorePending && !(preserveViewportDuringTransition_ && stageRefreshInFlight_)) {
        // With revision_ at 12, a result of revision 11 is dropped and one of 12 is applied. The
        // counter passes the test at 0 to 7, so a ninth stale result in a row is applied, though
        // revision_ stays at 12.
        ++staleStageRefreshRetries_;
        projectTiming("stage refresh stale generation=" + std::to_string(generation) + " revision=" +
                      std::to_string(*revision) + " local=" + std::to_string(revision_) +
                      " retry=" + std::to_string(staleStageRefreshRetries_));
        // Queued gizmo commits and operations must not wait for the refetch, so they are moved on
        // here just as after an applied stage.
        flushViewportGizmoCommitIfReady();
        submitNextOperation();
        scheduleStageRefresh(0.25);
        return;
    }
    staleStageRefreshRetries_ = 0;
    projectTiming("stage refresh apply generation=" + std::to_string(generation) + " elapsedMs=" +
                  millisecondsText(elapsedNanoseconds) + " roots=" + std::to_string(stage.rootPrims.size()) +
                  " prims=" + std::to_string(stage.prims.size()));
    const std::uint64_t applyStarted = services_.clock->nowNanoseconds();
    std::uint64_t phaseStarted = applyStarted;
    // Moving phaseStarted forward on each call makes phaseMs cover one phase, while totalMs counts
    // from applyStarted. With timing logs off it returns before reading the clock.
    const auto phase = [&](const char* name) {
        if (!timingLogsEnabled_) return;
        const std::uint64_t now = services_.clock->nowNanoseconds();
        projectTiming(std::string("stage refresh phase=") + name + " phaseMs=" + millisecondsText(now - phaseStarted) +
                      " totalMs=" + millisecondsText(now - applyStarted));
        phaseStarted = now;
    };
    // Must be read before setStage replaces stage_. A seamless switch counts as a first stage too,
    // so it also gets the metadata refresh and the loaded status below.
    const std::size_t oldRoots = stage_.rootPrims.size();
    const bool firstStage = oldRoots == 0 || seamless;

    // The parameter is moved from here on; the following steps read stage_ instead.
    setStage(std::move(stage));
    publishProjectAssetsFromStage(stage_.assets);
    applyOptimisticStructuralOverlay(revision);
    pushInstancedPrimPathsToViewport();
    phase("publish-stage");
    reconcileActiveLayer();
    activateAddedLayerAfterRefreshIfNeeded();
    phase("active-layer");
    // During a seamless switch the new workspace's revision may be lower.
    if (revision && !previewShown && (seamless || *revision > revision_)) setRevision(*revision);
    // Order matters: the sync takes its drafts from the new stage, and the queued property drafts
    // are put back afterwards so that the sync cannot replace them.
    livePropertyPreviewStore_->clear();
    syncDraftsFromStage(preserveDrafts);
    restoreQueuedPropertyDraftsAfterRefresh();
    phase("drafts");
    if (!resolvingAssetPointersAwaitingRefresh_.empty()) {
        // The member is emptied before the pointers are ended, so a slot reached by their signal
        // finds nothing still waiting. The explicit clear is needed because a moved-from set has
        // unspecified contents.
        const std::set<std::string> awaiting = std::move(resolvingAssetPointersAwaitingRefresh_);
        resolvingAssetPointersAwaitingRefresh_.clear();
        endResolvingAssetPointers(awaiting);
    }

    // Once this is set, applyRefreshFailure no longer fills in the initial project error, so a
    // later failed refresh does not bring that state back.
    initialProjectResponsive_ = true;
    initialProjectError_.clear();
    initialProjectNeedsSignIn_ = false;
    emit initialProjectStateChanged();
    // All the flags change before the one transitionStateChanged below, so listeners see the
    // finished state and not a half-cleared one.
    retainedWorkspaceActiveLayerIdentifier_.reset();
    seamlessWorkspaceTransitionInFlight_ = false;
    stageRefreshInFlight_ = false;
    // A refresh that lands before the preview itself has been set leaves the loading flag on.
    if (workspaceHistoryPreviewLoading_ && previewShown) workspaceHistoryPreviewLoading_ = false;
    if (restorePending) {
        // The restore moves from waiting for its stage to waiting for the viewport.
        // workspaceHistoryRestoreInFlight_ stays set until viewportConnectionChanged reports a
        // connection.
        workspaceHistoryRestoreStageRefreshPending_ = false;
        workspaceHistoryRestoreAwaitingViewportFrame_ = true;
    }
    preserveViewportDuringTransition_ = false;
    emit transitionStateChanged();
    phase("finish-state");

    // The edit helper follows the workspace the switch landed on.
    if (seamless && !previewShown) persistentEditClient(configuration_.resolvedHelperPath(configuration_.editClientPath));
    if (restorePending && !previewShown) restartViewportFromAuthoritativeScope();
    flushViewportGizmoCommitIfReady();
    submitNextOperation();
    projectTiming("stage refresh completed generation=" + std::to_string(generation));
    if (firstStage && !previewShown) scheduleProjectMetadataRefresh(40'000'000);
    maybeRunProjectSwitchProfile();
    // The first match wins: a preview outranks a restore, which outranks a first load. A plain
    // refresh of a loaded stage matches none and leaves the current status standing.
    if (previewShown) setStatus("Viewing an earlier revision · Read-only");
    else if (restorePending) setStatus("Refreshing restored viewport");
    else if (firstStage) setStatus("Loaded composed OpenUSD stage");
    // Only refreshes slower than 8 ms are logged. The division drops the remainder, so 12'345'678
    // ns is written as 12345us.
    if (timingLogsEnabled_ && elapsedNanoseconds > 8'000'000) {
        log("Tovel editor timing stage-refresh " + std::to_string(elapsedNanoseconds / 1000) + "us");
    }
    // Emitted last, when stage, revision, drafts and flags all agree. A result dropped as stale
    // never gets here.
    emit stageApplied();
}

// Returns every transition flag to rest and throws away both parked results.
// workspaceHistoryPreview_ is left alone, so a preview that is already showing stays set after a
// failure. The signal goes out even if nothing was in progress.
void EditorModel::endTransitionState() {
    retainedWorkspaceStageRefresh_.reset();
    retainedWorkspaceProjectRefresh_.reset();
    retainedWorkspaceActiveLayerIdentifier_.reset();
    seamlessWorkspaceTransitionInFlight_ = false;
    projectConnectionInFlight_ = false;
    stageRefreshInFlight_ = false;
    workspaceHistoryPreviewLoading_ = false;
    workspaceHistoryRestoreInFlight_ = false;
    workspaceHistoryRestoreStageRefreshPending_ = false;
    workspaceHistoryRestoreAwaitingViewportFrame_ = false;
    viewportProjectTransitionInFlight_ = false;
    preserveViewportDuringTransition_ = false;
    projectTransitionMessage_.clear();
    emit transitionStateChanged();
}

void EditorModel::applyRefreshFailure(const std::exception& error, std::uint64_t generation) {
    if (generation != refreshGeneration_) return;
    setInitialStageLoadInFlight(false);
    projectTiming("stage refresh failure generation=" + std::to_string(generation) + " error=" + error.what());
    if (seamlessWorkspaceTransitionInFlight_) {
        // This must come before endTransitionState, which discards the parked project result. A
        // project response that did arrive is still applied although its stage failed.
        if (retainedWorkspaceProjectRefresh_ && retainedWorkspaceProjectRefresh_->project) {
            // Working on a copy keeps the response alive even if the parked result is reset while
            // it is being applied.
            const ProjectResponse project = *retainedWorkspaceProjectRefresh_->project;
            applyRemoteProjectResponse(project);
        } else {
            workspacePresentation_->update(currentWorkspace_, workspaces_);
        }
    }
    endTransitionState();
    // The sign-in path returns early, so an unauthorized error neither reaches
    // handleConnectionFailure nor sets the initial project error.
    if (isUnauthorizedError(error)) {
        requireVornSignIn();
        return;
    }
    handleConnectionFailure(error, std::string("Refresh failed"));
    // The initial error is set only for a remote stage, and only until a first stage has been
    // applied. connectionIssue_ and status_ are read after handleConnectionFailure, so they hold
    // whatever it left there.
    if (!blank(configuration_.remoteStageURL) && !initialProjectResponsive_) {
        const bool signIn = connectionIssue_ && connectionIssue_->primaryAction == VornConnectionAction::login;
        initialProjectNeedsSignIn_ = signIn;
        initialProjectError_ = connectionIssue_ ? connectionIssue_->message : status_;
        emit initialProjectStateChanged();
    }
}

// Results parked by an earlier transition are dropped so that they cannot be committed into this
// one. The active layer is remembered until a stage is applied or the transition ends.
void EditorModel::beginSeamlessWorkspaceTransition() {
    seamlessWorkspaceTransitionInFlight_ = true;
    retainedWorkspaceActiveLayerIdentifier_ = activeLayerIdentifier_;
    retainedWorkspaceStageRefresh_.reset();
    retainedWorkspaceProjectRefresh_.reset();
    emit transitionStateChanged();
}

// A project result that arrives ahead of the stage simply waits here, because the commit needs a
// parked stage. A newer one replaces it.
void EditorModel::retainWorkspaceProjectRefresh(RetainedWorkspaceProjectRefresh result) {
    retainedWorkspaceProjectRefresh_ = std::move(result);
    finishRetainedWorkspaceRefreshIfReady();
}

void EditorModel::finishRetainedWorkspaceRefreshIfReady() {
    if (!seamlessWorkspaceTransitionInFlight_ || !retainedWorkspaceStageRefresh_ ||
        retainedWorkspaceStageRefresh_->generation != refreshGeneration_) {
        return;
    }
    // A project result of an older data generation is left out of this commit.
    std::optional<RetainedWorkspaceProjectRefresh> projectResult;
    // With projectDataGeneration_ at 5 and a parked result of 4, projectResult stays empty, the
    // log says "deferred" and only the workspace presentation is updated.
    if (retainedWorkspaceProjectRefresh_ && retainedWorkspaceProjectRefresh_->generation == projectDataGeneration_) {
        // Moving from an optional leaves it engaged with a moved-from value, so it has to be reset
        // as well; the parked stage below is handled the same way.
        projectResult = std::move(retainedWorkspaceProjectRefresh_);
        retainedWorkspaceProjectRefresh_.reset();
    }
    RetainedWorkspaceStageRefresh stageResult = std::move(*retainedWorkspaceStageRefresh_);
    retainedWorkspaceStageRefresh_.reset();
    projectTiming("workspace UI snapshot commit stageGeneration=" + std::to_string(stageResult.generation) +
                  " projectGeneration=" +
                  (projectResult ? std::to_string(projectResult->generation) : std::string("deferred")));
    // The project goes first because applying the stage merges its assets into projectAssets_ and
    // resolves their paths with projectSceneRef_, and both must already belong to the new
    // workspace.
    if (projectResult && projectResult->project) applyRemoteProjectResponse(*projectResult->project);
    else workspacePresentation_->update(currentWorkspace_, workspaces_);
    applyRefreshResultNow(std::move(stageResult.stage), stageResult.revision, stageResult.generation,
                          stageResult.preserveDrafts, stageResult.elapsedNanoseconds);
    // Set last, since applying the stage writes its own status and would cover the failure
    // message.
    if (projectResult && projectResult->failureMessage) setStatus(*projectResult->failureMessage);
}

void EditorModel::applyRemoteProjectResponse(const ProjectResponse& response) {
    const std::string workspace = response.currentWorkspace();
    std::string projectKey;
    // The key falls back from a non-empty id to the path and then to the configured project path.
    // Server S, id p1 and workspace main give "S|p1|main", so two workspaces of one project
    // reconcile under separate keys.
    if (response.id && !response.id->empty()) projectKey = *response.id;
    else if (response.path) projectKey = *response.path;
    else projectKey = configuration_.projectPath;
    const std::string scopeKey = configuration_.projectServerURL + "|" + projectKey + "|" + workspace;
    const bool complete = response.catalogComplete();
    const ProjectAssetCatalogReconciliation reconciled =
        projectAssetCatalogStore_.reconcile(scopeKey, response.catalogHeadKey(), response.assets, complete);
    // Confirmed creations have to leave the pending map before the list below is built from it;
    // otherwise their placeholders would be laid over the catalog's own entries.
    reconcilePendingCreatedProjectAssets(reconciled.assets);
    std::vector<ProjectAssetItem> pending;
    pending.reserve(pendingCreatedProjectAssets_.size());
    for (const auto& [path, entry] : pendingCreatedProjectAssets_) pending.push_back(entry.asset);
    std::vector<ProjectAssetItem> overlaid = projectAssetsOverlayingPendingCreations(pending, reconciled.assets);
    if (overlaid != projectAssets_) {
        projectAssets_ = overlaid;
        scheduleClientDocumentRebuild(false, true);
    }
    // The loading flag is meant to be the opposite of complete, so the signal goes out only when
    // the two are out of step.
    if (projectAssetCatalogLoading_ != !complete) {
        projectAssetCatalogLoading_ = !complete;
        emit projectAssetCatalogLoadingChanged();
    }
    reconcilePendingAssetDescriptorSettingEdits(overlaid);
    applyProjectWorkspaceState(response);
    // An incomplete catalog asks for another metadata refresh, and this repeats with each response
    // until one is complete.
    if (!complete) scheduleProjectMetadataRefresh(250'000'000);
}

// An absent id, scene, client, agent or comment field reads as empty and clears what was held.
// Absent profiles or workspaces are skipped instead, so the earlier ones stay.
void EditorModel::applyProjectWorkspaceState(const ProjectResponse& response) {
    // Each published field is assigned, and signals, only when it changes.
    const std::string id = response.id.value_or("");
    if (id != projectId_) {
        projectId_ = id;
        emit projectIdChanged();
    }
    const std::string sceneRef = response.sceneRef.value_or("");
    const std::string mainScene = response.mainScene.value_or("");
    // Both scene fields share one signal, so both are assigned before it is emitted.
    if (sceneRef != projectSceneRef_ || mainScene != projectMainScene_) {
        projectSceneRef_ = sceneRef;
        projectMainScene_ = mainScene;
        emit projectScenesChanged();
    }
    auto clients = response.activeSceneClients.value_or(std::map<std::string, std::vector<SceneClientSummary>>{});
    if (clients != activeSceneClients_) {
        activeSceneClients_ = std::move(clients);
        emit activeSceneClientsChanged();
    }
    auto agents = response.activeAgents.value_or(std::vector<SceneClientSummary>{});
    if (agents != activeAgents_) {
        activeAgents_ = std::move(agents);
        emit activeAgentsChanged();
    }
    auto comments = response.workspaceComments.value_or(std::vector<ProjectWorkspaceComment>{});
    if (comments != workspaceComments_) {
        workspaceComments_ = std::move(comments);
        emit workspaceCommentsChanged();
    }
    if (response.profiles) applyUserProfiles(*response.profiles);
    // Holding back updates while list and current workspace are set avoids presenting a mix of the
    // two; one explicit update follows. Restoring the saved value, not false, keeps a suppression
    // begun by a caller in force.
    const bool suppressed = suppressWorkspacePresentationUpdates;
    suppressWorkspacePresentationUpdates = true;
    if (response.workspaces) setWorkspaces(*response.workspaces);
    setCurrentWorkspace(response.currentWorkspace());
    suppressWorkspacePresentationUpdates = suppressed;
    workspacePresentation_->update(currentWorkspace_, workspaces_);
}

void EditorModel::setWorkspaceHistoryPreview(std::optional<WorkspaceHistoryPreviewState> preview) {
    workspaceHistoryPreview_ = std::move(preview);
    emit transitionStateChanged();
}

void EditorModel::setWorkspaceHistoryPreviewLoading(bool value) {
    workspaceHistoryPreviewLoading_ = value;
    emit transitionStateChanged();
}

// The pending flag also exempts the next result from the stale test, and applyRefreshResultNow
// turns it into the wait for the viewport.
void EditorModel::markWorkspaceHistoryRestoreStageRefreshPending() {
    workspaceHistoryRestoreInFlight_ = true;
    workspaceHistoryRestoreStageRefreshPending_ = true;
    emit transitionStateChanged();
}

void EditorModel::setPreserveViewportDuringTransition(bool value) {
    preserveViewportDuringTransition_ = value;
    emit transitionStateChanged();
}

void EditorModel::setStageRefreshInFlight(bool value) {
    stageRefreshInFlight_ = value;
    emit transitionStateChanged();
}

void EditorModel::viewportConnectionChanged(bool connected) {
    if (!connected) return;
    projectTiming("viewport interactive scene=" + configuration_.scenePath);
    pushInstancedPrimPathsToViewport();
    // The waiting flag is set only once the restored stage has been applied, so a connection
    // reported earlier does not end the restore.
    if (!workspaceHistoryRestoreAwaitingViewportFrame_) return;
    workspaceHistoryRestoreAwaitingViewportFrame_ = false;
    workspaceHistoryRestoreInFlight_ = false;
    emit transitionStateChanged();
    setStatus("Restored workspace as a new revision");
}

void EditorModel::beginResolvingAssetPointers(const std::set<std::string>& paths, bool endWithNextRefresh) {
    for (const auto& path : paths) {
        // insert reports true only for a new path, so a pointer that is already resolving does not
        // signal again. It can still be added to those that end with the next applied stage.
        if (resolvingAssetPointers_.insert(path).second) emit resolvingAssetPointersChanged();
        if (endWithNextRefresh) resolvingAssetPointersAwaitingRefresh_.insert(path);
    }
}

// Paths that are not resolving are passed over without a signal. One ended early may stay in the
// awaiting set; the next applied stage then finds nothing to erase for it.
void EditorModel::endResolvingAssetPointers(const std::set<std::string>& paths) {
    for (const auto& path : paths) {
        if (resolvingAssetPointers_.erase(path) != 0) emit resolvingAssetPointersChanged();
    }
}

void EditorModel::insertPendingCreatedProjectAsset(ProjectAssetItem item) {
    constexpr std::uint64_t kConfirmationWindow = 60'000'000'000;
    const std::string path = item.path;
    // The earlier task for this path must be cancelled, or it would fire on its own schedule and
    // remove the newer entry.
    if (const auto earlier = pendingCreatedProjectAssetExpiryTasks_.find(path);
        earlier != pendingCreatedProjectAssetExpiryTasks_.end()) {
        services_.scheduler->cancel(earlier->second);
        pendingCreatedProjectAssetExpiryTasks_.erase(earlier);
    }
    pendingCreatedProjectAssets_.insert_or_assign(path,
                                                  PendingCreatedProjectAsset{item, services_.clock->nowNanoseconds()});
    // Only this item is laid over the current list. item is moved from here, which is why path was
    // copied beforehand.
    std::vector<ProjectAssetItem> overlaid = projectAssetsOverlayingPendingCreations({std::move(item)}, projectAssets_);
    if (overlaid != projectAssets_) projectAssets_ = std::move(overlaid);
    scheduleClientDocumentRebuild(false, true);
    // The task is cancelled whenever its entry goes (confirmed, discarded,
    // replaced) and at teardown, so it never outlives the model.
    pendingCreatedProjectAssetExpiryTasks_[path] = services_.scheduler->postAfter(kConfirmationWindow, [this, path] {
        // The handle goes first because the task is already running and must not be cancelled
        // later. If the pending entry is gone too, the asset list and the status are left
        // untouched.
        pendingCreatedProjectAssetExpiryTasks_.erase(path);
        if (pendingCreatedProjectAssets_.erase(path) == 0) return;
        std::erase_if(projectAssets_, [&](const ProjectAssetItem& asset) { return asset.path == path; });
        scheduleClientDocumentRebuild(false, true);
        setStatus("Asset creation was not confirmed");
    });
}

// Leaves projectAssets_ as it is and does nothing for an unknown path. The argument must not refer
// into the pending entry itself, because that entry is destroyed before path is used again for the
// task lookup.
void EditorModel::discardPendingCreatedProjectAsset(const std::string& path) {
    pendingCreatedProjectAssets_.erase(path);
    if (const auto task = pendingCreatedProjectAssetExpiryTasks_.find(path);
        task != pendingCreatedProjectAssetExpiryTasks_.end()) {
        services_.scheduler->cancel(task->second);
        pendingCreatedProjectAssetExpiryTasks_.erase(task);
    }
}

void EditorModel::publishProjectAssetsFromStage(const std::vector<UsdAsset>& assets) {
    if (blank(configuration_.projectServerURL) && blank(configuration_.remoteStageURL)) return;
    // What the server knows of a path survives the stage's view of it. A
    // repeated path is addressed by its first item, as the merges do.
    std::unordered_map<std::string_view, const ProjectAssetItem*> known;
    // The keys are views and the values pointers into projectAssets_, so that list must not change
    // until the last lookup is done; it is replaced only at the end.
    known.reserve(projectAssets_.size());
    for (const ProjectAssetItem& item : projectAssets_) known.try_emplace(item.path, &item);
    const std::string sceneReference =
        portableProjectSceneReference(projectSceneRef_, configuration_.projectPath, configuration_.scenePath);
    std::vector<ProjectAssetItem> items;
    // The cap of 512 limits only the memory reserved up front; the list still grows beyond it when
    // needed.
    items.reserve(std::min<std::size_t>(assets.size(), 512));
    std::unordered_set<std::string> produced;
    for (const UsdAsset& asset : assets) {
        if (asset.storeURI.starts_with("tovel-store://")) continue;
        std::optional<std::string> path =
            projectRelativeStageAssetPath(asset.source, configuration_.projectPath, sceneReference);
        // Assets without a project-relative path are skipped. When two resolve to the same path,
        // the first one supplies the item and its runtime id.
        if (!path || !produced.insert(*path).second) continue;
        ProjectAssetItem item;
        item.path = std::move(*path);
        item.name = std::string(path_text::lastComponent(item.path));
        item.folder = canonicalProjectAssetFolder(item.path, "");
        item.kind = projectAssetKind(item.path);
        if (asset.hasBoundsMetadata) {
            item.boundsCenter = asset.boundsCenter;
            item.boundsDimensions = asset.boundsDimensions;
        }
        item.runtimeAssetId = asset.id;
        if (const auto found = known.find(item.path); found != known.end()) {
            const ProjectAssetItem& listed = *found->second;
            item.cooked = listed.cooked;
            item.sceneClients = listed.sceneClients;
            item.contentHash = listed.contentHash;
            item.contentUrl = listed.contentUrl;
            item.sourceGeneration = listed.sourceGeneration;
        }
        items.push_back(std::move(item));
    }
    std::vector<ProjectAssetItem> merged = projectAssetsMergingProgressiveStageAssets(items, projectAssets_);
    // A refresh that brings the same assets again stops here and causes no rebuild.
    if (merged == projectAssets_) return;
    projectAssets_ = std::move(merged);
    scheduleClientDocumentRebuild(false, true);
}

void EditorModel::reconcilePendingCreatedProjectAssets(const std::vector<ProjectAssetItem>& catalog) {
    if (pendingCreatedProjectAssets_.empty()) return;
    // The loop walks the catalog and not the pending map, so discarding an entry inside it cannot
    // invalidate the iteration. Entries that are not confirmed stay until their expiry task runs.
    for (const auto& entry : catalog) {
        const auto pending = pendingCreatedProjectAssets_.find(entry.path);
        if (pending != pendingCreatedProjectAssets_.end() &&
            projectAssetAuthoritativelyConfirmsPendingCreation(pending->second.asset, entry)) {
            discardPendingCreatedProjectAsset(entry.path);
        }
    }
}

}  // namespace tovel::editor

/*
 * Moves the editor between workspaces by posting an operation to the project server and applying
 * its answer. switchWorkspace goes straight on or parks the target while edits are unsent,
 * performWorkspaceSwitch builds the open request, and switchWorkspaceRequest takes the connection
 * transition, may repoint the stores ahead of the answer, and posts. complete sorts the outcome:
 * undo for a failure or rejection, followCreation for a created workspace, which leads back into
 * switchWorkspace, and applyAccepted otherwise. The Context captured at posting carries what the
 * answer needs, including the scope to return to.
 */
#include "apps/usd_editor/model/workspace/workspace_operation_requests.hpp"

#include <algorithm>
#include <sstream>

#include "apps/usd_editor/model/assets/asset_descriptor_settings.hpp"
#include "apps/usd_editor/model/document/editor_client_document_builder.hpp"
#include "apps/usd_editor/model/layers/layer_stack_controller.hpp"
#include "apps/usd_editor/model/settings/editor_settings.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/model/workspace/workspace_history_controller.hpp"
#include "apps/usd_editor/records/json_fields.hpp"
#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {

namespace {

// A missing key and a value that is not a string both read as "", so {"activeLayer": 5} gives no
// layer instead of throwing.
std::string textMember(const nlohmann::json& body, const char* key) {
    const auto found = body.find(key);
    return found != body.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::string displayName(const ProjectWorkspaceSummary& summary) {
    return summary.name.empty() ? summary.id : summary.name;
}

}  // namespace

// The scene goes through hostedScenePath with the project path, as applyAccepted does for the
// answered scope, so the coordinator is given both in the same form.
SharedClientScope activeSharedClientScope(EditorModel& model) {
    const EditorConfiguration& configuration = model.projectStore().configuration();
    return {configuration.projectServerURL,
            model.projectStore().projectId(),
            configuration.projectPath,
            hostedScenePath(configuration.scenePath, configuration.projectPath),
            model.transportWorkspace(),
            model.activeLayerIdentifier()};
}

void WorkspaceOperationRequests::switchWorkspace(const ProjectWorkspaceSummary& target) {
    const bool same = target.id == model_.workspaceStore().currentWorkspace();
    // Picking the current workspace is the way back from a preview, so closing it then refreshes
    // and retargets the viewport. For another target both flags are false, since the switch that
    // follows loads its own stage.
    if (model_.historyPreview().preview()) model_.workspaceHistory().closeWorkspaceHistoryPreview(same, same);
    if (same) return;
    if (!model_.hasPendingAuthoringChanges()) {
        performWorkspaceSwitch(target);
        return;
    }
    // Stored before the push, so an edit that ends or fails during it already finds the waiting
    // switch. A later choice replaces an earlier one: B, then C while saving, opens only C.
    deferred_ = target;
    model_.statusLine().setStatus("Saving changes before opening " + displayName(target));
    model_.pushPendingEdits();
    // Covers a push that leaves nothing pending, where no later edit would set the switch going.
    model_.continueDeferredScopeSwitchIfReady();
}

void WorkspaceOperationRequests::continueDeferredWorkspaceSwitchIfReady(bool projectSwitchDeferred) {
    if (!deferred_ || model_.hasPendingAuthoringChanges()) return;
    // The slot is emptied before anything acts on it, so a nested call finds no switch waiting and
    // cannot start it twice. If a project switch waits as well, the workspace switch is dropped
    // here, not kept for later.
    const ProjectWorkspaceSummary waiting = *std::exchange(deferred_, std::nullopt);
    if (projectSwitchDeferred) return;
    // The target may have become the current workspace while the edits were being saved; then
    // there is nothing to request.
    if (waiting.id != model_.workspaceStore().currentWorkspace()) performWorkspaceSwitch(waiting);
}

void WorkspaceOperationRequests::cancelDeferredWorkspaceSwitchForSaveFailure(const std::string& message) {
    // With no switch waiting, the status line is left alone and this method says nothing about the
    // failed edit.
    if (!deferred_) return;
    deferred_.reset();
    model_.statusLine().setStatus("Destination switch paused because the last edit was not saved: " + message);
}

void WorkspaceOperationRequests::performWorkspaceSwitch(const ProjectWorkspaceSummary& target) {
    // Asking for the transition first: a refused switch must not make the
    // running operation's generation stale, or nothing would end it.
    if (model_.transitions().projectConnectionInFlight()) {
        model_.statusLine().setStatus(kAlreadyOpeningProjectStatus);
        return;
    }
    // Setting edits still waiting to be sent were made in the workspace being
    // left; sent after the switch they would change the destination.
    model_.assetDescriptorSettings().clearPendingAssetDescriptorSettingEdits();
    const EditorConfiguration& configuration = model_.projectStore().configuration();
    // The layer last remembered for this project, path and target workspace; "" when none is
    // stored.
    const std::string layer =
        model_.defaults()
            .text(activeLayerPreferenceKey(model_.projectStore().projectId(), configuration.projectPath, target.id))
            .value_or("");
    const SharedClientScope active = activeSharedClientScope(model_);
    // A copy of the active scope with just the workspace and layer replaced, so the cache lookup
    // names the same server, project and scene as now.
    SharedClientScope requested = active;
    requested.workspace = target.id;
    requested.activeLayer = layer;
    const std::optional<CachedRemoteStage> cached = model_.cachedRemoteStage(remoteStageCacheKey(requested));
    std::uint64_t generation = 0;
    if (SharedScopeSwitchCoordinator* coordinator = model_.sharedScopeSwitch()) {
        generation = coordinator->begin(active, requested);
    }
    // stageETag offers the stage already cached for the target. If the answer says it is not
    // modified and repeats the tag, applyAccepted primes the refresh from the cache; an empty tag
    // offers nothing.
    const nlohmann::json body = {{"workspace", target.id},
                                 {"activeLayer", layer},
                                 {"revision", model_.revision()},
                                 {"includeStage", false},
                                 {"stageETag", cached ? cached->etag : std::string()}};
    switchWorkspaceRequest("/api/workspaces/open", body, "Opening " + target.name, true, generation, false);
}

void WorkspaceOperationRequests::switchWorkspaceRequest(const std::string& path, const nlohmann::json& body,
                                                        const std::string& transition, bool preserveViewport,
                                                        std::uint64_t sharedGeneration, bool openReturnedWorkspace) {
    ProjectTransitionStore& transitions = model_.transitions();
    SharedScopeSwitchCoordinator* coordinator = model_.sharedScopeSwitch();
    Context context;
    context.generation = sharedGeneration;
    context.body = body;
    context.openReturnedWorkspace = openReturnedWorkspace;
    context.activeLayer = textMember(body, "activeLayer");
    context.preserveViewport = preserveViewport;
    // Read before the transition begins, because refuse puts this value back.
    context.previousSeamless = transitions.seamlessWorkspaceTransitionInFlight();
    const bool opening = path == "/api/workspaces/open";
    // Seamless means the old content stays up until the new is ready. An archive never qualifies,
    // as its path differs; an open with generation 0 does if it keeps the viewport; one with
    // generation 7 also needs the coordinator to preserve the content presented for 7.
    context.seamless = preserveViewport && opening &&
                       (sharedGeneration == 0 ||
                        (coordinator != nullptr && coordinator->preservesPresentedContent(sharedGeneration)));
    // Shared by the two exits that send nothing. It fails the coordinator's switch, which was
    // begun before this method was called and would otherwise stay open.
    auto refuse = [&] {
        transitions.setSeamlessWorkspaceTransitionInFlight(context.previousSeamless);
        if (coordinator != nullptr && sharedGeneration != 0) coordinator->fail(sharedGeneration);
    };
    // A seamless open passes an empty text and skips the setStatus below, so no "Opening" message
    // appears over content that is still shown.
    if (!transitions.beginProjectConnection(context.seamless ? std::string() : transition, preserveViewport)) {
        model_.statusLine().setStatus(kAlreadyOpeningProjectStatus);
        refuse();
        return;
    }
    if (context.seamless) {
        model_.beginSeamlessWorkspaceTransition();
        // Results of refreshes begun for the old workspace must not land.
        model_.stageRefresh().stopAndDropResults();
        model_.projectMetadata().dropResultsInFlight();
        transitions.setPreserveViewportDuringTransition(false);
    } else {
        model_.statusLine().setStatus(transition);
    }
    // Taken before the reconnect, so the elapsed time reported in complete includes that work as
    // well as the request.
    context.startNanoseconds = model_.clock().nowNanoseconds();

    // Trimmed, so " b " counts as workspace "b". A blank or current workspace skips the reconnect
    // and leaves previousScope empty, which tells undo there is no scope to put back.
    const std::string workspace(trimmedWhitespace(textMember(body, "workspace")));
    if (preserveViewport && !workspace.empty() && workspace != model_.workspaceStore().currentWorkspace()) {
        // Must be captured before the stores change below, since it is read from them.
        context.previousScope = activeSharedClientScope(model_);
        // The old edit client is retired before the stores move and the new one is warmed after,
        // so warming starts with the stores already naming the new scope. restoreScope keeps the
        // same order.
        model_.retirePersistentEditClient();
        SharedClientScope next = *context.previousScope;
        next.workspace = workspace;
        next.activeLayer = context.activeLayer;
        if (coordinator != nullptr) {
            // A scope the coordinator reports as visible wins over the requested one, so the
            // stores can name another workspace than the body does.
            if (const auto visible = coordinator->visibleScope()) next = *visible;
        }
        model_.setWorkspaceState(next.workspace, model_.workspaceStore().workspaces(), true);
        model_.projectStore().setConfiguredWorkspace(next.workspace);
        if (!next.scene.empty()) model_.projectStore().setScenePath(hostedScenePath(next.scene, next.projectRoot));
        model_.stageStore().setActiveLayerIdentifier(next.activeLayer);
        model_.prewarmPersistentEditClient();
        model_.projectTiming("workspace viewport optimistic reconnect workspace=" + workspace);
    }

    const std::optional<std::string> url = model_.projectServerAPIURL(path);
    if (!url) {
        // Nothing was sent: every step taken ahead of the answer is taken back.
        refuse();
        if (context.previousScope) restoreScope(*context.previousScope, true);
        clearTransition();
        model_.statusLine().setStatus(kInvalidProjectServerURLStatus);
        return;
    }
    // The callback holds its own share of the alive flag, which outlives this object. The
    // destructor sets it to false, so `this` must not be touched before the check.
    model_.authorizedData(*url, body.dump(), true,
                          [this, alive = alive_, context = std::move(context)](
                              HttpGetResult result, std::shared_ptr<const std::exception> failure) {
                           if (!*alive) return;
                           if (failure) {
                               complete(std::nullopt, failure->what(), context);
                               return;
                           }
                           // Only 200 to 299 count as success. An HTTP 304 fails here too: "not
                           // modified" is expected as a field of a successful reply, not as a
                           // status code.
                           if (result.status < 200 || result.status > 299) {
                               complete(std::nullopt, "Project server returned HTTP " + std::to_string(result.status),
                                        context);
                               return;
                           }
                           // A body that does not decode throws, and its error text becomes the
                           // failure shown. The block also spans complete, so an exception from
                           // applying the reply takes the same path.
                           try {
                               complete(decode_record<HostedProjectOperationResponse>(result.body), "", context);
                           } catch (const std::exception& error) {
                               complete(std::nullopt, error.what(), context);
                           }
                       });
}

void WorkspaceOperationRequests::clearTransition() { model_.transitions().clearConnectionTransition(); }

// `previous` is the fallback: a scope the coordinator still shows takes its place. undo fails the
// switch first, so visibleScope is asked after the coordinator has been told.
void WorkspaceOperationRequests::restoreScope(const SharedClientScope& previous, bool publishPresentation) {
    model_.retirePersistentEditClient();
    SharedClientScope scope = previous;
    if (SharedScopeSwitchCoordinator* coordinator = model_.sharedScopeSwitch()) {
        if (const auto visible = coordinator->visibleScope()) scope = *visible;
    }
    model_.setWorkspaceState(scope.workspace, model_.workspaceStore().workspaces(), publishPresentation);
    model_.projectStore().setConfiguredWorkspace(scope.workspace);
    model_.projectStore().setScenePath(hostedScenePath(scope.scene, scope.projectRoot));
    model_.stageStore().setActiveLayerIdentifier(scope.activeLayer);
    model_.prewarmPersistentEditClient();
}

// The order matters: the coordinator's switch ends first, then parked and running results go, then
// queued edits, and the scope is restored last, so the edit client is warmed only after the queue
// is discarded.
void WorkspaceOperationRequests::undo(const Context& context, bool publishPresentation) {
    if (SharedScopeSwitchCoordinator* coordinator = model_.sharedScopeSwitch(); coordinator && context.generation) {
        coordinator->fail(context.generation);
    }
    model_.transitions().setSeamlessWorkspaceTransitionInFlight(false);
    model_.workspaceSwitch().dropRetainedResults();
    if (context.seamless || context.previousScope) {
        // Refreshes begun since the reconnect are for the workspace given up:
        // landing now, outside the seamless window, they would show its stage
        // or put their own text over the failure.
        model_.stageRefresh().stopAndDropResults();
        model_.projectMetadata().dropResultsInFlight();
    }
    // Nothing made while the switch ran is sent anywhere: queued and
    // in-flight edits, retries, gizmo and property commits, previews; the
    // drafts go back to the stage shown.
    model_.discardChangesQueuedDuringFailedScopeSwitch();
    if (context.previousScope) restoreScope(*context.previousScope, publishPresentation);
}

void WorkspaceOperationRequests::complete(const std::optional<HostedProjectOperationResponse>& reply,
                                          const std::string& failure, const Context& context) {
    // The status is set last here and in the rejected branch, so text written during the rollback
    // does not replace the reason.
    if (!reply) {
        undo(context, false);
        clearTransition();
        model_.statusLine().setStatus("Workspace operation failed: " + failure);
        return;
    }
    std::ostringstream timing;
    // Nanoseconds divided by 1e6 give milliseconds: 2500000 is logged as 2.5.
    timing << "workspace open response elapsedMs="
           << static_cast<double>(model_.clock().nowNanoseconds() - context.startNanoseconds) / 1e6
           << " accepted=" << (reply->accepted ? "true" : "false");
    model_.projectTiming(timing.str());
    if (!reply->accepted) {
        undo(context, true);
        // A rejection can still report the server's revision; 0 means none was given and keeps the
        // stored one.
        if (reply->revision != 0) model_.stageStore().setRevision(reply->revision);
        clearTransition();
        model_.statusLine().setStatus(reply->message);
        return;
    }
    // A creation reply names a workspace that is not open yet, so it needs a separate open request
    // instead of being applied as the new scope.
    if (context.openReturnedWorkspace) {
        followCreation(*reply, context);
        return;
    }
    applyAccepted(*reply, context);
}

void WorkspaceOperationRequests::applyAccepted(const HostedProjectOperationResponse& reply, const Context& context) {
    const EditorConfiguration& configuration = model_.projectStore().configuration();
    // The first non-empty name wins: the reply's, the requested one, then the current workspace. A
    // reply without a name to a request for "b" is applied as "b".
    std::string workspace = reply.workspace.value_or("");
    if (workspace.empty()) workspace = textMember(context.body, "workspace");
    if (workspace.empty()) workspace = model_.workspaceStore().currentWorkspace();
    const std::string scene = reply.scene && !reply.scene->empty() ? *reply.scene : configuration.scenePath;
    SharedClientScope answered{configuration.projectServerURL,
                               model_.projectStore().projectId(),
                               configuration.projectPath,
                               hostedScenePath(scene, configuration.projectPath),
                               workspace,
                               context.activeLayer};
    SharedScopeSwitchCoordinator* coordinator = model_.sharedScopeSwitch();
    // A newer switch began since: this answer is for a scope nobody waits for.
    if (context.generation != 0 && coordinator != nullptr && !coordinator->accept(context.generation, answered)) return;
    // A seamless open still shows the old stage, so its stored revision stays for now; the stage
    // result that replaces it carries a revision of its own.
    if (!context.seamless) {
        if (reply.revision != 0) model_.stageStore().setRevision(reply.revision);
        model_.retirePersistentEditClient();
    }
    SharedClientScope next = answered;
    if (coordinator != nullptr && context.generation != 0) {
        if (const auto visible = coordinator->visibleScope()) next = *visible;
    }
    model_.setWorkspaceState(next.workspace, model_.workspaceStore().workspaces(), true);
    model_.projectStore().setConfiguredWorkspace(next.workspace);
    model_.stageStore().setActiveLayerIdentifier(next.activeLayer);
    if (!next.scene.empty()) model_.projectStore().setScenePath(hostedScenePath(next.scene, next.projectRoot));

    const std::string key = remoteStageCacheKey(next);
    std::optional<RemoteStageResponse> primed;
    // The refresh is primed from the envelope in the reply, or from the cache when the server says
    // not modified and the tags agree. Cached "v7" with a reply of "v7" is reused; with "v8"
    // nothing is primed and the refresh starts without a stage.
    if (reply.stageEnvelope) {
        primed = *reply.stageEnvelope;
        model_.rememberRemoteStage(*primed, reply.stageETag.value_or(""), key);
    } else if (reply.stageNotModified.value_or(false) && reply.stageETag && !reply.stageETag->empty()) {
        if (const auto cached = model_.cachedRemoteStage(key); cached && cached->etag == *reply.stageETag) {
            primed = cached->envelope;
            // The tag names the bytes of this run's report (see primedStageForOpen).
            primed->epoch = reply.stageEpoch.value_or("");
            model_.rememberRemoteStage(cached->envelope, cached->etag, key);
        }
    }
    if (const auto stageURL = model_.projectServerAPIURL("/api/stage")) model_.projectStore().setRemoteStageURL(*stageURL);
    if (!context.preserveViewport) {
        // An archive leaves a workspace whose stage is gone: nothing of it
        // stays selected or listed while the new one loads.
        const std::vector<std::string> world{"/World"};
        // The serial returned for this selection goes with the empty snapshot, tying the snapshot
        // to the selection just made.
        const std::uint64_t serial = model_.session().applySceneSelection("/World", world, true);
        model_.session().replaceSceneSelectionSnapshot(EditorSelectionSnapshot{}, serial);
        model_.stageStore().setStage(StageInspection{});
        model_.projectStore().setProjectAssets({});
        model_.scheduleClientDocumentRebuild(false, true);
    }
    if (!context.seamless) model_.draftsStore().setDrafts({});
    // Comes before the refresh, which may already carry a primed stage, so the transition is
    // waiting for a stage when one is handed over.
    model_.transitions().finishConnectionAwaitingStage();
    model_.stageRefresh().refresh(context.seamless, false, std::move(primed));
    // A document asked for before the operation may answer after it with the
    // list the operation changed (an archived workspace listed again).
    if (!context.seamless) model_.projectMetadata().dropResultsInFlight();
    model_.refreshProjectData(true);
    // Matches the retire above: where the client was retired in this method, it is warmed again
    // here, now with the new scope in the stores.
    if (!context.seamless) {
        model_.statusLine().setStatus(reply.message);
        model_.prewarmPersistentEditClient();
    }
}

void WorkspaceOperationRequests::followCreation(const HostedProjectOperationResponse& reply, const Context& context) {
    const std::string id(trimmedWhitespace(reply.workspace.value_or("")));
    // Without an identifier the workspace cannot be opened, so the transition ends and the editor
    // stays where it is.
    if (id.empty()) {
        clearTransition();
        model_.statusLine().setStatus("Workspace was created, but Vorn did not return its identifier");
        return;
    }
    if (reply.revision != 0) model_.stageStore().setRevision(reply.revision);
    // Must come before switchWorkspace below: performWorkspaceSwitch refuses while a connection is
    // in flight, so the creation would block the opening of its own workspace.
    clearTransition();
    model_.statusLine().setStatus(reply.message);
    // A blank name falls back to the identifier: name " " with id "ws-4" is listed as "ws-4".
    std::string name(trimmedWhitespace(textMember(context.body, "name")));
    if (name.empty()) name = id;
    std::vector<ProjectWorkspaceSummary> list = model_.workspaceStore().workspaces();
    const auto found =
        std::find_if(list.begin(), list.end(), [&](const ProjectWorkspaceSummary& entry) { return entry.id == id; });
    ProjectWorkspaceSummary summary;
    // The list may already hold the new workspace; reusing that entry avoids a duplicate.
    if (found != list.end()) {
        summary = *found;
    } else {
        summary.id = id;
        summary.name = name;
        if (const auto parent = context.body.find("parentWorkspace");
            parent != context.body.end() && parent->is_string()) {
            summary.parentId = parent->get<std::string>();
        }
        summary.baseScene = reply.scene;
        summary.archived = false;
        summary.current = false;
        list.push_back(summary);
    }
    // Published with the current workspace unchanged, so the new entry is listed even while its
    // opening waits for edits.
    model_.setWorkspaceState(model_.workspaceStore().currentWorkspace(), std::move(list), true);
    // Goes through switchWorkspace, not performWorkspaceSwitch, so edits made in the old workspace
    // are sent before it is left.
    switchWorkspace(summary);
}

}  // namespace tovel::editor

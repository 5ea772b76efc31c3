/*
 * Gets the project's description, from disk or over HTTP, and writes it to the stores. For a
 * hosted project both refresh entry points end in refreshRemoteProjectDataOnce; its reply passes
 * through the cache or a worker decode to handOverProjectResponse, which parks it during a
 * seamless switch and applies it otherwise. Requests carry the generation of projectData_, which
 * is compared again before a result is applied or a failure reported. A pending creation is an
 * entry in the pending store plus a timer in expiryTasks_, and the two have to come and go
 * together. Hosted requests need setRemote first.
 */
#include "apps/usd_editor/model/refresh/project_metadata_controller.hpp"

#include <algorithm>
#include <memory>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include <QUrl>

#include "apps/usd_editor/model/catalog/project_asset_list.hpp"
#include "apps/usd_editor/model/process/editor_error.hpp"
#include "apps/usd_editor/model/project_asset_folders.hpp"
#include "apps/usd_editor/model/refresh/connection_issues.hpp"
#include "apps/usd_editor/records/connection_issue_records.hpp"
#include "apps/usd_editor/records/json_fields.hpp"
#include "apps/usd_editor/model/project_asset_kinds.hpp"
#include "apps/usd_editor/records/path_text.hpp"
#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {

ProjectMetadataController::~ProjectMetadataController() {
    // The scheduled tasks and the reply callbacks capture this, so both kinds are stopped before
    // the members go.
    for (const auto& [path, task] : expiryTasks_) scheduler_.cancel(task);
    if (projectMetadataRefreshTask_) scheduler_.cancel(*projectMetadataRefreshTask_);
    for (const Scheduler::TaskId task : projectDataTasks_) scheduler_.cancel(task);
    for (const QPointer<QNetworkReply>& reply : replies_) HttpGetter::abort(reply);
}

// Remote has reference members and therefore no assignment; emplace builds the new value in place
// instead.
void ProjectMetadataController::setRemote(Remote remote) { remote_.emplace(std::move(remote)); }

bool ProjectMetadataController::isLocalProject() const {
    const EditorConfiguration& configuration = stores_.project.configuration();
    // Either address alone is enough to make the project hosted.
    return blank(configuration.projectServerURL) && blank(configuration.remoteStageURL);
}

namespace {

// A configured path: absolute as it stands, else under the workspace root.
std::filesystem::path configuredPath(const EditorConfiguration& configuration, const std::string& path) {
    // With the workspace root "/work", "scenes/a.usd" becomes "/work/scenes/a.usd", while
    // "/data/a.usd" is returned unchanged.
    if (path.starts_with('/')) return path;
    return std::filesystem::path(configuration.workspaceRoot) / path;
}

}  // namespace

void ProjectMetadataController::refreshProjectData(bool forceReload) {
    if (isLocalProject()) {
        const EditorConfiguration& configuration = stores_.project.configuration();
        if (!configuration.projectPath.empty()) {
            stores_.project.setProjectAssets(projectAssetList(configuredPath(configuration, configuration.projectPath)));
        } else {
            // With no project folder configured, the list is a single row for the scene:
            // "/work/scenes/a.usd" gives the name "a.usd" and the folder "/work/scenes".
            const std::filesystem::path scene = configuredPath(configuration, configuration.scenePath);
            ProjectAssetItem item;
            item.path = scene.string();
            item.name = scene.filename().string();
            item.folder = scene.parent_path().string();
            item.kind = projectAssetKind(item.path);
            stores_.project.setProjectAssets({std::move(item)});
        }
        document_.scheduleClientDocumentRebuild(false, true);
        stores_.project.setProjectAssetCatalogLoading(false);
        return;
    }
    // The request is made on the next turn, for the project context of now.
    // Every call makes its own request (a forced one must not be folded into
    // a plain one); the tasks are only tracked for teardown.
    const std::uint64_t generation = projectData_.current();
    // The task must know its own id to leave projectDataTasks_, but the id exists only once
    // postAfter has returned. The lambda therefore holds a shared cell that is filled in after the
    // lambda is built.
    auto task = std::make_shared<Scheduler::TaskId>(0);
    *task = scheduler_.postAfter(0, [this, generation, forceReload, task] {
        projectDataTasks_.erase(*task);
        refreshRemoteProjectDataOnce(generation, forceReload);
    });
    projectDataTasks_.insert(*task);
}

void ProjectMetadataController::cancelScheduledRefresh() {
    // Moving the counter on makes a callback that still runs fail its comparison. A request that
    // has already been sent is not touched by this.
    ++projectMetadataRefreshGeneration_;
    if (projectMetadataRefreshTask_) scheduler_.cancel(*projectMetadataRefreshTask_);
    projectMetadataRefreshTask_.reset();
}

void ProjectMetadataController::scheduleProjectMetadataRefresh(std::uint64_t delayNanoseconds) {
    // Recorded ahead of the early returns, so calls that schedule nothing are listed too.
    projectMetadataRefreshDelays_.push_back(delayNanoseconds);
    if (isLocalProject()) {
        refreshProjectData(false);
        return;
    }
    // Leaving before the counter moves keeps a task from an earlier call as it was.
    if (remote_ && remote_->transitions.seamlessWorkspaceTransitionInFlight()) return;
    // With a delay of 250 ms, calls at 0 ms and 100 ms make one request at 350 ms: the second call
    // cancels the first task and starts the wait again.
    const std::uint64_t generation = ++projectMetadataRefreshGeneration_;
    if (projectMetadataRefreshTask_) scheduler_.cancel(*projectMetadataRefreshTask_);
    projectMetadataRefreshTask_ = scheduler_.postAfter(delayNanoseconds, [this, generation] {
        if (generation != projectMetadataRefreshGeneration_) return;
        // The request is under way from here on; a later schedule does not abort it.
        projectMetadataRefreshTask_.reset();
        // No generation is passed, so the request belongs to the project context at the time the
        // timer fires, unlike refreshProjectData, which fixes it at the call.
        refreshRemoteProjectDataOnce(std::nullopt, false);
    });
}

// Reads remote_ without a check, so callers must have made sure that it is set.
std::optional<std::string> ProjectMetadataController::projectDocumentURL() const {
    const EditorConfiguration& configuration = stores_.project.configuration();
    if (!blank(configuration.projectServerURL)) return remote_->addresses.projectServerAPIURL("/api/project");
    // Without a project server the document comes from the web editor.
    return remote_->addresses.remoteURL("/api/project");
}

void ProjectMetadataController::recordRetainedWorkspaceProjectFailure(std::uint64_t generation,
                                                                      const std::string& message) {
    // Outside a seamless switch a refusal ends here, with no status text and no registered issue.
    if (!remote_ || !remote_->transitions.seamlessWorkspaceTransitionInFlight()) return;
    if (!projectData_.isCurrent(generation)) return;
    // A parked result holds either a project or a message; the empty project marks this one as a
    // failure.
    remote_->park(RetainedWorkspaceProjectRefresh{std::nullopt, generation, message});
}

// Expects remote_ to be set and the generation to have been checked by the caller. The generation
// travels with a parked project because it may grow old while the switch is still running.
void ProjectMetadataController::handOverProjectResponse(ProjectResponse project, std::uint64_t generation) {
    if (remote_->transitions.seamlessWorkspaceTransitionInFlight()) {
        remote_->park(RetainedWorkspaceProjectRefresh{std::move(project), generation, std::nullopt});
        return;
    }
    applyRemoteProjectResponse(project);
}

void ProjectMetadataController::refreshRemoteProjectDataOnce(std::optional<std::uint64_t> requestedGeneration,
                                                             bool forceReload) {
    const std::uint64_t generation = requestedGeneration.value_or(projectData_.current());
    if (!remote_) return;
    const EditorConfiguration& configuration = stores_.project.configuration();
    // A token of nothing but whitespace becomes empty here and counts as signed out.
    const std::string token(trimmedWhitespace(stores_.identity.vornSessionToken()));
    if (remote_->issues.initialProjectNeedsSignIn() && token.empty()) {
        recordRetainedWorkspaceProjectFailure(generation, "Project refresh requires sign-in");
        return;
    }
    // This applies only when a project server is configured; a project with just a remote stage
    // goes on to the web editor's address.
    if (!blank(configuration.projectServerURL) && !remote_->hasProjectServerContext()) {
        recordRetainedWorkspaceProjectFailure(generation, "Project refresh was missing its destination");
        return;
    }
    const std::optional<std::string> url = projectDocumentURL();
    if (!url || !QUrl(QString::fromStdString(*url)).isValid()) {
        recordRetainedWorkspaceProjectFailure(generation, "Project refresh URL was invalid");
        return;
    }
    // Unlike token, this copy is untrimmed: it is the stored value as it stood when the request
    // left, and requireVornSignIn gets it if the reply turns out to be a refusal.
    const std::string sentToken = stores_.identity.vornSessionToken();
    const std::string key = *url;
    std::vector<std::pair<std::string, std::string>> headers;
    bool conditional = false;
    // A forced reload leaves out If-None-Match, so the server has no tag to answer with 304 and
    // sends the whole body. A cached reply with an empty tag gives a plain request as well.
    if (!forceReload) {
        if (const auto cached = projectResponseCache_.cached(key); cached && !cached->etag.empty()) {
            headers.emplace_back("If-None-Match", cached->etag);
            conditional = true;
        }
    }
    // The token is attached only if bearerAllowed accepts this URL for the configured server;
    // otherwise the request goes out without it.
    const std::optional<std::string> bearer =
        !token.empty() && bearerAllowed(configuration.projectServerURL, key) ? std::optional(token) : std::nullopt;
    remote_->log.projectTiming("project metadata request generation=" + std::to_string(generation) +
                               (conditional ? " conditional" : "") + (forceReload ? " forceReload" : ""));
    // A QPointer turns null when its reply is deleted. Dropping those first keeps the list from
    // growing with every request.
    std::erase_if(replies_, [](const QPointer<QNetworkReply>& reply) { return reply.isNull(); });
    replies_.push_back(remote_->http.get(
        key, bearer,
        [this, generation, key, sentToken, conditional](HttpGetResult reply) {
            remote_->log.projectTiming("project metadata reply generation=" + std::to_string(generation) +
                                       " status=" + std::to_string(reply.status));
            // This has to come before the range check below, since 304 lies outside 200 to 299 and
            // would be classified as an error there.
            if (reply.status == 304 && reply.failure.empty() && !reply.overCap) {
                remote_->log.projectTiming("project metadata cache hit generation=" + std::to_string(generation));
                // The cache is read again when the reply arrives. A 304 to an unconditional
                // request, or one whose cached entry has gone since, leaves no body to use and is
                // reported as a failure.
                const std::optional<CachedProjectResponse> cached =
                    conditional ? projectResponseCache_.cached(key) : std::nullopt;
                if (!cached) {
                    reportProjectRefreshFailure(
                        EditorError(304, "Project cache returned no response body"),
                        generation, sentToken);
                    return;
                }
                if (projectData_.isCurrent(generation)) handOverProjectResponse(cached->project, generation);
                return;
            }
            // Only complete replies with an error status are handled here. Transport failures and
            // replies over the size cap go on to registerConnectionFailureIfNeeded. A 503 with an
            // unreadable body is described as "HTTP 503 code=none".
            if (reply.failure.empty() && !reply.overCap && (reply.status < 200 || reply.status > 299)) {
                std::optional<std::string> code;
                try {
                    code = decode_record<VornErrorBody>(reply.body).code;
                } catch (const std::exception&) {
                    // An undecodable body gives no code.
                }
                const VornConnectionIssue issue = classifyConnectionIssue(
                    reply.status, code, false, std::nullopt,
                    "GET /api/project -> HTTP " + std::to_string(reply.status) + " code=" + code.value_or("none") +
                        " url=" + key);
                reportProjectRefreshFailure(VornClientRequestError(issue), generation, sentToken);
                return;
            }
            if (const auto failure = remote_->connection.registerConnectionFailureIfNeeded(reply, false)) {
                reportProjectRefreshFailure(*failure, generation, sentToken);
                return;
            }
            // Decoded on a worker; the reply is cached whatever became of its
            // generation meanwhile, and applied only while it is current.
            remote_->workers.start([this, generation, key, sentToken, body = std::move(reply.body),
                                    etag = std::move(reply.etag)] {
                try {
                    ProjectResponse project = decode_record<ProjectResponse>(body);
                    // The generation is compared inside the callback, after caching, so a reply
                    // that came too late to be applied can still serve a later conditional
                    // request.
                    projectData_.deliver(generation, [] {}, [this, project = std::move(project), etag, key,
                                                             generation]() mutable {
                        // Caching comes first because the next line moves project away.
                        rememberProjectResponse(project, etag, key);
                        if (projectData_.isCurrent(generation)) handOverProjectResponse(std::move(project), generation);
                    });
                } catch (const std::exception& error) {
                    // The message is copied into a string because the exception object ends with
                    // this handler, while the callback may run later.
                    projectData_.deliver(generation, [this, message = std::string(error.what()), generation,
                                                      sentToken] {
                        reportProjectRefreshFailure(EditorError(EditorErrorCode::failed, message), generation,
                                                    sentToken);
                    });
                }
            });
        },
        headers, std::nullopt, kMaxProjectServerJsonReplyBytes));
}

void ProjectMetadataController::reportProjectRefreshFailure(const std::exception& error, std::uint64_t generation,
                                                            const std::string& sentToken) {
    // A failure of an older generation leaves no trace: no log line, no issue and no status text.
    if (!projectData_.isCurrent(generation)) return;
    // A refused token leads to the sign-in request alone. The catalog error and the status line
    // are not written on this path.
    if (isUnauthorizedError(error)) {
        // A token replaced while the request was out is kept.
        remote_->connection.requireVornSignIn(sentToken);
        return;
    }
    const VornConnectionIssue issue = vornConnectionIssue(error);
    remote_->log.log("Vorn editor project refresh failure code=" + issue.code + " domain=" + errorDomain(error) +
                     " nativeCode=" + std::to_string(errorNativeCode(error)) + " diagnostic=" + issue.diagnostic);
    remote_->issues.registerIssue(issue);
    const std::string message = "Project refresh failed: " + issue.message;
    // The issue is already logged and registered at this point, but the visible catalog state is
    // left alone during a switch; the message is parked with its generation instead.
    if (remote_->transitions.seamlessWorkspaceTransitionInFlight()) {
        remote_->park(RetainedWorkspaceProjectRefresh{std::nullopt, generation, message});
        return;
    }
    // No response will reach applyRemoteProjectResponse to end the loading states, so they are
    // ended here.
    stores_.project.setWorkspaceCatalogLoading(false);
    stores_.project.setWorkspaceCatalogError(issue.message);
    stores_.project.setProjectAssetCatalogLoading(false);
    stores_.status.setStatus(message);
    // A hosted start-up that never got its document shows why on the
    // start-up sheet (with its retry) instead of waiting there for good.
    if (!blank(stores_.project.configuration().remoteStageURL) && !remote_->issues.initialProjectResolved()) {
        remote_->issues.setInitialProjectFailure(false, issue.message);
    }
}

void ProjectMetadataController::applyRemoteProjectResponse(const ProjectResponse& response) {
    const EditorConfiguration& configuration = stores_.project.configuration();
    const std::string workspace = response.currentWorkspace();
    std::string projectKey;
    // An empty id counts as missing and falls back to the path. A path that is present is used
    // even when empty; only an absent one falls back to the configured path.
    if (response.id && !response.id->empty()) projectKey = *response.id;
    else if (response.path) projectKey = *response.path;
    else projectKey = configuration.projectPath;
    // Server "S", id "p1" and workspace "main" give "S|p1|main", so changing any one of the three
    // reconciles against a different scope.
    const std::string scopeKey = configuration.projectServerURL + "|" + projectKey + "|" + workspace;
    const bool complete = response.catalogComplete();
    const ProjectAssetCatalogReconciliation reconciled = stores_.project.projectAssetCatalogStore().reconcile(
        scopeKey, response.catalogHeadKey(), response.assets, complete);
    // Confirmed creations have to leave the pending store before the overlay below reads it, or
    // they would be laid over the catalog's own rows again.
    reconcilePendingCreatedProjectAssets(reconciled.assets);
    // The document is rebuilt only if setProjectAssets returns true.
    if (stores_.project.setProjectAssets(projectAssetsOverlayingPendingCreations(
            stores_.pending.pendingCreatedProjectAssetItems(), reconciled.assets))) {
        document_.scheduleClientDocumentRebuild(false, true);
    }
    stores_.project.setProjectAssetCatalogLoading(!complete);
    // Compared with the list just stored, so this must follow setProjectAssets.
    const std::vector<std::string> confirmed =
        stores_.pending.reconcilePendingAssetDescriptorSettingEdits(stores_.project.projectAssets());
    if (!confirmed.empty() && descriptorEditsConfirmed_) descriptorEditsConfirmed_(confirmed);
    applyProjectWorkspaceState(response);
    // This method can be called directly, without a remote having been set, hence the check.
    if (remote_) remote_->issues.markProjectDocumentApplied();
    // Each incomplete reply asks for another after 250,000,000 ns, which repeats until a reply's
    // catalog is complete.
    if (!complete) scheduleProjectMetadataRefresh(250'000'000);
}

void ProjectMetadataController::applyProjectWorkspaceState(const ProjectResponse& response) {
    ProjectStore& project = stores_.project;
    // Id, scenes, clients, agents and comments are cleared when the response lacks them. The
    // served path and the profiles are kept in that case.
    project.setProjectId(response.id.value_or(""));
    project.setProjectScenes(response.sceneRef.value_or(""), response.mainScene.value_or(""));
    // An absent path keeps the one known: a description without it names no other folder.
    if (response.path) project.setServedProjectPath(*response.path);
    project.setActiveSceneClients(
        response.activeSceneClients.value_or(std::map<std::string, std::vector<SceneClientSummary>>{}));
    project.setActiveAgents(response.activeAgents.value_or(std::vector<SceneClientSummary>{}));
    project.setWorkspaceComments(response.workspaceComments.value_or(std::vector<ProjectWorkspaceComment>{}));
    if (response.profiles) stores_.identity.applyUserProfiles(*response.profiles, random_);
    const std::string workspace = response.currentWorkspace();
    // A missing list and an empty one are treated alike: both give the fallback list.
    std::vector<ProjectWorkspaceSummary> list = response.workspaces && !response.workspaces->empty()
                                                    ? *response.workspaces
                                                    : fallbackWorkspaceList(workspace);
    if (!stores_.history.preview()) {
        project.setConfiguredWorkspace(workspace);
        if (workspaceHooks_.setWorkspaceState) {
            workspaceHooks_.setWorkspaceState(workspace, std::move(list));
        } else {
            {
                // The guard lives only to the end of this inner block. List and current workspace
                // both change under it, and republish runs after it is gone, so observers are not
                // shown the new list with the old workspace.
                const auto suppressed = stores_.workspaces.suppressPresentationUpdates();
                stores_.workspaces.setWorkspaces(std::move(list));
                stores_.workspaces.setCurrentWorkspace(workspace);
            }
            stores_.workspaces.republish();
        }
    } else {
        // The preview's description names the previewed branch; the editor
        // still works in the one it came from.
        const std::string& current = stores_.workspaces.currentWorkspace();
        // If the editor works in "a" and previews "b", the response may mark "b" as current; after
        // this loop only the summary with id "a" is.
        for (ProjectWorkspaceSummary& summary : list) summary.current = summary.id == current;
        if (stores_.workspaces.workspaces() != list) stores_.workspaces.setWorkspaces(std::move(list));
        stores_.workspaces.republish();
    }
    project.setWorkspaceCatalogLoading(false);
    project.setWorkspaceCatalogError("");
    // Runs last, when the new workspace is already stored for the scope comparison.
    if (workspaceHooks_.restartToolWatcherIfScopeChanged) workspaceHooks_.restartToolWatcherIfScopeChanged();
}

void ProjectMetadataController::publishProjectAssetsFromStage(const std::vector<UsdAsset>& assets) {
    const EditorConfiguration& configuration = stores_.project.configuration();
    if (blank(configuration.projectServerURL) && blank(configuration.remoteStageURL)) return;
    const std::vector<ProjectAssetItem>& listed = stores_.project.projectAssets();
    // What the server knows of a path survives the stage's view of it. A
    // repeated path is addressed by its first item, as the merges do.
    std::unordered_map<std::string_view, const ProjectAssetItem*> known;
    known.reserve(listed.size());
    // The keys are views into the paths of the listed items, so that list must stay unchanged
    // until the last lookup. The new rows are therefore gathered in a vector of their own and
    // stored after the loop.
    for (const ProjectAssetItem& item : listed) known.try_emplace(item.path, &item);
    const std::string sceneReference = portableProjectSceneReference(
        stores_.project.projectSceneRef(), configuration.projectPath, configuration.scenePath);
    std::vector<ProjectAssetItem> items;
    // The cap limits only the first allocation: 2,000 assets reserve 512 places, and the vector
    // grows if more of them qualify.
    items.reserve(std::min<std::size_t>(assets.size(), 512));
    std::unordered_set<std::string> produced;
    for (const UsdAsset& asset : assets) {
        if (asset.storeURI.starts_with("tovel-store://")) continue;
        std::optional<std::string> path =
            projectRelativeStageAssetPath(asset.source, configuration.projectPath, sceneReference);
        // Skips assets with no path in the project, and repeats: insert reports false for a path
        // already produced, so the first asset of a path wins. It copies the path, which is moved
        // from just below.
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
        // The id comes from the stage, while the fields copied below come from the listed row. A
        // path not listed yet keeps their defaults.
        item.runtimeAssetId = asset.id;
        if (const auto found = known.find(item.path); found != known.end()) {
            const ProjectAssetItem& server = *found->second;
            item.cooked = server.cooked;
            item.sceneClients = server.sceneClients;
            item.contentHash = server.contentHash;
            item.contentUrl = server.contentUrl;
            item.sourceGeneration = server.sourceGeneration;
        }
        items.push_back(std::move(item));
    }
    if (stores_.project.setProjectAssets(projectAssetsMergingProgressiveStageAssets(items, listed))) {
        document_.scheduleClientDocumentRebuild(false, true);
    }
}

void ProjectMetadataController::insertPendingCreatedProjectAsset(ProjectAssetItem item) {
    // Copied because item is moved into the overlay below, while the timer still needs its path.
    const std::string path = item.path;
    // Without this, creating the same path again at 40 s would leave the first timer running, and
    // it would discard the new entry at 60 s instead of 100 s.
    cancelExpiry(path);
    stores_.pending.insertPendingCreatedProjectAsset(item);
    stores_.project.setProjectAssets(projectAssetsOverlayingPendingCreations({std::move(item)},
                                                                             stores_.project.projectAssets()));
    document_.scheduleClientDocumentRebuild(false, true);
    // The task is cancelled whenever its entry goes (confirmed, discarded,
    // replaced) and at teardown, so it never outlives the controller.
    expiryTasks_[path] = scheduler_.postAfter(kCreationConfirmationWindow, [this, path] {
        // The task has fired, so its id is dropped first and cannot be cancelled later by mistake.
        expiryTasks_.erase(path);
        // If the entry has already gone, the rows and the status line are left as they are.
        if (!stores_.pending.discardPendingCreatedProjectAsset(path)) return;
        removeProjectAssetRows(path);
        stores_.status.setStatus("Asset creation was not confirmed");
    });
}

void ProjectMetadataController::discardPendingCreatedProjectAsset(const std::string& path) {
    // A path that is not pending returns here, so a row the catalog owns is not removed by a late
    // discard.
    if (!stores_.pending.discardPendingCreatedProjectAsset(path)) return;
    cancelExpiry(path);
    removeProjectAssetRows(path);
}

void ProjectMetadataController::removeProjectAssetRows(const std::string& path) {
    // Works on a copy, because the store hands out its list read-only and takes a whole new one.
    std::vector<ProjectAssetItem> assets = stores_.project.projectAssets();
    std::erase_if(assets, [&](const ProjectAssetItem& asset) { return asset.path == path; });
    stores_.project.setProjectAssets(std::move(assets));
    document_.scheduleClientDocumentRebuild(false, true);
}

void ProjectMetadataController::discardAllPendingCreatedProjectAssets() {
    // The timers are cancelled in one pass and the map cleared afterwards, since cancelExpiry
    // would erase entries while the loop walks them. This method removes no rows from the project
    // list itself.
    for (const auto& [path, task] : expiryTasks_) scheduler_.cancel(task);
    expiryTasks_.clear();
    stores_.pending.discardAllPendingCreatedProjectAssets();
}

void ProjectMetadataController::reconcilePendingCreatedProjectAssets(const std::vector<ProjectAssetItem>& catalog) {
    const auto& pending = stores_.pending.pendingCreatedProjectAssets();
    if (pending.empty()) return;
    // The first record of a path is the one that counts: a repeat further
    // down can neither confirm nor shadow it.
    std::set<std::string_view> seen;
    for (const auto& entry : catalog) {
        if (!seen.insert(entry.path).second) continue;
        // Looked up afresh for each row because a confirmed entry is discarded below; found must
        // not be read after that.
        const auto found = pending.find(entry.path);
        if (found != pending.end() && projectAssetAuthoritativelyConfirmsPendingCreation(found->second.asset, entry)) {
            // Confirmed: the catalog's row stays.
            stores_.pending.discardPendingCreatedProjectAsset(entry.path);
            cancelExpiry(entry.path);
        }
    }
}

void ProjectMetadataController::cancelExpiry(const std::string& path) {
    const auto task = expiryTasks_.find(path);
    // Having no timer is normal, as when a path is created for the first time.
    if (task == expiryTasks_.end()) return;
    scheduler_.cancel(task->second);
    expiryTasks_.erase(task);
}

void ProjectMetadataController::refreshLocalProjectData() {
    if (isLocalProject()) refreshProjectData(false);
}

}  // namespace tovel::editor

/*
 * Loads a workspace's revision list, shows an earlier revision read-only in the running viewport,
 * and asks the project server to restore one. The scope (project, scene and workspace) ties these
 * together: a load checks the reply against what it sent, while preview and restore first compare
 * the caller's scope with the model. Opening and closing a preview share one transition step, and
 * a successful restore closes the preview before it refreshes the stage. HTTP callbacks test a
 * shared alive flag before they touch the controller.
 */
#include "apps/usd_editor/model/workspace/workspace_history_controller.hpp"

#include <QString>
#include <nlohmann/json.hpp>

#include "apps/usd_editor/model/project_asset_folders.hpp"
#include "apps/usd_editor/model/session/api_path_segment.hpp"
#include "apps/usd_editor/model/session/project_invites.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/records/json_fields.hpp"
#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {

namespace {

constexpr const char* kInvalidURL = "Invalid project server URL";
constexpr const char* kContextChanged = "You changed projects after opening history. Reopen history for this project.";

// A reply that is not a success, as the history's callers show it. The
// connection issue (sign-in, access) is still published, but an answered
// request the server refused reads as its status, not as the text.
std::optional<WorkspaceHistoryError> replyFailure(EditorModel& model, const HttpGetResult& result) {
    // Called before the status is looked at because it also publishes the connection issue;
    // returning early for a bad status would lose that.
    const auto failure = model.registerConnectionFailureIfNeeded(result, true);
    // An answer counts only if the transfer itself worked and the body stayed under the cap. A 403
    // then reads "Project server returned HTTP 403", while a broken transfer falls through to the
    // failure's own text.
    const bool answered = result.failure.empty() && !result.overCap;
    if (answered && (result.status < 200 || result.status > 299)) {
        return WorkspaceHistoryError{result.status, "Project server returned HTTP " + std::to_string(result.status)};
    }
    if (failure) return WorkspaceHistoryError{result.status, failure->what()};
    return std::nullopt;
}

// A project served without a history answers the list with its own reason;
// shown alone it leaves a newcomer guessing, so the command that starts the
// history (on the folder the server serves) follows it.
std::optional<WorkspaceHistoryError> historyUnavailable(const EditorModel& model, const HttpGetResult& result) {
    // Returns nothing for any other reply, including a 409 with a different code, so that the
    // caller goes on to the general failure check.
    if (!result.failure.empty() || result.overCap || result.status != 409) return std::nullopt;
    // The last argument turns exceptions off: a body that isn't JSON gives a discarded value,
    // which fails the is_object test below.
    const nlohmann::json body = nlohmann::json::parse(result.body, nullptr, false);
    if (!body.is_object() || body.value("code", nlohmann::json()) != "history_unavailable") return std::nullopt;
    const nlohmann::json message = body.value("message", nlohmann::json());
    // Trailing full stops are removed because one is added again below. "No history yet." becomes
    // "No history yet" and then "No history yet. Start its history with: ...". A message that
    // isn't a string counts as empty.
    std::string reason = message.is_string() ? std::string(trimmedWhitespace(message.get<std::string>())) : "";
    while (!reason.empty() && reason.back() == '.') reason.pop_back();
    if (reason.empty()) reason = "This project has no history yet";
    // The folder the server serves: the configured one, else the listed
    // path of the open project (a hosted start names only its id).
    std::string folder(trimmedWhitespace(model.configuration().projectPath));
    // The first matching project with a path wins, since the folder is no longer empty after it.
    // The stableId test keeps an entry without an id from matching a model that has none either.
    for (const HostedProject& project : model.hostedProjects()) {
        if (folder.empty() && !project.stableId.empty() && project.stableId == model.projectId()) folder = project.path;
    }
    // With no folder known, a placeholder stands in the command for the person to replace.
    return WorkspaceHistoryError{result.status, reason + ". Start its history with: tovel_project_tool "
                                                         "initialize-history " +
                                                    (folder.empty() ? std::string("<Project.tovelproject>") : folder) +
                                                    ", then open History again."};
}

}  // namespace

// Builds the message stored with a restore. " Move Lamp " becomes "Restored move lamp"; a blank
// summary, or one of the two general ones, would say nothing useful and gets the fixed sentence.
std::string restoreMessage(const std::string& summary) {
    const std::string trimmed(trimmedWhitespace(summary));
    if (trimmed.empty() || trimmed == "Tovel workspace edit" || trimmed == "Workspace revision") {
        return "Restored earlier workspace state";
    }
    // Lowered through QString, so letters outside ASCII are converted too, which a byte-by-byte
    // pass over UTF-8 could not do.
    return "Restored " + QString::fromStdString(trimmed).toLower().toStdString();
}

// Used both for the request and for scopeMatches, so the two sides of that comparison name the
// scene in the same form.
std::string WorkspaceHistoryController::historyScene() const {
    const EditorConfiguration& configuration = model_.projectStore().configuration();
    return portableProjectSceneReference(model_.projectStore().projectSceneRef(), configuration.projectPath,
                                         configuration.scenePath);
}

// An empty workspace name means "main". Requests and scope checks both go through here, so neither
// sees the empty form.
std::string WorkspaceHistoryController::historyWorkspace() const {
    const std::string& current = model_.workspaceStore().currentWorkspace();
    return current.empty() ? std::string("main") : current;
}

// Reports through done with either a reply or an error, never both. Early errors call it before
// this method returns, so a caller must be ready for that; once the controller is gone it isn't
// called at all.
void WorkspaceHistoryController::fetchWorkspaceRevisions(RevisionsDone done) {
    const std::string project(trimmedWhitespace(model_.projectStore().projectId()));
    const std::string scene = historyScene();
    const std::string workspace = historyWorkspace();
    if (project.empty() || scene.empty()) {
        return done(std::nullopt, WorkspaceHistoryError{1, "Open a Vorn project before viewing history."});
    }
    // The workspace becomes part of the URL path, so it has to be turned into a path segment
    // first. If that yields nothing, the URL stays empty too and the invalid URL error is
    // reported.
    const std::optional<std::string> segment = apiPathSegment(workspace);
    const std::optional<std::string> url =
        segment ? model_.projectServerAPIURL("/api/workspaces/" + *segment + "/revisions",
                                             {{"p", project}, {"s", scene}, {"w", workspace}})
                : std::nullopt;
    if (!url) return done(std::nullopt, WorkspaceHistoryError{1, kInvalidURL});
    model_.http().getJson(*url, model_.authorize(*url),
                          [this, alive = alive_, project, scene, workspace, done = std::move(done)](HttpGetResult result) {
                          if (!*alive) return;
                          // Has to come before replyFailure, which would reduce the same 409 to
                          // its bare status and lose the advice on starting a history.
                          if (auto unavailable = historyUnavailable(model_, result)) {
                              // Still published as an issue where it is one.
                              model_.registerConnectionFailureIfNeeded(result, true);
                              return done(std::nullopt, std::move(unavailable));
                          }
                          if (auto failure = replyFailure(model_, result)) {
                              return done(std::nullopt, std::move(failure));
                          }
                          WorkspaceRevisionsResponse reply;
                          try {
                              // Decoding throws on a body that doesn't fit the record. Caught
                              // here, it reaches done as an error with code 0 instead of leaving
                              // the HTTP callback.
                              reply = decode_record<WorkspaceRevisionsResponse>(result.body);
                          } catch (const std::exception& error) {
                              return done(std::nullopt, WorkspaceHistoryError{0, error.what()});
                          }
                          if (!reply.accepted) {
                              return done(std::nullopt,
                                          WorkspaceHistoryError{2, reply.message.value_or(
                                                                       "Vorn could not load workspace history.")});
                          }
                          // Checked against what was sent, not what the model holds now.
                          if (reply.projectId != project || reply.scene != scene || reply.workspace != workspace) {
                              return done(std::nullopt,
                                          WorkspaceHistoryError{3,
                                                                "Project context changed while history was loading. "
                                                                "Reopen history and try again."});
                          }
                          done(std::move(reply), std::nullopt);
                      });
}

// True only while all three parts still equal those of the scope. The scope's headKey is not
// compared; it goes to the server with a restore.
bool WorkspaceHistoryController::scopeMatches(const WorkspaceHistoryScope& scope) const {
    return model_.projectStore().projectId() == scope.projectId && historyScene() == scope.scene &&
           historyWorkspace() == scope.workspace;
}

// First step of both opening and closing a preview. Stage and metadata results still on their way
// belong to the view being left, so they are dropped before the new one is set up.
void WorkspaceHistoryController::beginRetainedHistoryPreviewTransition() {
    model_.beginSeamlessWorkspaceTransition();
    model_.stageRefresh().stopAndDropResults();
    model_.projectMetadata().dropResultsInFlight();
    ProjectTransitionStore& transitions = model_.transitions();
    transitions.setPreserveViewportDuringTransition(false);
}

// Replaces the shown stage with an earlier revision. The refusals come first, so a call that is
// turned away leaves the preview, the layer and the viewport as they were.
void WorkspaceHistoryController::previewWorkspaceRevision(const ProjectWorkspaceRevision& revision,
                                                          const WorkspaceHistoryScope& scope) {
    if (revision.current) return;
    if (model_.hasPendingAuthoringChanges()) {
        model_.statusLine().setStatus("Wait for the current edit to finish saving, then preview history");
        return;
    }
    if (!scopeMatches(scope)) {
        model_.statusLine().setStatus(kContextChanged);
        return;
    }
    HistoryPreviewStore& history = model_.historyPreview();
    // Built before the transition because it reads the active layer, which is cleared a few lines
    // below. Closing the preview puts back the layer kept in this state.
    WorkspaceHistoryPreviewState preview =
        makeWorkspaceHistoryPreview(revision, scope, history.preview(), model_.activeLayerIdentifier());
    beginRetainedHistoryPreviewTransition();
    // The preview has to be in the store before the viewport is opened again and the stage
    // refreshed, since both are meant to load its workspace.
    history.setPreview(std::move(preview));
    history.setLoading(true);
    model_.stageStore().setActiveLayerIdentifier("");
    model_.retirePersistentEditClient();
    // Re-opened in the running viewport on the preview's workspace: the
    // shown picture stays until the revision's first frame (a restart would
    // blank it and relaunch the runtime), and the reload is forced so the
    // runtime streams the scope afresh.
    model_.openRetainedViewportScope(true);
    model_.statusLine().setStatus("Loading earlier revision · Read-only");
    model_.stageRefresh().refresh(false, false);
}

// Does nothing without a preview, so callers need not check first. The flags say who does the
// rest: with both false, as after a restore, only the stores are put back and the caller loads the
// stage.
void WorkspaceHistoryController::closeWorkspaceHistoryPreview(bool refresh, bool retargetViewport) {
    HistoryPreviewStore& history = model_.historyPreview();
    if (!history.preview()) return;
    // A copy, not a reference: clearing the preview below destroys the string it comes from, and
    // the layer is set after that.
    const std::string previousLayer = history.preview()->previousActiveLayer;
    beginRetainedHistoryPreviewTransition();
    history.setPreview(std::nullopt);
    history.setLoading(false);
    model_.stageStore().setActiveLayerIdentifier(previousLayer);
    model_.retirePersistentEditClient();
    if (retargetViewport) model_.openRetainedViewportScope(true);
    if (refresh) {
        model_.statusLine().setStatus("Returning to current workspace");
        model_.stageRefresh().refresh(false, false);
    } else {
        // The caller loads another stage itself: nothing waits seamlessly here.
        model_.transitions().setSeamlessWorkspaceTransitionInFlight(false);
    }
}

// Asks the server to make an earlier revision live again and reports one result through done. The
// local state changes only after the reply has passed all its checks; until then just the restore
// flag and the status text are set.
void WorkspaceHistoryController::restoreWorkspaceRevision(const ProjectWorkspaceRevision& revision,
                                                          const WorkspaceHistoryScope& scope, RestoreDone done) {
    if (model_.hasPendingAuthoringChanges()) {
        return done(WorkspaceHistoryError{3, "Wait for the current edit to finish saving, then restore again."});
    }
    if (!scopeMatches(scope)) return done(WorkspaceHistoryError{5, kContextChanged});
    HistoryPreviewStore& history = model_.historyPreview();
    // Set after the two refusals above, which return without clearing it. From here on, errors go
    // through fail, which ends the loading and restore state before it reports.
    history.beginRestore();
    model_.statusLine().setStatus("Restoring workspace revision");
    // Takes done as a parameter instead of capturing it, because done is moved into the HTTP
    // callback below, which also keeps its own copy of fail.
    auto fail = [this, alive = alive_](const RestoreDone& report, WorkspaceHistoryError error) {
        if (*alive) model_.historyPreview().endLoadingAndRestore();
        report(std::move(error));
    };
    const std::optional<std::string> segment = apiPathSegment(scope.workspace);
    const std::optional<std::string> url =
        segment ? model_.projectServerAPIURL("/api/workspaces/" + *segment + "/restore",
                                             {{"p", scope.projectId}, {"s", scope.scene}, {"w", scope.workspace}})
                : std::nullopt;
    if (!url) return fail(done, WorkspaceHistoryError{1, kInvalidURL});
    // The target and the expected values come from the caller's revision and scope, so they
    // describe the history the person was looking at. The revision number and client id are the
    // model's present ones.
    const nlohmann::json body = {{"targetRevision", revision.key},
                                 {"expectedHeadKey", scope.headKey},
                                 {"expectedProjectId", scope.projectId},
                                 {"expectedWorkspace", scope.workspace},
                                 {"expectedScene", scope.scene},
                                 {"mode", "new-revision"},
                                 {"message", restoreMessage(revision.summary)},
                                 {"revision", model_.revision()},
                                 {"clientId", model_.projectStore().configuration().clientId},
                                 // The revision is the person's, shown by their name: the
                                 // client id only tells editors apart.
                                 {"author", restoreAuthor()}};
    model_.http().post(
        *url, model_.authorize(*url), body.dump(),
        [this, alive = alive_, scope, fail, done = std::move(done)](HttpGetResult result) {
            // With the controller gone, neither the stores nor done are touched.
            if (!*alive) return;
            if (auto failure = replyFailure(model_, result)) return fail(done, std::move(*failure));
            WorkspaceRestoreResponse reply;
            try {
                reply = decode_record<WorkspaceRestoreResponse>(result.body);
            } catch (const std::exception& error) {
                return fail(done, WorkspaceHistoryError{0, error.what()});
            }
            if (!reply.accepted) {
                return fail(done,
                            WorkspaceHistoryError{2, reply.message.value_or("Vorn could not restore that revision.")});
            }
            // Compared with the scope that was sent, so a reply about another project, scene or
            // workspace can't close the preview or change the revision.
            if (reply.projectId != scope.projectId || reply.scene != scope.scene || reply.workspace != scope.workspace) {
                return fail(done, WorkspaceHistoryError{4,
                                                        "Vorn refused an inconsistent history response. Reopen history "
                                                        "and try again."});
            }
            // Being accepted is not enough: the reply must also say the live files were verified
            // and count at least one. Missing fields read as false and 0, so accepted with a count
            // of 0 ends in error 6.
            if (!reply.liveCheckoutVerified.value_or(false) || reply.verifiedLiveFileCount.value_or(0) < 1) {
                return fail(done, WorkspaceHistoryError{6, "Vorn could not verify that the restored files became live."});
            }
            // A missing revision and a 0 both mean there is no number to take over, and the store
            // keeps the one it has.
            if (reply.revision.value_or(0) != 0) model_.stageStore().setRevision(*reply.revision);
            // Neither refreshes nor retargets, because the refresh follows below, once the status
            // and the pending mark are set.
            closeWorkspaceHistoryPreview(false, false);
            model_.statusLine().setStatus(reply.message && !reply.message->empty() ? *reply.message
                                                                                    : kRestoredWorkspaceStatus);
            // Marked before the refresh is asked for, so that the mark is already there when the
            // refresh runs.
            model_.historyPreview().markRestoreStageRefreshPending();
            model_.stageRefresh().refresh(false, false);
            done(std::nullopt);
        });
}

std::string WorkspaceHistoryController::restoreAuthor() const {
    const std::string name(trimmedWhitespace(model_.userName()));
    return name.empty() ? model_.userId() : name;
}

// A project that isn't found, or one listed without a role, counts as "owner". Of the roles named,
// only "owner" and "editor" may restore, so "viewer" gives false.
bool WorkspaceHistoryController::canRestoreWorkspaceHistory() const {
    const std::optional<HostedProject> project = currentHostedProjectForInvite(model_);
    const std::string role = project && project->role ? *project->role : std::string("owner");
    return role == "owner" || role == "editor";
}

}  // namespace tovel::editor

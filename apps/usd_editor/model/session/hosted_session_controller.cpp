#include "apps/usd_editor/model/session/hosted_session_controller.hpp"

#include <QMetaObject>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <utility>

#include <nlohmann/json.hpp>

#include "apps/usd_editor/model/catalog/project_names.hpp"
#include "apps/usd_editor/model/process/editor_error.hpp"
#include "apps/usd_editor/model/refresh/connection_issues.hpp"
#include "apps/usd_editor/model/session/color_from_hex.hpp"
#include "apps/usd_editor/model/session/hosted_project_open.hpp"
#include "apps/usd_editor/model/session/local_project_scan.hpp"
#include "apps/usd_editor/model/session/local_projects.hpp"
#include "apps/usd_editor/model/settings/editor_settings.hpp"
#include "apps/usd_editor/model/stores/project_transition_store.hpp"
#include "apps/usd_editor/model/write/hosted_project_list.hpp"
#include "apps/usd_editor/records/json_fields.hpp"
#include "apps/usd_editor/records/text_trim.hpp"
#include "client/client_target.hpp"
#include "client/server_urls.hpp"
#include "client/open_url_in_browser.hpp"
#include "client/sign_in/browser_sign_in.hpp"

namespace tovel::editor {
namespace {

constexpr const char* kProjectListPrefix = "Project list failed";
constexpr const char* kProjectLoadFailedPrefix = "Project load failed";
constexpr const char* kInvalidProjectServerURL = "Invalid project server URL";
// The start-up waits on the list before anything shows: a server that takes
// its connection and never answers must not hold the editor for a minute.
constexpr std::chrono::milliseconds kStartupProjectListTimeout{8000};

// How often a running sign-in checks its five-minute limit.
constexpr int kSignInTickMilliseconds = 1000;

std::string replyMessage(const HttpGetResult& reply) {
    const nlohmann::json body = nlohmann::json::parse(reply.body, nullptr, false);
    if (body.is_object()) {
        for (const char* key : {"message", "error"}) {
            const auto found = body.find(key);
            if (found != body.end() && found->is_string()) return found->get<std::string>();
        }
    }
    return "the project server answered " + std::to_string(reply.status);
}

// What a failed or refused operation says, without the status line's prefix.
std::string operationFailureReason(const HttpGetResult& reply) {
    if (!reply.failure.empty()) return reply.failure;
    if (reply.overCap) return replyTooLargeText(reply);
    return replyMessage(reply);
}

}  // namespace

HostedSessionController::HostedSessionController(Stores stores, Services services, Hooks hooks, QObject* parent)
    : QObject(parent),
      stores_(stores),
      services_(std::move(services)),
      hooks_(std::move(hooks)),
      signInTicker_(new QTimer(this)) {
    runtime::BrowserSignIn::Hooks signInHooks;
    signInHooks.post = [this](std::function<void()> work) {
        QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
    };
    // The shared sign-in speaks the player's texts; the editor shows its own.
    signInHooks.set_status = [](const std::string&) {};
    // The token is this server's alone: a callback's other server is not taken.
    signInHooks.signed_in = [this](const std::string&, const std::string& token, const std::string&) {
        finishSignIn(token);
    };
    signInHooks.signed_in_account = [this](const runtime::SignInAccount& account) { signedInAccount_ = account; };
    signInHooks.signed_out = [this](const std::string&) { signInIncomplete(); };
    signInHooks.open_browser = [this](const std::string& url) {
        return services_.openURL ? services_.openURL(url) : runtime::open_url_in_browser(url);
    };
    signInHooks.failed = [this](const std::string&, runtime::SignInFailure why) {
        signInTicker_->stop();
        // The session stays as it was: only the line says what went wrong.
        switch (why) {
        case runtime::SignInFailure::no_listener: stores_.status.setStatus(kSignInNoListenerStatus); break;
        case runtime::SignInFailure::no_browser: stores_.status.setStatus(kSignInNoBrowserStatus); break;
        case runtime::SignInFailure::timed_out: stores_.status.setStatus(kSignInTimedOutStatus); break;
        }
        emit sessionChanged();
    };
    signIn_ = std::make_unique<runtime::BrowserSignIn>(std::move(signInHooks));
    signInTicker_->setInterval(kSignInTickMilliseconds);
    connect(signInTicker_, &QTimer::timeout, this, [this] { signIn_->tick(); });
}

HostedSessionController::~HostedSessionController() {
    signIn_->cancel();
    if (localCreate_.joinable()) localCreate_.join();
}

bool HostedSessionController::localMode() const { return blank(stores_.project.configuration().projectServerURL); }

std::string HostedSessionController::configuredProjectFolder() const {
    const EditorConfiguration& configuration = stores_.project.configuration();
    if (blank(configuration.projectPath)) return {};
    const std::filesystem::path path(configuration.projectPath);
    const std::filesystem::path absolute =
        path.is_absolute() ? path : std::filesystem::path(configuration.workspaceRoot) / path;
    std::string folder = absolute.lexically_normal().string();
    // "Garden.tovelproject/" names the same package as the server's path.
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

std::filesystem::path HostedSessionController::localProjectsRoot() const {
    std::error_code error;
    return (std::filesystem::current_path(error) / ".derived" / "projects").lexically_normal();
}

std::vector<std::filesystem::path> HostedSessionController::localSearchRoots() const {
    std::vector<std::filesystem::path> roots{localProjectsRoot()};
    const std::string configured = configuredProjectFolder();
    if (!configured.empty()) {
        const std::filesystem::path holder = std::filesystem::path(configured).parent_path();
        if (holder != roots.front()) roots.push_back(holder);
    }
    return roots;
}

bool HostedSessionController::hasCompleteHostedLaunchScope() const {
    const EditorConfiguration& configuration = stores_.project.configuration();
    const SharedClientScope scope{configuration.projectServerURL,
                                  stores_.project.projectId(),
                                  configuration.projectPath,
                                  hostedScenePath(configuration.scenePath, configuration.projectPath),
                                  stores_.workspaces.currentWorkspace().empty() ? std::string("main")
                                                                                : stores_.workspaces.currentWorkspace(),
                                  {}};
    if (!SharedScopeSwitchCoordinator::hasRenderScope(scope)) return false;
    // An id without a folder: a relative scene would be read against
    // nothing, so the server's list has to name the folder first.
    return blank(configuration.projectServerURL) || blank(stores_.project.projectId()) ||
           !blank(configuration.projectPath) ||
           std::filesystem::path(std::string(trimmedWhitespace(configuration.scenePath))).is_absolute();
}

bool HostedSessionController::needsProjectChoice() const {
    return !blank(stores_.project.configuration().projectServerURL) && !hasCompleteHostedLaunchScope();
}

std::optional<std::string> HostedSessionController::apiURL(const std::string& path) const {
    // The list and the project operations name their project in the body:
    // no scope of the open project travels with them.
    QUrl url(QString::fromStdString(stores_.project.configuration().projectServerURL), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    url.setPath(QString::fromStdString(path));
    url.setQuery(QString());
    return url.toString(QUrl::FullyEncoded).toStdString();
}

bool HostedSessionController::reportOperationFailure(const HttpGetResult& reply, const std::string& operation,
                                                     const std::string& sentToken) {
    // No answer, an answer too large, or a demand for a token: the request
    // did not reach a decision.
    if (!reply.failure.empty() || reply.overCap || reply.status == 401) {
        return handleFailure(reply, operation + " failed", sentToken);
    }
    bool refused = reply.status < 200 || reply.status > 299;
    if (!refused) {
        const nlohmann::json body = nlohmann::json::parse(reply.body, nullptr, false);
        const auto accepted = body.is_object() ? body.find("accepted") : body.end();
        refused = accepted != body.end() && accepted->is_boolean() && !accepted->get<bool>();
    }
    if (!refused) return false;
    // The server says why; that is what the user can act on.
    stores_.status.setStatus(operation + " rejected: " + replyMessage(reply));
    return true;
}

bool HostedSessionController::handleFailure(const HttpGetResult& reply, const std::string& prefix,
                                            const std::string& sentToken) {
    // A refused create or delete is the user's to fix, not a broken connection.
    const bool listing = prefix == kProjectListPrefix || prefix == kProjectLoadFailedPrefix;
    if (const auto failure = services_.connection.registerConnectionFailureIfNeeded(reply, listing)) {
        if (reply.status == 401) {
            // A server that wants a token (or turned the stored one down)
            // sends the user to the browser; a sign-in that runs already is
            // left to finish.
            services_.connection.requireVornSignIn(sentToken);
            signIn();
            return true;
        }
        services_.connection.handleConnectionFailure(*failure, prefix);
        return true;
    }
    if (reply.status < 200 || reply.status > 299) {
        services_.connection.handleConnectionFailure(EditorError(EditorErrorCode::failed, replyMessage(reply)),
                                                     prefix);
        return true;
    }
    return false;
}

void HostedSessionController::loadHostedProjects(bool adoptFirstWithScene) {
    if (localMode()) {
        stores_.hostedProjects.applyList(scanLocalProjects(localSearchRoots(), configuredProjectFolder()));
        emit sessionChanged();
        return;
    }
    if (adoptFirstWithScene) {
        supersedeInitialProjectResolution();
        resolveCurrentHostedProjectBeforeStartup(initialProjectResolutionGeneration_);
        return;
    }
    refreshHostedProjectsFromServer();
}

void HostedSessionController::fetchHostedProjectsResponse(const std::string& url,
                                                          std::optional<std::chrono::milliseconds> timeout,
                                                          std::function<void(HostedProjectsFetch)> done) {
    services_.http.get(url, services_.authorize(url), [sentToken = stores_.identity.vornSessionToken(),
                                             done = std::move(done)](HttpGetResult reply) {
        HostedProjectsFetch fetch{std::move(reply), sentToken, std::nullopt, {}};
        const HttpGetResult& answer = fetch.reply;
        if (answer.failure.empty() && !answer.overCap && answer.status >= 200 && answer.status <= 299) {
            try {
                fetch.response = decode_record<HostedProjectsResponse>(answer.body);
            } catch (const std::exception& error) {
                fetch.decodeFailure = error.what();
            }
        }
        done(std::move(fetch));
    }, {}, timeout, kMaxProjectServerJsonReplyBytes);
}

void HostedSessionController::refreshHostedProjectsFromServer() {
    const auto url = apiURL("/api/projects");
    if (!url) {
        stores_.status.setStatus(kInvalidProjectServerURL);
        stores_.hostedProjects.failLoading(kInvalidProjectServerURL);
        return;
    }
    const std::uint64_t generation = ++listGeneration_;
    stores_.hostedProjects.beginLoading();
    fetchHostedProjectsResponse(*url, std::nullopt, [this, generation](HostedProjectsFetch fetch) {
        if (generation != listGeneration_) {
            log("get /api/projects reply dropped: a newer list was asked for");
            return;
        }
        applyFetchedProjectList(std::move(fetch), kProjectListPrefix);
        emit sessionChanged();
    });
}

bool HostedSessionController::applyFetchedProjectList(HostedProjectsFetch fetch, const char* prefix) {
    // Signed out (or forced out) since: the list is the old account's.
    if (stores_.identity.vornSessionToken() != fetch.sentToken) {
        log("get /api/projects reply dropped: the session it was asked for has ended");
        stores_.hostedProjects.setHostedProjectsLoading(false);
        // The link was resolved for that session: no later list opens it.
        pendingLink_.reset();
        return false;
    }
    if (handleFailure(fetch.reply, prefix, fetch.sentToken)) {
        failProjectList();
        return false;
    }
    if (!fetch.response) {
        services_.connection.handleConnectionFailure(
            EditorError(EditorErrorCode::failed,
                        fetch.decodeFailure.empty() ? std::string("Vorn did not return a valid response")
                                                    : fetch.decodeFailure),
            std::string(prefix));
        failProjectList();
        return false;
    }
    applyHostedProjectsResponse(*fetch.response, false, stores_.hostedProjects, stores_.project,
                                HostedProjectListHooks{{}, hooks_.maybeRunProjectSwitchProfile});
    if (!pendingLink_) return true;
    const auto link = *std::exchange(pendingLink_, std::nullopt);
    const std::string& id = link.first;
    const std::string& workspace = link.second;
    const auto& projects = stores_.hostedProjects.hostedProjects();
    const auto named = std::find_if(projects.begin(), projects.end(),
                                    [&id](const HostedProject& entry) { return entry.stableId == id; });
    if (named == projects.end()) {
        failProjectLink("This project is not available to the signed-in user");
        return true;
    }
    // The link has found its project: the sheet has nothing left to offer,
    // whether or not the project is the open one.
    if (hooks_.hideProjectBrowser) hooks_.hideProjectBrowser();
    if (!stores_.project.projectId().empty() && named->stableId == stores_.project.projectId()) {
        openWorkspaceFromProjectLink(workspace);
    } else {
        pendingDeepLinkWorkspace_ = PendingLinkWorkspace{named->stableId, workspace};
        openHostedProject(*named);
    }
    // The link chose the project: the start-up has nothing left to choose.
    return false;
}

void HostedSessionController::resolveCurrentHostedProjectBeforeStartup(std::uint64_t generation) {
    const auto url = apiURL("/api/projects");
    if (!url) {
        stores_.hostedProjects.failLoading(kInvalidProjectServerURL);
        services_.connection.handleConnectionFailure(EditorError(EditorErrorCode::failed, kInvalidProjectServerURL),
                                                     std::string(kProjectLoadFailedPrefix));
        return;
    }
    // Also a list: a newer list of any kind replaces it.
    const std::uint64_t list = ++listGeneration_;
    stores_.hostedProjects.beginLoading();
    fetchHostedProjectsResponse(*url, kStartupProjectListTimeout, [this, generation, list](HostedProjectsFetch fetch) {
        if (list != listGeneration_) {
            log("get /api/projects reply dropped: a newer list was asked for");
            return;
        }
        if (generation != initialProjectResolutionGeneration_) {
            // A newer start-up or a switch owns the editor now.
            log("get /api/projects start-up reply dropped: superseded by a newer start-up or switch");
            stores_.hostedProjects.setHostedProjectsLoading(false);
            return;
        }
        // The start-up's failure is the project's failing to load.
        if (applyFetchedProjectList(std::move(fetch), kProjectLoadFailedPrefix) && needsProjectChoice()) {
            if (linkResolving_) {
                waitForLinkBeforeChoosing(generation);
            } else {
                adoptStartupProjectFromList();
            }
        }
        emit sessionChanged();
    });
}

void HostedSessionController::waitForLinkBeforeChoosing(std::uint64_t generation) {
    startupWaitingForLink_ = StartupWaitingForLink{generation, stores_.identity.vornSessionToken()};
    // A link's server that does not answer holds the start-up no longer
    // than the start-up's own list may take.
    QTimer::singleShot(kStartupProjectListTimeout, this, [this, generation] {
        if (startupWaitingForLink_ && startupWaitingForLink_->generation == generation) handChoiceBackToStartup();
    });
}

void HostedSessionController::handChoiceBackToStartup() {
    const std::optional<StartupWaitingForLink> waiting = std::exchange(startupWaitingForLink_, std::nullopt);
    if (!waiting || waiting->generation != initialProjectResolutionGeneration_) return;
    // Signed out (or in as someone else) since: the list was that session's.
    if (waiting->token != stores_.identity.vornSessionToken()) return;
    if (needsProjectChoice()) adoptStartupProjectFromList();
}

void HostedSessionController::failProjectList() {
    // The sheet shows what the window shows, or a line of its own when the
    // failure was not one to publish.
    const std::optional<VornConnectionIssue>& issue = stores_.connection.connectionIssue();
    stores_.hostedProjects.failLoading(issue ? issue->message : std::string("Vorn could not load projects."));
    // A link waiting for this list ends with it: were it kept, whichever
    // list came next would open the linked project out of the blue.
    if (pendingLink_) failProjectLink(stores_.hostedProjects.hostedProjectsError());
}

void HostedSessionController::adoptStartupProjectFromList() {
    const std::vector<HostedProject>& projects = stores_.hostedProjects.hostedProjects();
    const auto hasScene = [](const HostedProject& entry) { return !blank(entry.scenePath); };
    const std::string id(trimmedWhitespace(stores_.project.projectId()));
    const std::string folder = configuredProjectFolder();
    auto chosen = std::find_if(projects.begin(), projects.end(), [&](const HostedProject& entry) {
        return id.empty() ? !folder.empty() && entry.path == folder && hasScene(entry) : entry.stableId == id;
    });
    // An id the server no longer lists gives way to its first project with
    // a scene; a folder named on the command line is never replaced by some
    // other project of the server without a word.
    if (chosen == projects.end() && (folder.empty() || !id.empty())) {
        chosen = std::find_if(projects.begin(), projects.end(),
                              [&](const HostedProject& entry) { return hasScene(entry) && !entry.stableId.empty(); });
    }
    // The configured project listed without a scene completes nothing: asking
    // again would only repeat the start-up.
    if (chosen != projects.end() && !chosen->stableId.empty() && (chosen->stableId != id || !blank(chosen->scenePath))) {
        if (linkFailureToSay_ && linkFailureToSay_->startup == initialProjectResolutionGeneration_) {
            linkFailureToSay_->projectId = chosen->stableId;
        } else {
            linkFailureToSay_.reset();
        }
        if (chosen->stableId != id) {
            openHostedProject(*chosen);
            return;
        }
        // The configured id, short of a folder or a scene: the list's entry
        // completes the scope in place (there is nothing to switch away from).
        const HostedProject inPlace(*chosen);
        pointAtProject(inPlace, "main");
        stores_.connection.noteStartUpScopeNamed();
        if (hooks_.reconnectEditHelper) hooks_.reconnectEditHelper();
        if (hooks_.reloadProject) hooks_.reloadProject(std::nullopt);
        sayWhyTheLinkDidNotOpen(inPlace, std::exchange(linkFailureToSay_, std::nullopt));
        return;
    }
    linkFailureToSay_.reset();
    // Nothing fits: the user chooses.
    stores_.connection.clearIssue();
    stores_.connection.settleByChoosingAnotherProject();
    if (hooks_.openProjectBrowser) hooks_.openProjectBrowser();
    const std::string server = stores_.project.configuration().projectServerURL;
    if (!folder.empty()) {
        stores_.status.setStatus("The project server at " + server + " does not serve " + folder +
                                 ". Start tovel_project_server " + folder + ", or choose a project it serves.");
    } else {
        stores_.status.setStatus("The project server at " + server + " has no project with a scene yet.");
    }
}

// By value: callers pass entries of the list, which this replaces.
void HostedSessionController::openHostedProject(HostedProject project, const std::string& workspace) {
    // A local package has no id: its folder is what names it.
    const bool local = localMode();
    if (local ? project.path.empty() : project.stableId.empty()) return;
    // A link's workspace waits only for its own project's switch.
    if (pendingDeepLinkWorkspace_ && pendingDeepLinkWorkspace_->projectId != project.stableId) {
        pendingDeepLinkWorkspace_.reset();
    }
    if (linkFailureToSay_ && linkFailureToSay_->projectId != project.stableId) linkFailureToSay_.reset();
    const std::string chosenWorkspace = blank(workspace) ? std::string("main") : workspace;
    const bool openNow = local ? project.path == configuredProjectFolder() && !project.path.empty()
                               : project.stableId == stores_.project.projectId();
    if (openNow && (blank(workspace) || chosenWorkspace == stores_.workspaces.currentWorkspace())) {
        // Choosing where the editor is drops a switch still waiting elsewhere
        // and starts none: a past revision shown gives way to the workspace
        // as it is now.
        deferredSwitch_.reset();
        if (hooks_.closeHistoryPreview) hooks_.closeHistoryPreview(true, true);
        stores_.status.setStatus("Already connected to " + project.name);
        if (hooks_.hideProjectBrowser) hooks_.hideProjectBrowser();
        emit sessionChanged();
        return;
    }
    if (hooks_.hasPendingEdits && hooks_.hasPendingEdits()) {
        // Edits belong to the project they were made in: they are sent (and
        // answered or refused) before the editor leaves it.
        deferredSwitch_ = std::make_pair(std::move(project), chosenWorkspace);
        stores_.status.setStatus("Saving changes before opening " + deferredSwitch_->first.name);
        emit sessionChanged();
        if (hooks_.pushPendingEdits) hooks_.pushPendingEdits();
        continueDeferredProjectSwitchIfReady();
        return;
    }
    performProjectSwitch(project, chosenWorkspace);
}

void HostedSessionController::continueDeferredProjectSwitchIfReady() {
    if (!deferredSwitch_ || (hooks_.hasPendingEdits && hooks_.hasPendingEdits())) return;
    const auto waiting = *std::exchange(deferredSwitch_, std::nullopt);
    performProjectSwitch(waiting.first, waiting.second);
}

void HostedSessionController::pauseDeferredProjectSwitchForSaveFailure(const std::string& message) {
    if (!deferredSwitch_) return;
    deferredSwitch_.reset();
    // Nothing opens the linked project now: its workspace is not entered
    // when the project is opened some other way later.
    pendingDeepLinkWorkspace_.reset();
    stores_.status.setStatus("Destination switch paused because the last edit was not saved: " + message);
    emit sessionChanged();
}

SharedClientScope HostedSessionController::openScope(const HostedProject& project, const std::string& scene,
                                                    const std::string& workspace) const {
    const std::string layer =
        hooks_.rememberedActiveLayer ? hooks_.rememberedActiveLayer(project.stableId, project.path, workspace) : "";
    return SharedClientScope{stores_.project.configuration().projectServerURL, project.stableId, project.path,
                             hostedScenePath(scene, project.path), workspace, layer};
}

bool HostedSessionController::switchIsCurrent(std::uint64_t generation) const {
    return services_.switches == nullptr || generation == 0 ||
           vorn_client_switch_target_is_current(services_.switches->handle(), generation) != 0;
}

void HostedSessionController::setRevisionFromReply(std::uint64_t revision, std::uint64_t whenZero) {
    if (hooks_.setRevision) hooks_.setRevision(revision != 0 ? revision : whenZero);
}

void HostedSessionController::performProjectSwitch(const HostedProject& project, const std::string& workspace) {
    // A past revision shown belongs to the project being left.
    if (hooks_.closeHistoryPreview) hooks_.closeHistoryPreview(false, false);
    // Timed from here, so every timing line of the switch (the open, the
    // stage load, the document) tells how long into it it came.
    if (services_.startProjectSwitchTiming) services_.startProjectSwitchTiming();
    switchLog("connect intent project=" + project.name + " path=" + project.path + " scene=" + project.scenePath);
    // One connection at a time: the one running finishes (or fails back to
    // where it started) before another may leave; the refusal has said so.
    if (hooks_.beginProjectConnection && !hooks_.beginProjectConnection("Opening " + project.name, true)) return;
    const EditorConfiguration& configuration = stores_.project.configuration();
    const SharedClientScope active{configuration.projectServerURL,
                                   stores_.project.projectId(),
                                   configuration.projectPath,
                                   hostedScenePath(configuration.scenePath, configuration.projectPath),
                                   stores_.workspaces.currentWorkspace(),
                                   hooks_.rememberedActiveLayer
                                       ? hooks_.rememberedActiveLayer(stores_.project.projectId(),
                                                                      configuration.projectPath,
                                                                      stores_.workspaces.currentWorkspace())
                                       : std::string()};
    const SharedClientScope requested = openScope(project, project.scenePath, "main");
    const std::uint64_t generation = services_.switches != nullptr ? services_.switches->begin(active, requested) : 0;
    // Only a switch within the open project keeps what the window shows of it.
    const bool preservePresentedContent =
        services_.switches != nullptr && generation != 0
            ? services_.switches->preservesPresentedContent(generation)
            : (localMode() ? project.path == configuredProjectFolder() : project.stableId == stores_.project.projectId());
    // A switch replacing one still waiting for its open keeps what the first
    // one left: that is the project to go back to. A local open changes
    // nothing before the helper's answer, so it leaves nothing to go back to.
    if (!retained_ && !localMode()) {
        retained_ = RetainedSwitch{configuration.projectPath,        configuration.scenePath,
                                   stores_.project.projectId(),      stores_.project.projectSceneRef(),
                                   stores_.project.projectMainScene(), stores_.workspaces.currentWorkspace(),
                                   stores_.workspaces.workspaces()};
    }
    // The transition clears what the window shows of the project being left
    // first; only then is the destination named, so nothing of the old
    // project (its layer, its workspace list) is carried into the new one.
    beginProjectTransition("Opening " + project.name, preservePresentedContent);
    if (!localMode()) {
        beginOptimisticProjectViewportSwitch(project, requested, workspace);
        emit sessionChanged();
        openHostedProjectOnServer(project, generation);
        return;
    }
    // No server to ask: the package on this machine opens through the edit
    // helper once the coordinator takes the switch (a newer one may have
    // replaced it).
    if (services_.switches != nullptr && generation != 0 && !services_.switches->accept(generation, requested)) {
        // The reason first: the roll-back's reload keeps what the line says,
        // where "Opening ..." would read as if the open were still going on.
        stores_.status.setStatus("Open project failed: another switch took the place of the one opening " +
                                 project.name);
        restoreWorkspaceAfterProjectOpenFailure();
        return;
    }
    openHostedProjectLocally(project);
}

void HostedSessionController::openHostedProjectLocally(const HostedProject& project) {
    const LocalSceneToOpen opening = localSceneToOpen(project.path, project.scenePath);
    if (hooks_.openScene) hooks_.openScene(opening.scenePath, opening.projectPath);
}

void HostedSessionController::beginProjectTransition(const std::string& message, bool preservePresentedContent) {
    supersedeInitialProjectResolution();
    if (hooks_.beginProjectTransition) hooks_.beginProjectTransition(message, preservePresentedContent);
}

void HostedSessionController::pointAtProject(const HostedProject& project, const std::string& workspace) {
    if (hooks_.dropProjectResultsInFlight) hooks_.dropProjectResultsInFlight();
    stores_.project.setProjectScenes("", "");
    stores_.project.setProjectPath(project.path);
    stores_.project.setScenePath(project.scenePath);
    stores_.project.setProjectId(project.stableId);
    if (hooks_.setWorkspaceState) {
        hooks_.setWorkspaceState(workspace);
    } else {
        stores_.workspaces.setCurrentWorkspace(workspace);
        if (hooks_.rememberLaunchScope) hooks_.rememberLaunchScope();
    }
    // The old project's layer means nothing here: edits would go astray.
    if (hooks_.restoreActiveLayer) hooks_.restoreActiveLayer();
    // The list's marks follow the open project.
    std::vector<HostedProject> projects = stores_.hostedProjects.hostedProjects();
    for (HostedProject& entry : projects) {
        entry.isCurrent = localMode() ? entry.path == project.path : entry.stableId == project.stableId;
    }
    stores_.hostedProjects.applyList(std::move(projects));
}

void HostedSessionController::beginOptimisticProjectViewportSwitch(const HostedProject& project,
                                                                   const SharedClientScope& requested,
                                                                   const std::string& workspace) {
    pointAtProject(project, workspace);
    if (hooks_.reconnectEditHelper) hooks_.reconnectEditHelper();
    switchLog("project viewport optimistic reconnect project=" + project.name + " workspace=" + workspace +
        " activeLayer=" + requested.activeLayer);
}

void HostedSessionController::applyHostedProjectSwitch(const HostedProject& project, const std::string& activeLayer,
                                                       std::optional<RemoteStageResponse> primed,
                                                       const std::string& workspace) {
    switchLog("apply switch project=" + project.name + " scene=" + project.scenePath);
    const EditorConfiguration& configuration = stores_.project.configuration();
    // After an optimistic reconnect the editor is there already, helper and
    // all; a created project (or a local one) is entered only now.
    const bool alreadyThere = configuration.projectPath == project.path &&
                              configuration.scenePath == project.scenePath &&
                              stores_.project.projectId() == project.stableId &&
                              stores_.workspaces.currentWorkspace() == workspace;
    if (!alreadyThere) {
        pointAtProject(project, workspace);
        if (!localMode() && hooks_.reconnectEditHelper) hooks_.reconnectEditHelper();
    }
    if (hooks_.setActiveLayer) hooks_.setActiveLayer(activeLayer);
    retained_.reset();
    // Ends the connection and its message; the sheet has done its work.
    if (hooks_.projectOpenAccepted) hooks_.projectOpenAccepted();
    // The next new project gets a name of its own.
    enteredProjectName_ = project.name;
    if (hooks_.proposeNewProjectName) hooks_.proposeNewProjectName(suggestedHostedProjectName());
    emit sessionChanged();
    switchLog("project open accepted; viewport released before stage refresh");
    loadHostedProjects(false);
    // The destination's workspaces come from its own catalog, not from the
    // list the switch emptied.
    if (hooks_.refreshWorkspaceCatalog) hooks_.refreshWorkspaceCatalog();
    if (hooks_.reloadProject) hooks_.reloadProject(std::move(primed));
    stores_.status.setStatus("Loading " + project.name);
}

void HostedSessionController::openHostedProjectOnServer(const HostedProject& project, std::uint64_t generation) {
    switchLog("post /api/projects/open begin project=" + project.name);
    const auto url = apiURL("/api/projects/open");
    if (!url) {
        // Nothing will answer this switch: it ends here, as a failed reply would.
        stores_.status.setStatus(kInvalidProjectServerURL);
        restoreOptimisticProjectViewportSwitchIfNeeded(generation);
        return;
    }
    const SharedClientScope scope = openScope(project, project.scenePath, "main");
    const auto held = hooks_.cachedStage ? hooks_.cachedStage(scope) : std::nullopt;
    const std::string body = hostedProjectOpenBody(project.path, scope.activeLayer, held ? held->etag : std::string(),
                                                   hooks_.revision ? hooks_.revision() : 0);
    const std::uint64_t sequence = ++openSequence_;
    // The result's own reading decides what a refusal publishes.
    services_.authorizedData(*url, body, false,
                             [this, sequence, generation, project, sentToken = stores_.identity.vornSessionToken()](
                                 HttpGetResult reply, const std::shared_ptr<const std::exception>&) {
                                 handleHostedProjectOpenResult(reply, project, generation, sequence, sentToken);
                             });
}

void HostedSessionController::handleHostedProjectOpenResult(const HttpGetResult& reply, const HostedProject& project,
                                                            std::uint64_t generation, std::uint64_t sequence,
                                                            const std::string& sentToken) {
    // A newer switch owns the editor now, whatever this reply says.
    const bool current = sequence == openSequence_ && switchIsCurrent(generation);
    // Said only when this open lands; any other end forgets it.
    const std::optional<LinkFailureToSay> linkFailure =
        current ? std::exchange(linkFailureToSay_, std::nullopt) : std::nullopt;
    std::optional<HostedProjectOperationResponse> opened;
    std::string decodeFailure;
    if (reply.failure.empty() && !reply.overCap && reply.status >= 200 && reply.status <= 299) {
        try {
            opened = decode_record<HostedProjectOperationResponse>(reply.body);
        } catch (const std::exception& error) {
            decodeFailure = error.what();
        }
    }
    if (!opened) {
        switchLog("post /api/projects/open failed " +
            (!decodeFailure.empty() ? decodeFailure : operationFailureReason(reply)) +
            (current ? std::string() : std::string(" (overtaken by a newer switch)")));
        if (!current) return;
        // The reason first: the roll-back's reload keeps what the line says.
        if (!decodeFailure.empty()) {
            stores_.status.setStatus("Open project failed: " + decodeFailure);
        } else if (!handleFailure(reply, "Open project failed", sentToken)) {
            // Shows why and, for a token turned down, starts the sign-in.
            stores_.status.setStatus("Open project failed: " + replyMessage(reply));
        }
        restoreOptimisticProjectViewportSwitchIfNeeded(generation);
        return;
    }
    switchLog(std::string("post /api/projects/open response accepted=") + (opened->accepted ? "true" : "false") +
        " revision=" + std::to_string(opened->revision) + " message=" + opened->message +
        (current ? std::string() : std::string(" (overtaken by a newer switch)")));
    if (!current) return;
    if (!opened->accepted) {
        stores_.status.setStatus("Open project rejected: " + opened->message);
        restoreOptimisticProjectViewportSwitchIfNeeded(generation);
        if (opened->revision != 0) setRevisionFromReply(opened->revision, opened->revision);
        return;
    }
    const std::string openedWorkspace = blank(opened->workspace.value_or("")) ? std::string("main") : *opened->workspace;
    const std::string scene = blank(opened->scene.value_or("")) ? project.scenePath : *opened->scene;
    const SharedClientScope scope = openScope(project, scene, openedWorkspace);
    if (services_.switches != nullptr && generation != 0 && !services_.switches->accept(generation, scope)) return;
    setRevisionFromReply(opened->revision, 1);
    const auto held = hooks_.cachedStage ? hooks_.cachedStage(scope) : std::nullopt;
    auto primed = primedStageForOpen(*opened, held);
    if (primed && hooks_.rememberStage) hooks_.rememberStage(*primed, opened->stageETag.value_or(""), scope);
    // The workspace the switch entered stays, with its layer.
    const std::string workspace = stores_.workspaces.currentWorkspace();
    // The stage the open vouches for is the opened workspace's: shown in
    // another, it is not one to ask the server for changes since.
    if (primed && workspace != openedWorkspace) primed->epoch.clear();
    applyHostedProjectSwitch(project, openScope(project, scene, workspace).activeLayer, std::move(primed), workspace);
    enterPendingLinkWorkspace(project);
    sayWhyTheLinkDidNotOpen(project, linkFailure);
}

void HostedSessionController::log(const std::string& line) const {
    if (services_.log) services_.log(line);
}

void HostedSessionController::switchLog(const std::string& line) const {
    if (services_.switchLog) services_.switchLog(line);
    else log(line);
}

void HostedSessionController::restoreOptimisticProjectViewportSwitchIfNeeded(std::uint64_t generation) {
    if (services_.switches != nullptr && generation != 0) services_.switches->fail(generation);
    if (hooks_.discardQueuedChanges) hooks_.discardQueuedChanges();
    pendingLink_.reset();
    pendingDeepLinkWorkspace_.reset();
    restoreWorkspaceAfterProjectOpenFailure();
}

void HostedSessionController::restoreWorkspaceAfterProjectOpenFailure() {
    const std::optional<RetainedSwitch> left = std::exchange(retained_, std::nullopt);
    if (left) putBackRetainedSwitch(*left);
    if (hooks_.endProjectTransition) hooks_.endProjectTransition();
    if (stores_.workspaces.workspaces().empty()) {
        stores_.project.setWorkspaceCatalogLoading(false);
        stores_.project.setWorkspaceCatalogError("Vorn could not open that project.");
    }
    emit sessionChanged();
    // The scope now configured loads again, from its own stage. A server
    // switch that left no project (a start-up's first open) has nothing to
    // load: the start-up would only choose the same project again. The
    // switch emptied the window, so the reload is a first stage, whose
    // "loaded" line must not cover why the open failed (callers have set it).
    if ((left ? !left->projectId.empty() : localMode()) && hooks_.reloadProject) {
        if (hooks_.keepStatusThroughReload) hooks_.keepStatusThroughReload();
        hooks_.reloadProject(std::nullopt);
    }
}

void HostedSessionController::putBackRetainedSwitch(const RetainedSwitch& left) {
    if (hooks_.dropProjectResultsInFlight) hooks_.dropProjectResultsInFlight();
    stores_.project.setProjectPath(left.projectPath);
    stores_.project.setScenePath(left.scenePath);
    stores_.project.setProjectId(left.projectId);
    stores_.project.setProjectScenes(left.sceneRef, left.mainScene);
    if (hooks_.restoreWorkspaceState) {
        hooks_.restoreWorkspaceState(left.workspace, left.workspaces);
    } else {
        stores_.workspaces.setCurrentWorkspace(left.workspace);
        stores_.workspaces.setWorkspaces(left.workspaces);
    }
    if (hooks_.restoreActiveLayer) hooks_.restoreActiveLayer();
    std::vector<HostedProject> projects = stores_.hostedProjects.hostedProjects();
    for (HostedProject& entry : projects) entry.isCurrent = !left.projectId.empty() && entry.stableId == left.projectId;
    stores_.hostedProjects.applyList(std::move(projects));
    if (hooks_.reconnectEditHelper) hooks_.reconnectEditHelper();
}

void HostedSessionController::postHostedProjectOperation(const std::string& path, const std::string& body,
                                                         std::function<void(HttpGetResult, const std::string&)> done) {
    const auto url = apiURL(path);
    if (!url) {
        // Nothing will answer: the transition a create began ends here.
        stores_.status.setStatus(kInvalidProjectServerURL);
        if (hooks_.endProjectTransition) hooks_.endProjectTransition();
        return;
    }
    const std::uint64_t generation = ++operationGeneration_;
    operationInFlight_ = true;
    emit sessionChanged();
    // Unpublished here: `done` reads the reply, and a refused create or
    // delete is the user's to fix, not a broken connection.
    services_.authorizedData(*url, body, false,
                             [this, generation, sentToken = stores_.identity.vornSessionToken(),
                              done = std::move(done)](HttpGetResult reply, const std::shared_ptr<const std::exception>&) {
        if (generation != operationGeneration_) return;
        operationInFlight_ = false;
        done(std::move(reply), sentToken);
        emit sessionChanged();
    });
}

void HostedSessionController::createHostedProject(const std::string& name) {
    // The new project opens as it is: a past revision shown goes first.
    if (hooks_.closeHistoryPreview) hooks_.closeHistoryPreview(false, false);
    const std::string cleaned = cleanProjectDisplayName(name);
    if (localMode()) {
        createLocalProject(cleaned);
        return;
    }
    createHostedProjectOnServer(cleaned);
}

void HostedSessionController::createHostedProjectOnServer(const std::string& name) {
    // The window is in its connection from before the request leaves until
    // the new project is entered or the create fails; a connection already
    // running refuses this one (and says so).
    const std::string message = "Creating " + name;
    if (hooks_.beginProjectConnection && !hooks_.beginProjectConnection(message, true)) return;
    beginProjectTransition(message, false);
    const nlohmann::json body{
        {"name", name}, {"includeStage", false}, {"revision", hooks_.revision ? hooks_.revision() : 0}};
    postHostedProjectOperation("/api/projects/create", body.dump(),
                               [this, name](HttpGetResult reply, const std::string& sentToken) {
                                   handleHostedProjectCreateResult(reply, sentToken, name);
                               });
}

void HostedSessionController::handleHostedProjectCreateResult(const HttpGetResult& reply, const std::string& sentToken,
                                                              const std::string& displayName) {
    // A create that opened nothing ends the connection and leaves the sheet
    // on its creation page, with the reason next to the name the user typed.
    // The transition cleared what the window showed of the open project, so
    // that loads again (nothing is open yet at start-up: the sheet stays).
    const auto showCreationPage = [this](const std::string& reason) {
        if (hooks_.endProjectTransition) hooks_.endProjectTransition();
        stores_.project.setWorkspaceCatalogLoading(false);
        stores_.project.setWorkspaceCatalogError(reason);
        // The reload is a first stage: its "loaded" line must not cover why
        // nothing was created (the failure has set it already).
        if (!needsProjectChoice() && hooks_.reloadProject) {
            if (hooks_.keepStatusThroughReload) hooks_.keepStatusThroughReload();
            hooks_.reloadProject(std::nullopt);
        }
        if (hooks_.showProjectCreation) hooks_.showProjectCreation();
    };
    if (reportOperationFailure(reply, "Create project", sentToken)) {
        showCreationPage(operationFailureReason(reply));
        return;
    }
    HostedProjectOperationResponse created;
    try {
        created = decode_record<HostedProjectOperationResponse>(reply.body);
    } catch (const std::exception& error) {
        services_.connection.handleConnectionFailure(EditorError(EditorErrorCode::failed, error.what()),
                                                     std::string("Create project failed"));
        showCreationPage(error.what());
        return;
    }
    HostedProject project;
    project.stableId = std::string(trimmedWhitespace(created.projectId.value_or("")));
    project.path = std::string(trimmedWhitespace(created.projectPath.value_or("")));
    project.scenePath = std::string(trimmedWhitespace(created.scene.value_or("")));
    project.name = displayName;
    project.source = "Server";
    project.role = "owner";
    project.canInvite = true;
    project.memberCount = 1;
    if (project.stableId.empty() || project.path.empty() || project.scenePath.empty()) {
        stores_.status.setStatus("Created " + displayName + ", but the server did not return its project scope");
        loadHostedProjects(false);
        showCreationPage("Vorn did not return the new project scope.");
        return;
    }
    setRevisionFromReply(created.revision, 1);
    // The server has opened the new project for this editor already: it is
    // entered from the reply, without asking to open it again. An open still
    // on its way, or a switch waiting for edits, is overtaken by it.
    ++openSequence_;
    deferredSwitch_.reset();
    pendingDeepLinkWorkspace_.reset();
    applyHostedProjectSwitch(project, "", std::move(created.stageEnvelope));
}

void HostedSessionController::deleteHostedProject(const HostedProject& project) {
    // The open project is never pulled from under the editor.
    if (localMode() ? project.isCurrent || (!project.path.empty() && project.path == configuredProjectFolder())
                    : project.stableId == stores_.project.projectId()) {
        stores_.status.setStatus("Open another project before deleting " + project.name);
        return;
    }
    if (localMode()) {
        deleteLocalProject(project);
        return;
    }
    deleteHostedProjectOnServer(project);
}

void HostedSessionController::deleteHostedProjectOnServer(const HostedProject& project) {
    const nlohmann::json body{{"projectId", project.stableId},
                              {"path", project.path},
                              {"name", project.name},
                              {"confirmName", project.name},
                              {"confirm", "delete"},
                              {"revision", hooks_.revision ? hooks_.revision() : 0}};
    postHostedProjectOperation("/api/projects/delete", body.dump(), [this, id = project.stableId, name = project.name](
                                                  HttpGetResult reply, const std::string& sentToken) {
        const nlohmann::json answer = nlohmann::json::parse(reply.body, nullptr, false);
        const auto revision = answer.is_object() ? answer.find("revision") : answer.end();
        const std::uint64_t replyRevision =
            revision != answer.end() && revision->is_number_unsigned() ? revision->get<std::uint64_t>() : 0;
        if (reportOperationFailure(reply, "Delete project", sentToken)) {
            // A refusal that names the revision moves the editor to it.
            if (reply.failure.empty() && replyRevision != 0) setRevisionFromReply(replyRevision, replyRevision);
            return;
        }
        setRevisionFromReply(replyRevision, hooks_.revision ? hooks_.revision() : 0);
        std::vector<HostedProject> projects = stores_.hostedProjects.hostedProjects();
        std::erase_if(projects, [&id](const HostedProject& entry) { return entry.stableId == id; });
        stores_.hostedProjects.applyList(std::move(projects));
        const auto message = answer.is_object() ? answer.find("message") : answer.end();
        stores_.status.setStatus(message != answer.end() && message->is_string() && !message->get<std::string>().empty()
                                     ? message->get<std::string>()
                                     : "Deleted " + name);
        loadHostedProjects(false);
    });
}

void HostedSessionController::requestAccessForConnectionIssue() {
    const std::optional<VornConnectionIssue>& issue = stores_.connection.connectionIssue();
    const std::optional<std::string> url = apiURL("/api/projects/request-access");
    if (!issue || !issue->project || !issue->project->id || issue->project->id->empty() || !url) {
        // The sheet sets its own line; this one says why it opened.
        if (hooks_.openProjectBrowser) hooks_.openProjectBrowser();
        stores_.status.setStatus("Open Projects to choose another project or request access.");
        return;
    }
    const nlohmann::json body{{"projectId", *issue->project->id}};
    services_.authorizedData(*url, body.dump(), true, [this](HttpGetResult reply,
                                                               const std::shared_ptr<const std::exception>& failure) {
        if (failure) {
            services_.connection.handleConnectionFailure(*failure, std::string("Access request failed"));
            return;
        }
        // A reply that does not read still counts as the request sent.
        std::optional<HostedProjectOperationResponse> answer;
        try {
            answer = decode_record<HostedProjectOperationResponse>(reply.body);
        } catch (const std::exception&) {
        }
        if (std::optional<VornConnectionIssue> pending = stores_.connection.connectionIssue()) {
            pending->message =
                "Your access request is pending. Choose another project while you wait for the owner to approve it.";
            pending->primaryLabel = "Access Requested";
            pending->primaryAction = VornConnectionAction::none;
            if (pending->project) pending->project->requestStatus = "pending";
            stores_.connection.replaceIssue(std::move(*pending));
        }
        stores_.status.setStatus(answer ? answer->message : std::string("Access request sent"));
        loadHostedProjects(false);
    });
}

std::string HostedSessionController::suggestedHostedProjectName() const {
    const auto taken = [this](const std::string& name) {
        // The project a switch entered is taken whether or not the server's
        // list has caught up with it (one just created is listed only once
        // the list refreshes).
        if (!enteredProjectName_.empty() && name == enteredProjectName_) return true;
        if (localMode()) {
            std::error_code error;
            return std::filesystem::exists(localProjectsRoot() / (projectFileStem(name) + ".tovelproject"), error);
        }
        const auto& projects = stores_.hostedProjects.hostedProjects();
        return std::any_of(projects.begin(), projects.end(),
                           [&name](const HostedProject& project) { return project.name == name; });
    };
    std::string candidate = "Untitled";
    for (int number = 2; taken(candidate); ++number) candidate = "Untitled " + std::to_string(number);
    return candidate;
}

void HostedSessionController::createLocalProject(const std::string& cleaned) {
    const EditorConfiguration& configuration = stores_.project.configuration();
    const std::filesystem::path root = localProjectsRoot();
    const std::filesystem::path package = uniqueHostedProjectURL(root, cleaned);
    const std::string tool = configuration.resolvedHelperPath(configuration.projectToolPath);
    const std::string templateScene = configuration.templateScenePath;
    // A create whose tool still runs refuses this one as a running
    // connection does (and says so), even were that connection ended
    // meanwhile: the two tools would race for one package name.
    if (operationInFlight_) {
        stores_.status.setStatus(kAlreadyOpeningProjectStatus);
        return;
    }
    // The window is in transition from here until the new package's scene
    // opens (or the create fails); a connection already running refuses it.
    if (hooks_.beginProjectConnection && !hooks_.beginProjectConnection("Creating " + cleaned, false)) return;
    if (localCreate_.joinable()) localCreate_.join();
    operationInFlight_ = true;
    emit sessionChanged();
    // The tool may take a while: the window keeps answering meanwhile.
    localCreate_ = std::thread([this, tool, root, package, cleaned, templateScene] {
        std::string failure;
        try {
            editor::createLocalProject(tool, root, package, cleaned, templateScene);
        } catch (const std::exception& error) {
            failure = error.what();
            if (failure.empty()) failure = "the project tool failed";
        }
        QMetaObject::invokeMethod(
            this,
            [this, package, failure] {
                operationInFlight_ = false;
                if (!failure.empty()) {
                    if (hooks_.endProjectTransition) hooks_.endProjectTransition();
                    stores_.status.setStatus("Create project failed: " + failure);
                    loadHostedProjects(false);
                    emit sessionChanged();
                    return;
                }
                openHostedProjectLocally(readHostedProject(package, "Local Project Folder", ""));
                emit sessionChanged();
            },
            Qt::QueuedConnection);
    });
}

void HostedSessionController::deleteLocalProject(const HostedProject& project) {
    stores_.status.setStatus(editor::deleteLocalProject(localSearchRoots(), project.path, project.name));
    loadHostedProjects(false);
}

void HostedSessionController::signIn() {
    const std::string server = stores_.project.configuration().projectServerURL;
    if (blank(server)) return;
    if (signIn_->running()) {
        stores_.status.setStatus(kSignInAlreadyOpenStatus);
        return;
    }
    const QUrl parsed(QString::fromStdString(std::string(trimmedWhitespace(server))), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty()) {
        stores_.status.setStatus(kInvalidSignInServerStatus);
        return;
    }
    // The start page lives at the server's web origin; an address of
    // another kind (ftp://, say) has none.
    const QString scheme = parsed.scheme().toLower();
    const bool web = scheme == "http" || scheme == "https" || scheme == "grpc" || scheme == "grpcs";
    if (!web || vorn_http_base_url(server).empty()) {
        stores_.status.setStatus(kInvalidSignInURLStatus);
        return;
    }
    if (!bearerAllowed(server, server)) {
        stores_.status.setStatus(kSignInNeedsHTTPSStatus);
        return;
    }
    // A begin that fails has said why already (through `failed`).
    if (signIn_->begin(server, services_.clientId)) {
        stores_.status.setStatus(kOpeningSignInStatus);
        signInTicker_->start();
    }
    emit sessionChanged();
}

bool HostedSessionController::signInRunning() const { return signIn_->running(); }

std::string HostedSessionController::signInCallbackURL() const {
    return signIn_->running() ? signIn_->callback_url() : std::string();
}

void HostedSessionController::finishSignIn(const std::string& token) {
    signInTicker_->stop();
    const runtime::SignInAccount account = std::exchange(signedInAccount_, std::nullopt).value_or(runtime::SignInAccount{});
    // The token first: the identity adopted below goes to the server as the
    // user's profile, which only a signed-in session may send.
    stores_.identity.setSessionToken(token);
    stores_.identity.setVornAccount(account.email, account.display_name);
    // A colour the editor cannot draw is not taken.
    if (!account.color.empty() && colorFromHex(account.color) && hooks_.adoptUserColor) {
        hooks_.adoptUserColor(account.color);
    }
    if (!blank(account.display_name) && !blank(account.user_id) && hooks_.adoptUserIdentity) {
        hooks_.adoptUserIdentity(account.display_name, account.user_id);
    }
    if (services_.saveSessionToken) services_.saveSessionToken(stores_.project.configuration().projectServerURL, token);
    stores_.connection.clearIssue();
    stores_.connection.setInitialProjectFailure(false, "");
    stores_.status.setStatus(kSignedInStatus);
    emit sessionChanged();
    // What the missing token held back runs again.
    loadHostedProjects(needsProjectChoice());
    if (!needsProjectChoice() && hooks_.reloadProject) hooks_.reloadProject(std::nullopt);
}

void HostedSessionController::signInIncomplete() {
    signInTicker_->stop();
    signedInAccount_.reset();
    const std::string server = stores_.project.configuration().projectServerURL;
    // The token held before the sign-in is not kept: the user asked to sign
    // in again, and the answer signed nobody in.
    if (services_.forgetSessionToken) services_.forgetSessionToken(server);
    stores_.identity.setSessionToken("");
    stores_.connection.registerIssue(
        classifyConnectionIssue(0, std::string("request_failed"), false, std::nullopt, kSignInMissingTokenDiagnostic));
    stores_.connection.setInitialProjectFailure(false, kSignInIncompleteText);
    stores_.status.setStatus(kSignInIncompleteText);
    emit sessionChanged();
}

}  // namespace tovel::editor

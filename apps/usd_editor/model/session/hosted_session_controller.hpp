#pragma once

// The editor's session with a project server it opens projects from: the
// server's project list, the start-up choice of a project (the remembered
// one, else the first with a scene), opening and switching projects,
// creating and deleting them on the server, and the browser sign-in that a
// server with a token asks for. GUI thread only.
//
// Every request carries the stored token only where `bearerAllowed` lets it
// go. A list reply overtaken by a newer list request is dropped, and so is a
// create or delete reply overtaken by a newer operation. A switch is one
// generation of the shared switch coordinator: the project shows at once,
// the server's open decides, and a reply for a switch a newer one replaced
// changes nothing; a failed or refused open puts the previous project back.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QObject>
#include <QPointer>

#include "apps/usd_editor/model/refresh/connection_controller.hpp"
#include "apps/usd_editor/model/refresh/http_get.hpp"
#include "apps/usd_editor/model/stores/connection_issue_store.hpp"
#include "apps/usd_editor/model/stores/hosted_projects_store.hpp"
#include "apps/usd_editor/model/stores/project_store.hpp"
#include "apps/usd_editor/model/stores/shared_scope_switch.hpp"
#include "apps/usd_editor/model/stores/status_line_store.hpp"
#include "apps/usd_editor/model/stores/user_identity_store.hpp"
#include "apps/usd_editor/model/stores/workspace_store.hpp"
#include "apps/usd_editor/records/hosted_project_records.hpp"
#include "apps/usd_editor/records/reply_caches.hpp"
#include "apps/usd_editor/records/workspace_records.hpp"

class QNetworkReply;
class QTimer;

#include "client/sign_in/browser_sign_in.hpp"

namespace tovel::editor {

// The texts the session shows.
inline constexpr const char* kOpeningSignInStatus = "Opening Vorn sign-in in browser";
inline constexpr const char* kSignedInStatus = "Signed in to Vorn";
inline constexpr const char* kSignedOutStatus = "Signed out of Vorn";
inline constexpr const char* kSignInAlreadyOpenStatus = "Vorn sign-in is already open";
inline constexpr const char* kInvalidSignInServerStatus = "Invalid Vorn server URL";
inline constexpr const char* kInvalidSignInURLStatus = "Invalid Vorn sign-in URL";
// How a sign-in that got no answer ended.
inline constexpr const char* kSignInNoListenerStatus =
    "Vorn sign-in could not wait for the browser's answer on this computer.";
inline constexpr const char* kSignInNoBrowserStatus =
    "Vorn sign-in could not open a browser (xdg-open did not start one).";
inline constexpr const char* kSignInTimedOutStatus = "Vorn sign-in timed out: no answer came from the browser.";
// An answer without a token: the sign-in did not complete.
inline constexpr const char* kSignInIncompleteText = "Sign-in did not complete. Try again when you are ready.";
inline constexpr const char* kSignInMissingTokenDiagnostic = "Vorn sign-in callback was missing a session token";
inline constexpr const char* kSignInNeedsHTTPSStatus = "Vorn sign-in needs an HTTPS project server";
inline constexpr const char* kOpenedProjectLinkStatus = "Opened project link";
inline constexpr const char* kIgnoredSignInLinkStatus = "Ignored a sign-in link this editor did not start";

// What a project link names: the project server (never empty), the
// project (never empty), and a scene and a workspace ("" when none).
struct ProjectLink {
    std::string serverURL;
    std::string projectId;
    std::string scene;
    std::string workspace;
    bool operator==(const ProjectLink&) const = default;
};

class HostedSessionController : public QObject {
    Q_OBJECT
public:
    struct Stores {
        ProjectStore& project;
        HostedProjectsStore& hostedProjects;
        WorkspaceStore& workspaces;
        UserIdentityStore& identity;
        StatusLineStore& status;
        ConnectionIssueStore& connection;
    };
    struct Services {
        HttpGetter& http;
        ConnectionController& connection;
        // The bearer token a request to `url` carries, if any.
        std::function<std::optional<std::string>(const std::string& url)> authorize;
        // An authorised JSON POST: the reply and the verdict on it, the
        // issue published when asked.
        std::function<void(const std::string& url, const std::string& jsonBody, bool publishConnectionIssue,
                           AuthorizedReply done)>
            authorizedData;
        // Files the token of a project server in the shared token store.
        std::function<void(const std::string& serverURL, const std::string& token)> saveSessionToken;
        // Opens a URL in the user's browser; false when it could not start.
        std::function<bool(const std::string& url)> openURL;
        std::string clientId;
        // Null when the bridge could not make one: switches then carry no
        // generation and every reply is taken.
        SharedScopeSwitchCoordinator* switches = nullptr;
        // One line to the editor's log (standard error).
        std::function<void(const std::string&)> log = {};
        // The session token stored for a project server ("" when none).
        std::function<std::string(const std::string& serverURL)> loadSessionToken = {};
        // Removes the token stored for a project server.
        std::function<void(const std::string& serverURL)> forgetSessionToken = {};
        // A project switch starts now: the project timing lines that follow
        // tell the time since.
        std::function<void()> startProjectSwitchTiming = {};
        // One line of a project switch (a timing line while project timing
        // is on, else a plain one).
        std::function<void(const std::string&)> switchLog = {};
    };
    struct Hooks {
        // The open project changed (or sign-in let it load): fetch its stage
        // and its project document again; a primed stage is shown without
        // asking the server for it.
        std::function<void(std::optional<RemoteStageResponse> primed)> reloadProject;
        // The next stage the reload shows leaves the status line as it is
        // now (a failed open's reason), while nothing else has changed it.
        std::function<void()> keepStatusThroughReload;
        std::function<void()> rememberLaunchScope;
        // Enters `workspace` of the project just set (the old project's
        // workspace list goes) and remembers the launch scope.
        std::function<void(const std::string& workspace)> setWorkspaceState;
        // The active layer last used in the scope just set, or none.
        std::function<void()> restoreActiveLayer;
        // Makes `layer` the active layer ("" for none).
        std::function<void(const std::string& layer)> setActiveLayer;
        // Edits not yet answered by the server (queued, in flight, scheduled
        // transform commits, a layer waiting to become active).
        std::function<bool()> hasPendingEdits;
        // Sends the waiting edits on their way.
        std::function<void()> pushPendingEdits;
        // The layer last active in (project, folder, workspace), or "".
        std::function<std::string(const std::string& project, const std::string& projectPath,
                                  const std::string& workspace)>
            rememberedActiveLayer;
        // The stage cache of the stage refresh, by scope.
        std::function<std::optional<CachedRemoteStage>(const SharedClientScope&)> cachedStage;
        std::function<void(const RemoteStageResponse&, const std::string& etag, const SharedClientScope&)>
            rememberStage;
        std::function<std::uint64_t()> revision;
        std::function<void(std::uint64_t)> setRevision;
        // Puts back the workspace and workspace list a failed switch left.
        std::function<void(const std::string& workspace, std::vector<ProjectWorkspaceSummary> workspaces)>
            restoreWorkspaceState;
        // The editor leaves the open project: what is still on its way for
        // it (its project document) must not name it again.
        std::function<void()> dropProjectResultsInFlight;
        // Ends the connection, its message and the viewport's transition.
        std::function<void()> endProjectTransition;
        // A switch failed: the edits made since it began are dropped.
        std::function<void()> discardQueuedChanges;
        // A switch begins: `message` shows over the window until the
        // destination is accepted or the switch is rolled back. Without
        // `preservePresentedContent` the switch leaves the project, and what
        // the window shows of it goes.
        std::function<void(const std::string& message, bool preservePresentedContent)> beginProjectTransition;
        // The destination was accepted; its stage is still to load. The
        // project sheet closes (on its picking page).
        std::function<void()> projectOpenAccepted;
        // The configuration names another scope: the runtime addresses and
        // the edit helper follow it now, so the first edit there does not
        // wait for a helper to start.
        std::function<void()> reconnectEditHelper;
        // Loads the open project's workspace list from the server.
        std::function<void()> refreshWorkspaceCatalog;
        // Shows the project sheet on its picking page, the list refreshed.
        std::function<void()> openProjectBrowser;
        // Shows the project sheet on its creation page (a create failed).
        std::function<void()> showProjectCreation;
        // Enters another workspace of the open project.
        std::function<void(const ProjectWorkspaceSummary& workspace)> switchWorkspace;
        // Leaves a past revision shown in place of the workspace. With
        // `refresh` the workspace as it is now loads again (and the viewport
        // is pointed back at it with `retargetViewport`); without, what comes
        // next loads something else.
        std::function<void(bool refresh, bool retargetViewport)> closeHistoryPreview;
        // Hides the project sheet.
        std::function<void()> hideProjectBrowser;
        // The name the new-project sheet shows next time it opens.
        std::function<void(const std::string& name)> proposeNewProjectName;
        // Rejected input (a clipboard with no URL, a URL that is no project
        // link) is heard as well as read on the status line.
        std::function<void()> alertSound;
        // The project-switch timing run, after every list applied.
        std::function<void()> maybeRunProjectSwitchProfile;
        // The signed-in account's colour becomes the user's (kept for the
        // next start), name and id unchanged.
        std::function<void(const std::string& color)> adoptUserColor;
        // The user becomes the signed-in account (kept, and sent to the
        // server as the user's profile).
        std::function<void(const std::string& name, const std::string& id)> adoptUserIdentity;
        // Opens `scenePath` (of the package `projectPath`) through the edit
        // helper; its reply, or its failure, settles the opening.
        std::function<void(const std::string& scenePath, const std::optional<std::string>& projectPath)> openScene;
        // Begins the window's connection transition with `message` shown;
        // false (the status says so) when one runs already.
        std::function<bool(const std::string& message, bool preserveViewport)> beginProjectConnection;
    };

    HostedSessionController(Stores stores, Services services, Hooks hooks, QObject* parent = nullptr);
    ~HostedSessionController() override;

    // The configuration names a scope the editor can load as it stands: a
    // scene the shared client core can render (a scene and the project it
    // belongs to), placed where the server can find it.
    bool hasCompleteHostedLaunchScope() const;
    // A project server is configured and the launch scope is not complete:
    // the start-up must choose a project from the server's list first.
    bool needsProjectChoice() const;
    // A newer start-up or a project switch began: an older start-up's answer
    // still on its way is dropped when it arrives.
    void supersedeInitialProjectResolution() { ++initialProjectResolutionGeneration_; }
    // Loads the list; with `adoptFirstWithScene` (start-up) the first project
    // that has a scene becomes the open one and is remembered.
    void loadHostedProjects(bool adoptFirstWithScene = false);
    // Makes `project` the open one (in `workspace`, "main" when none is
    // named), remembers it and loads it. The project open now starts no
    // switch unless another of its workspaces is named: a past revision shown
    // goes, the sheet hides and the line says the editor is connected to it.
    // While edits are pending the switch waits for them (see
    // continueDeferredProjectSwitchIfReady).
    void openHostedProject(HostedProject project, const std::string& workspace = "");
    // A link from the command line, another editor start or the clipboard:
    // a project link is opened (openProjectLink); a sign-in callback link is
    // never taken (only the waiting listener takes one).
    void handleIncomingURL(const std::string& link);
    // Reads `link` as a project link (against the configured server when it
    // names none) and resolves it with the server it names.
    void openProjectLink(const std::string& link);
    // What `link` names as a project link, read against the configured
    // server when it names none; none when it names no project or server.
    std::optional<ProjectLink> projectLink(const std::string& link) const;
    // A link's project is the open one (or has just been switched to):
    // enters its `workspace` (one the catalog does not list yet is entered
    // by its id), or only says the link is open when the editor is there
    // already.
    void openWorkspaceFromProjectLink(const std::string& workspace);
    // Asks the link's server what the link opens, with the token stored for
    // that server (sent only where bearerAllowed lets it go). An accepted
    // answer moves the editor to that server and its token, reloads the
    // project list and opens the project (or, when it is open, the linked
    // workspace). A newer link makes an older one's answer stale.
    void resolveAndOpenProjectLink(const ProjectLink& link);
    // The clipboard's text as a link; an empty clipboard is said so.
    void openURLFromClipboard();
    // Asks the server for access to the project the shown connection issue
    // names; the issue then reads as a pending request. Without an issue
    // naming a project (or a server URL) the project sheet opens instead.
    void requestAccessForConnectionIssue();
    // The name the new-project sheet proposes: "Untitled", else "Untitled 2",
    // "Untitled 3" and on, the first that no listed project has (server) or
    // no package of the projects folder takes (local).
    std::string suggestedHostedProjectName() const;
    // A JSON POST of a project operation to the configured server (no scope
    // of the open project travels with it); `done` gets the reply and the
    // token it carried. A newer operation makes an older one's reply stale,
    // and an unusable server URL is reported without a request.
    void postHostedProjectOperation(const std::string& path, const std::string& body,
                                    std::function<void(HttpGetResult, const std::string& sentToken)> done);
    // Makes a project named `name` ("Untitled" when blank), on the server or
    // as a package of the local projects folder, then opens it. A past
    // revision shown goes first.
    void createHostedProject(const std::string& name);
    // Asks the server to delete `project` (named exactly, confirmed); the
    // open project is refused.
    void deleteHostedProject(const HostedProject& project);

    // A switch held back by unsent edits runs once none is pending; every
    // path that ends an edit (accepted, refused or failed) calls this.
    void continueDeferredProjectSwitchIfReady();
    bool projectSwitchDeferred() const { return deferredSwitch_.has_value(); }
    // An edit was refused or failed while a switch waited: the switch is
    // dropped (nothing retries it) and the status says why, replacing the
    // edit's own failure line.
    void pauseDeferredProjectSwitchForSaveFailure(const std::string& message);

    // Starts the browser sign-in with the configured server.
    void signIn();
    bool signInRunning() const;
    // A create or delete request is under way: the menu offers neither.
    bool operationInFlight() const { return operationInFlight_; }
    // The loopback address the running sign-in waits on ("" when none runs).
    std::string signInCallbackURL() const;
    // A package on this machine: its scene opens through the edit helper,
    // and the helper's reply moves the editor there (no server is asked
    // and nothing is retained to go back to).
    void openHostedProjectLocally(const HostedProject& project);
    // After a failed or refused open: the project a switch left shows again
    // (when it retained one), the transition ends, an empty workspace list
    // says the project could not be opened, and the configured scope's stage
    // loads again. Neither the status nor the switch's generation is touched.
    void restoreWorkspaceAfterProjectOpenFailure();

    // The server's open of the newest switch has not answered yet.
    bool projectOpenInFlight() const { return retained_.has_value(); }

signals:
    // A list, create or delete request started or ended, or a sign-in did.
    void sessionChanged();

private:
    // No project server: projects are package folders on this machine.
    bool localMode() const;
    // The configured project's folder ("" when none), made absolute.
    std::string configuredProjectFolder() const;
    std::filesystem::path localProjectsRoot() const;
    std::vector<std::filesystem::path> localSearchRoots() const;
    // `cleaned`: a display name already trimmed and never blank.
    void createLocalProject(const std::string& cleaned);
    void deleteLocalProject(const HostedProject& project);
    std::optional<std::string> apiURL(const std::string& path) const;
    // True when the reply failed (and was reported); `sentToken` is the token the request carried.
    bool handleFailure(const HttpGetResult& reply, const std::string& prefix, const std::string& sentToken);
    // One GET of the server's project list: the reply, the token it
    // carried, and the list when the reply was a readable success.
    struct HostedProjectsFetch {
        HttpGetResult reply;
        std::string sentToken;
        std::optional<HostedProjectsResponse> response;
        std::string decodeFailure;
    };
    void fetchHostedProjectsResponse(const std::string& url, std::optional<std::chrono::milliseconds> timeout,
                                     std::function<void(HostedProjectsFetch)> done);
    // The list from the server (loadHostedProjects in server mode).
    void refreshHostedProjectsFromServer();
    // Applies a fetched list (and the link waiting for it); false when the
    // reply was dropped or failed (and was reported under `prefix`).
    bool applyFetchedProjectList(HostedProjectsFetch fetch, const char* prefix);
    void createHostedProjectOnServer(const std::string& name);
    void handleHostedProjectCreateResult(const HttpGetResult& reply, const std::string& sentToken,
                                         const std::string& displayName);
    void deleteHostedProjectOnServer(const HostedProject& project);
    // A failed list request: the list stays, its error is the issue shown,
    // and a link waiting for the list fails with it.
    void failProjectList();
    // A link that cannot be opened: nothing of it is left waiting, and its
    // reason outlasts the first stage of whatever the window opens instead.
    void failProjectLink(const std::string& why);
    // The start-up's project from the server's list, asked for with a short
    // time-out: the configured id (else the first with a scene), or the
    // configured folder, or (neither configured) the first with a scene;
    // when nothing fits, the start-up settles on the project sheet. An answer
    // for an older `generation` changes nothing.
    void resolveCurrentHostedProjectBeforeStartup(std::uint64_t generation);
    void adoptStartupProjectFromList();
    // The start-up of `generation` leaves its choice to the link being
    // resolved, for as long as its own list could have taken.
    void waitForLinkBeforeChoosing(std::uint64_t generation);
    // The waiting start-up chooses after all, when it still owns the editor
    // and its session still stands.
    void handChoiceBackToStartup();
    void performProjectSwitch(const HostedProject& project, const std::string& workspace);
    // Begins the window's transition; an older start-up's answer is then stale.
    void beginProjectTransition(const std::string& message, bool preservePresentedContent);
    // Points the configuration, the project identity, the workspace and the
    // list's marks at `project` in `workspace`.
    void pointAtProject(const HostedProject& project, const std::string& workspace);
    // Before the server answers: the editor, its runtime addresses and its
    // edit helper are in the destination already, so the first edit there
    // does not wait for a helper to start.
    void beginOptimisticProjectViewportSwitch(const HostedProject& project, const SharedClientScope& requested,
                                              const std::string& workspace);
    // The destination was accepted (an open's reply, a created project, a
    // local package): the editor is there with `activeLayer` active, the
    // sheet is closed, the transition ends, the project list and the
    // destination's workspaces load again and so does its stage (`primed`
    // shown without asking the server for it).
    void applyHostedProjectSwitch(const HostedProject& project, const std::string& activeLayer,
                                  std::optional<RemoteStageResponse> primed, const std::string& workspace = "main");
    SharedClientScope openScope(const HostedProject& project, const std::string& scene, const std::string& workspace) const;
    void openHostedProjectOnServer(const HostedProject& project, std::uint64_t generation);
    void handleHostedProjectOpenResult(const HttpGetResult& reply, const HostedProject& project,
                                       std::uint64_t generation, std::uint64_t sequence,
                                       const std::string& sentToken);
    void log(const std::string& line) const;
    void switchLog(const std::string& line) const;
    // A switch `project` has been applied: the workspace a link named in it
    // is entered now (the link is only said to be open when that is "main").
    void enterPendingLinkWorkspace(const HostedProject& project);
    // A link failed before the window has shown a project since the start-up
    // (or the switch under way) began: the project shown next would cover
    // the reason with its "loaded" line, so the reason is kept through that
    // project's first stage. A switch the user made while the link was being
    // resolved keeps it too: the link's failure is the newer news.
    void holdLinkFailureForFirstStage();
    // The start-up has opened `project` in place of a link's that failed:
    // once it is in, the status line says why the link's did not open,
    // through its first stage.
    struct LinkFailureToSay {
        std::string projectId;
        std::string status;
        // For a project still to be chosen: the start-up that is to choose
        // it (a retry or a sign-in starts another, which says nothing of it).
        std::uint64_t startup = 0;
    };
    void sayWhyTheLinkDidNotOpen(const HostedProject& project, std::optional<LinkFailureToSay> failure);
    // A failed or refused open: its generation fails and the project the
    // switch left shows again, as it was.
    void restoreOptimisticProjectViewportSwitchIfNeeded(std::uint64_t generation);
    // Whether a reply for `generation` belongs to the newest switch.
    bool switchIsCurrent(std::uint64_t generation) const;
    void setRevisionFromReply(std::uint64_t revision, std::uint64_t whenZero);
    // Shows a refused or failed create or delete with the server's reason;
    // true when the reply was one. `operation` is "Create project" or
    // "Delete project".
    bool reportOperationFailure(const HttpGetResult& reply, const std::string& operation,
                                const std::string& sentToken);
    void finishSignIn(const std::string& token);
    // The answer came without a token: signed out, and the start-up says
    // the sign-in did not complete.
    void signInIncomplete();

    Stores stores_;
    Services services_;
    Hooks hooks_;
    std::uint64_t listGeneration_ = 0;
    std::uint64_t initialProjectResolutionGeneration_ = 0;
    std::uint64_t linkGeneration_ = 0;
    // A link is being resolved: a start-up list that comes first leaves the
    // choice of project to it (on a slow machine the start-up's own list
    // can beat the link's answer, and would open some other project).
    bool linkResolving_ = false;
    // The start-up that left its choice to the link being resolved, by its
    // generation and the session its list was asked for. A link that fails,
    // or has not answered within the start-up's own bound, hands it back.
    struct StartupWaitingForLink {
        std::uint64_t generation = 0;
        std::string token;
    };
    std::optional<StartupWaitingForLink> startupWaitingForLink_;
    // The newest link's project and workspace, opened when the list arrives.
    std::optional<std::pair<std::string, std::string>> pendingLink_;
    // The workspace a link names in a project it switches to, entered once
    // that switch has been applied (never during it: the switch lands on
    // "main", as the server opens it). Kept with the project's id, so a
    // switch to another project never enters it.
    struct PendingLinkWorkspace {
        std::string projectId;
        std::string workspace;
    };
    std::optional<PendingLinkWorkspace> pendingDeepLinkWorkspace_;
    // A link that failed before the window showed a project (since the
    // start-up or the switch under way began): the status line that said
    // why, shown again once the project opened instead is in. The
    // start-up names that project when it chooses; a switch to any other
    // drops the line.
    std::optional<LinkFailureToSay> linkFailureToSay_;
    // At most one switch waits for edits; the latest request wins.
    std::optional<std::pair<HostedProject, std::string>> deferredSwitch_;
    // What the switch under way left, for its roll-back.
    struct RetainedSwitch {
        std::string projectPath;
        std::string scenePath;
        std::string projectId;
        std::string sceneRef;
        std::string mainScene;
        std::string workspace;
        std::vector<ProjectWorkspaceSummary> workspaces;
    };
    std::optional<RetainedSwitch> retained_;
    // The configuration, identity, workspaces, layer and helper of `left` again.
    void putBackRetainedSwitch(const RetainedSwitch& left);
    // Without a coordinator, the newest open still wins.
    std::uint64_t openSequence_ = 0;
    // The name of the project the last switch entered (see suggestedHostedProjectName).
    std::string enteredProjectName_;
    std::uint64_t operationGeneration_ = 0;
    bool operationInFlight_ = false;
    std::unique_ptr<runtime::BrowserSignIn> signIn_;
    // The account the answer named, taken with its token.
    std::optional<runtime::SignInAccount> signedInAccount_;
    // The project tool's run for a local create; joined before this goes,
    // so its answer, queued to this object, never outlives it.
    std::thread localCreate_;
    QTimer* signInTicker_;
};

}  // namespace tovel::editor

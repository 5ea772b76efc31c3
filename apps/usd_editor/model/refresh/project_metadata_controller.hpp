#pragma once

// What the project server says about the open project, applied to the
// stores: a project description (the asset catalog of its scope, the
// workspaces, who works in it, the profiles), the stage's assets joining a
// hosted project's list, and the assets created here that the catalog does
// not list yet, each shown for at most a minute. GUI thread only.
//
// Project data results carry the project data generation; a switch or a
// sign-out advances it, and a parked result of an older one is left out.
// A hosted project's description comes from GET "/api/project", sent as a
// conditional request when an earlier reply of the same URL is cached with
// its tag; the body is decoded on a worker thread. A local project's asset
// list is read from its folder at once.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <QNetworkReply>
#include <QPointer>

#include "apps/usd_editor/model/background/generational_results.hpp"
#include "apps/usd_editor/model/background/worker_threads.hpp"
#include "apps/usd_editor/model/document/client_document_controller.hpp"
#include "apps/usd_editor/model/refresh/connection_controller.hpp"
#include "apps/usd_editor/model/refresh/http_get.hpp"
#include "apps/usd_editor/model/refresh/project_server_addresses.hpp"
#include "apps/usd_editor/model/settings/editor_log.hpp"
#include "apps/usd_editor/model/stores/connection_issue_store.hpp"
#include "apps/usd_editor/model/stores/history_preview_store.hpp"
#include "apps/usd_editor/model/stores/project_transition_store.hpp"
#include "apps/usd_editor/model/stores/pending_assets_store.hpp"
#include "apps/usd_editor/model/stores/project_store.hpp"
#include "apps/usd_editor/model/stores/scheduler.hpp"
#include "apps/usd_editor/model/stores/status_line_store.hpp"
#include "apps/usd_editor/model/stores/user_identity_store.hpp"
#include "apps/usd_editor/model/stores/workspace_store.hpp"
#include "apps/usd_editor/records/project_response.hpp"
#include "apps/usd_editor/records/reply_caches.hpp"

namespace tovel::editor {

class ProjectMetadataController {
public:
    // How long a created project asset waits for the catalog to list it.
    static constexpr std::uint64_t kCreationConfirmationWindow = 60'000'000'000;

    struct Stores {
        ProjectStore& project;
        WorkspaceStore& workspaces;
        UserIdentityStore& identity;
        PendingAssetsStore& pending;
        StatusLineStore& status;
        const HistoryPreviewStore& history;
    };

    // What a description's workspace state passes on to the model: storing
    // the current workspace with its list (published once, the launch scope
    // remembered) and the tool watcher's restart when its scope moved.
    struct WorkspaceHooks {
        std::function<void(const std::string&, std::vector<ProjectWorkspaceSummary>)> setWorkspaceState;
        std::function<void()> restartToolWatcherIfScopeChanged;
    };

    // What the metadata request goes through; given once the model has
    // built them (the switch controller is built after this one).
    struct Remote {
        HttpGetter& http;
        WorkerThreads& workers;
        const ProjectServerAddresses& addresses;
        ConnectionController& connection;
        ConnectionIssueStore& issues;
        const ProjectTransitionStore& transitions;
        const EditorLog& log;
        // Whether any of project, project root or scene names where to ask.
        std::function<bool()> hasProjectServerContext;
        // Parks a result for the seamless workspace switch in flight and lets
        // the switch finish if its stage is there too.
        std::function<void(RetainedWorkspaceProjectRefresh)> park;
    };

    ProjectMetadataController(Stores stores, ClientDocumentController& document, Scheduler& scheduler,
                              std::mt19937_64& random)
        : stores_(stores), document_(document), scheduler_(scheduler), random_(random) {}
    // Cancels the expiry and refresh tasks: the scheduler outlives the controller.
    ~ProjectMetadataController();
    void setRemote(Remote remote);
    void setWorkspaceHooks(WorkspaceHooks hooks) { workspaceHooks_ = std::move(hooks); }
    // Hears the keys of the asset-class setting edits a reply confirmed.
    void setDescriptorEditsConfirmed(std::function<void(const std::vector<std::string>&)> confirmed) {
        descriptorEditsConfirmed_ = std::move(confirmed);
    }

    std::uint64_t projectDataGeneration() const { return projectData_.current(); }
    // Results in flight for the project data are dropped from now on.
    void dropResultsInFlight() { projectData_.advance(); }
    // The scheduled refresh, if any, does not run (a sign-out: the project
    // settles again only on data fetched after the next sign-in).
    void cancelScheduledRefresh();

    // A full refresh's share for a local project: its asset list read again
    // from its folder. Nothing for a hosted one (its stage refresh asks).
    void refreshLocalProjectData();
    // Whether the project has neither a project server nor a remote stage.
    bool isLocalProject() const;
    // A local project's list is read from its folder now and the document
    // rebuilt; a hosted one's request starts on the next turn of the loop,
    // for the project data generation of this call.
    void refreshProjectData(bool forceReload);
    // Coalesces: every call within the delay of the last one makes one
    // request, `delayNanoseconds` after the last. Dropped during a seamless
    // workspace switch (the switch fetches its own). A local project is
    // refreshed at once.
    void scheduleProjectMetadataRefresh(std::uint64_t delayNanoseconds);
    // One GET "/api/project" and its outcome, for `generation` (the current
    // project data generation when none). Never throws: failures are
    // reported, or dropped when the generation moved on.
    void refreshRemoteProjectDataOnce(std::optional<std::uint64_t> generation, bool forceReload);
    // Kept for callers that read the last requested delays.
    const std::vector<std::uint64_t>& projectMetadataRefreshDelays() const { return projectMetadataRefreshDelays_; }
    bool projectMetadataRefreshPending() const { return projectMetadataRefreshTask_.has_value(); }
    std::uint64_t projectMetadataRefreshGeneration() const { return projectMetadataRefreshGeneration_; }

    // The replies of earlier requests by absolute URL, with their tags.
    std::optional<CachedProjectResponse> cachedProjectResponse(const std::string& key) {
        return projectResponseCache_.cached(key);
    }
    void rememberProjectResponse(const ProjectResponse& project, const std::string& etag, const std::string& key) {
        projectResponseCache_.remember(project, etag, key);
    }
    const ProjectResponseCache& projectResponseCache() const { return projectResponseCache_; }

    // The catalog of the response's scope reconciled, the pending creations
    // overlaid, the catalog loading state, then the workspace state; an
    // incomplete catalog asks for another refresh in 0.25 s.
    void applyRemoteProjectResponse(const ProjectResponse& response);
    // Id, scenes, clients, agents, comments (each published only when it
    // changes), profiles, then the workspaces and current workspace shown
    // together; a description without a list gives the one-summary list of
    // its workspace. While a history preview is open the editor stays in the
    // workspace the preview came from: neither it nor the configured
    // workspace moves, and the list's current flags are recomputed against
    // it. Ends any catalog loading state.
    void applyProjectWorkspaceState(const ProjectResponse& response);
    // The stage's assets that live in a hosted project join the project list
    // (a local project's list comes from its folder).
    void publishProjectAssetsFromStage(const std::vector<UsdAsset>& assets);

    void insertPendingCreatedProjectAsset(ProjectAssetItem item);
    void discardPendingCreatedProjectAsset(const std::string& path);
    // Every pending creation goes, with its expiry (a switch of scope).
    void discardAllPendingCreatedProjectAssets();
    // Those the catalog confirms go.
    void reconcilePendingCreatedProjectAssets(const std::vector<ProjectAssetItem>& catalog);

private:
    std::function<void(const std::vector<std::string>&)> descriptorEditsConfirmed_;
    // A refusal's message is parked only for a seamless switch of `generation`.
    void recordRetainedWorkspaceProjectFailure(std::uint64_t generation, const std::string& message);
    void handOverProjectResponse(ProjectResponse project, std::uint64_t generation);
    void reportProjectRefreshFailure(const std::exception& error, std::uint64_t generation,
                                     const std::string& sentToken);
    // "/api/project" on the project server, or on the web editor.
    std::optional<std::string> projectDocumentURL() const;
    // Removes every catalog row at the path and rebuilds the document.
    void removeProjectAssetRows(const std::string& path);
    void cancelExpiry(const std::string& path);

    Stores stores_;
    ClientDocumentController& document_;
    Scheduler& scheduler_;
    std::mt19937_64& random_;
    GenerationalResults projectData_;
    std::optional<Remote> remote_;
    WorkspaceHooks workspaceHooks_;
    std::vector<std::uint64_t> projectMetadataRefreshDelays_;
    std::map<std::string, Scheduler::TaskId> expiryTasks_;
    std::optional<Scheduler::TaskId> projectMetadataRefreshTask_;
    std::uint64_t projectMetadataRefreshGeneration_ = 0;
    std::set<Scheduler::TaskId> projectDataTasks_;
    std::vector<QPointer<QNetworkReply>> replies_;
    ProjectResponseCache projectResponseCache_;
};

}  // namespace tovel::editor

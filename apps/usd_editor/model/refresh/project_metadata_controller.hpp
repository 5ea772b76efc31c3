#pragma once

// What the project server says about the open project, applied to the
// stores: a project description (the asset catalog of its scope, the
// workspaces, who works in it, the profiles), the stage's assets joining a
// hosted project's list, and the assets created here that the catalog does
// not list yet, each shown for at most a minute. GUI thread only.
//
// Project data results carry the project data generation; a switch or a
// sign-out advances it, and a parked result of an older one is left out.
// The metadata request itself is not made yet: a scheduled refresh only
// records its delay.

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "apps/usd_editor/model/background/generational_results.hpp"
#include "apps/usd_editor/model/document/client_document_controller.hpp"
#include "apps/usd_editor/model/stores/pending_assets_store.hpp"
#include "apps/usd_editor/model/stores/project_store.hpp"
#include "apps/usd_editor/model/stores/scheduler.hpp"
#include "apps/usd_editor/model/stores/status_line_store.hpp"
#include "apps/usd_editor/model/stores/user_identity_store.hpp"
#include "apps/usd_editor/model/stores/workspace_store.hpp"
#include "apps/usd_editor/records/project_response.hpp"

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
    };

    ProjectMetadataController(Stores stores, ClientDocumentController& document, Scheduler& scheduler,
                              std::mt19937_64& random)
        : stores_(stores), document_(document), scheduler_(scheduler), random_(random) {}
    // Cancels the expiry tasks: the scheduler outlives the controller.
    ~ProjectMetadataController();

    std::uint64_t projectDataGeneration() const { return projectData_.current(); }
    // Results in flight for the project data are dropped from now on.
    void dropResultsInFlight() { projectData_.advance(); }

    // Records the delay until the metadata request lands.
    void scheduleProjectMetadataRefresh(std::uint64_t delayNanoseconds) {
        projectMetadataRefreshDelays_.push_back(delayNanoseconds);
    }
    // A project without server and remote stage: its asset list is whole at
    // once, so its catalog stops loading. Nothing for a server-backed one.
    void refreshLocalProjectData();
    const std::vector<std::uint64_t>& projectMetadataRefreshDelays() const { return projectMetadataRefreshDelays_; }

    // The catalog of the response's scope reconciled, the pending creations
    // overlaid, the catalog loading state, then the workspace state; an
    // incomplete catalog asks for another refresh in 0.25 s.
    void applyRemoteProjectResponse(const ProjectResponse& response);
    // Id, scenes, clients, agents, comments (each published only when it
    // changes), profiles, then the workspaces and current workspace shown
    // together.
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
    void cancelExpiry(const std::string& path);

    Stores stores_;
    ClientDocumentController& document_;
    Scheduler& scheduler_;
    std::mt19937_64& random_;
    GenerationalResults projectData_;
    std::vector<std::uint64_t> projectMetadataRefreshDelays_;
    std::map<std::string, Scheduler::TaskId> expiryTasks_;
};

}  // namespace tovel::editor

#pragma once

// Workspace switches and the history restore's last step. A seamless switch
// keeps the old stage on screen: its stage result and its project result are
// parked as they arrive and committed together once the stage result of the
// current refresh generation is there (a project result of an older project
// data generation is left out of the commit). A refresh that fails during a
// switch ends it, applying the parked project if there is one. GUI thread
// only.

#include <optional>

#include "apps/usd_editor/model/browser/project_asset_uploads.hpp"
#include "apps/usd_editor/model/refresh/project_metadata_controller.hpp"
#include "apps/usd_editor/model/refresh/stage_refresh_controller.hpp"
#include "apps/usd_editor/model/settings/editor_log.hpp"
#include "apps/usd_editor/model/stores/history_preview_store.hpp"
#include "apps/usd_editor/model/stores/project_store.hpp"
#include "apps/usd_editor/model/stores/project_transition_store.hpp"
#include "apps/usd_editor/model/stores/stage_store.hpp"
#include "apps/usd_editor/model/stores/status_line_store.hpp"
#include "apps/usd_editor/model/stores/workspace_store.hpp"
#include "apps/usd_editor/records/project_response.hpp"

namespace tovel::editor {

class WorkspaceSwitchController {
public:
    struct Stores {
        ProjectTransitionStore& transitions;
        HistoryPreviewStore& history;
        WorkspaceStore& workspaces;
        const StageStore& stage;
        const ProjectStore& project;
        StatusLineStore& status;
        ProjectUploadStateStore& uploadState;
        ProjectAssetUploadStore& uploads;
    };
    struct Collaborators {
        StageRefreshController& stageRefresh;
        ProjectMetadataController& projectMetadata;
        const EditorLog& log;
    };

    WorkspaceSwitchController(Stores stores, Collaborators collaborators)
        : stores_(stores), collaborators_(collaborators) {}

    // Keeps the active layer across the switch; results parked before are dropped.
    void beginSeamlessWorkspaceTransition();
    const std::optional<RetainedWorkspaceStageRefresh>& retainedWorkspaceStageRefresh() const {
        return retainedStage_;
    }
    const std::optional<RetainedWorkspaceProjectRefresh>& retainedWorkspaceProjectRefresh() const {
        return retainedProject_;
    }
    void parkStageRefresh(RetainedWorkspaceStageRefresh result);
    void retainWorkspaceProjectRefresh(RetainedWorkspaceProjectRefresh result);
    void finishRetainedWorkspaceRefreshIfReady();
    // A current refresh failed: a seamless switch shows the parked project
    // (or the workspaces as they are), then every transition ends.
    void endAfterRefreshFailure();
    // The parked results go (a sign-out).
    void dropRetainedResults();

    // Before a project or workspace switch: the upload line goes idle, the
    // uploads of the old scope are dropped and so are its pending creations
    // with their expiry.
    void clearProjectScopedPresentationForTransition();
    // The viewport (re)connected: a restore that waited for its frame ends.
    void viewportConnectionChanged(bool connected);

private:
    Stores stores_;
    Collaborators collaborators_;
    std::optional<RetainedWorkspaceStageRefresh> retainedStage_;
    std::optional<RetainedWorkspaceProjectRefresh> retainedProject_;
};

}  // namespace tovel::editor

#pragma once

// The edit helper's answer to opening a scene. A rejection ends the opening
// (the connection, its message, the stage load, the viewport's switch),
// says "Open scene rejected: " with the helper's message and goes back to
// the workspace that was open before. An acceptance makes the scene (and
// the project folder, when one came with it) the configuration's, moves the
// revision to at least 1, gives a local project its one "main" workspace,
// forgets what belonged to the old scene (selection and stage unless the
// viewport keeps its picture, remote presence, drafts), readies the edit
// helper for the new scene and starts a full refresh that keeps neither the
// queue nor the drafts. The steps that belong to other flows come in as
// hooks; an empty hook does nothing. GUI thread only.

#include <functional>
#include <optional>
#include <string>

#include "apps/usd_editor/model/stores/drafts_store.hpp"
#include "apps/usd_editor/model/stores/presence_store.hpp"
#include "apps/usd_editor/model/stores/project_store.hpp"
#include "apps/usd_editor/model/stores/project_transition_store.hpp"
#include "apps/usd_editor/model/stores/selection_stores.hpp"
#include "apps/usd_editor/model/stores/stage_store.hpp"
#include "apps/usd_editor/model/stores/status_line_store.hpp"
#include "apps/usd_editor/model/stores/workspace_store.hpp"
#include "apps/usd_editor/records/helper_lines.hpp"

namespace tovel::editor {

struct OpenSceneReplyStores {
    ProjectStore& project;
    StageStore& stage;
    WorkspaceStore& workspaces;
    ProjectTransitionStore& transitions;
    StatusLineStore& status;
    PresenceStore& presence;
    DraftsStore& drafts;
    EditorSessionState& session;
};

struct OpenSceneReplyHooks {
    std::function<void()> restoreWorkspaceAfterProjectOpenFailure;
    std::function<void()> rememberHostedProjectLaunchScope;
    std::function<void()> hideProjectBrowser;
    std::function<void()> refreshHostedProjects;
    std::function<void(const std::string& scenePath)> notifyWebEditorScene;
    // Restarts the tool watcher when its scene or workspace is not the open one.
    std::function<void()> restartToolWatcherIfScopeChanged;
    std::function<void()> reconcileActiveLayer;
    // Obtains the edit helper for the configured scene (started and pre-warmed).
    std::function<void()> preparePersistentEditClient;
    std::function<void(const std::string&)> projectTiming;
    // The full refresh (preserveQueue false, preserveDrafts false, no primed stage).
    std::function<void()> refresh;
};

void handleOpenSceneResponse(const EditClientResponse& response, const std::string& scenePath,
                             const std::optional<std::string>& projectPath, const OpenSceneReplyStores& stores,
                             const OpenSceneReplyHooks& hooks);

}  // namespace tovel::editor

/*
 * Carries the editor from the old scene to the new one once the edit helper has answered. The
 * configuration changes first, then what belonged to the old scene is cleared, and only then does
 * the refresh start. The hooks read shared stores, so their places in the sequence matter.
 */
#include "apps/usd_editor/model/write/open_scene_reply.hpp"

#include <filesystem>

#include "apps/usd_editor/records/text_trim.hpp"
#include "apps/usd_editor/records/workspace_records.hpp"

namespace tovel::editor {
namespace {

void run(const std::function<void()>& hook) {
    if (hook) hook();
}

}  // namespace

void handleOpenSceneResponse(const EditClientResponse& response, const std::string& scenePath,
                             const std::optional<std::string>& projectPath, const OpenSceneReplyStores& stores,
                             const OpenSceneReplyHooks& hooks) {
    if (!response.accepted) {
        stores.transitions.endSceneOpening();
        stores.status.setStatus("Open scene rejected: " + response.message);
        run(hooks.restoreWorkspaceAfterProjectOpenFailure);
        return;
    }

    if (projectPath) stores.project.setProjectPath(*projectPath);
    stores.project.setScenePath(scenePath);
    // The main scene is read back and passed in again, so it survives while the other value is
    // emptied.
    stores.project.setProjectScenes("", stores.project.projectMainScene());
    run(hooks.rememberHostedProjectLaunchScope);
    // Revision 0 or 1 means the helper named none worth keeping: the scene
    // is at least at its first revision once open.
    stores.stage.setRevision(response.revision > 1 ? response.revision : 1);

    // Only the server URL counts here; a remote stage URL alone still gets the local "main"
    // workspace.
    if (blank(stores.project.configuration().projectServerURL)) {
        stores.workspaces.setCurrentWorkspace("main");
        stores.workspaces.setWorkspaces(fallbackWorkspaceList("main"));
        stores.project.setWorkspaceCatalogLoading(false);
        stores.project.setWorkspaceCatalogError("");
    }

    run(hooks.hideProjectBrowser);
    run(hooks.refreshHostedProjects);
    if (hooks.notifyWebEditorScene) hooks.notifyWebEditorScene(scenePath);

    // Has to be asked before endSceneOpening below, which also ends the viewport's switch.
    if (!stores.transitions.preserveViewportDuringTransition()) {
        stores.session.clearSceneSelection();
        stores.stage.setStage(StageInspection{});
    }
    stores.presence.setRemoteSelectionPresencesByPath({});
    stores.presence.setRemoteLayerPresencesByIdentifier({});
    run(hooks.restartToolWatcherIfScopeChanged);
    run(hooks.reconcileActiveLayer);
    run(hooks.preparePersistentEditClient);
    stores.drafts.setDrafts(ComponentDrafts{});

    stores.transitions.endSceneOpening();
    // Set after endSceneOpening, since that call ends the stage load; the other order would lose
    // the mark for the refresh about to start.
    stores.transitions.setStageRefreshInFlight(true);
    if (hooks.projectTiming) hooks.projectTiming("scene open accepted; viewport released before stage refresh");
    run(hooks.refresh);
    // For "Scenes/main.usda" the line reads "Loading main.usda".
    stores.status.setStatus("Loading " + std::filesystem::path(scenePath).filename().string());
}

}  // namespace tovel::editor

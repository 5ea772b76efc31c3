/*
 * Fills one record per call from the editor model's current state, with no caching, so callers ask
 * again after the selection, workspace or revision changes.
 */
#include "apps/usd_editor/model/agent/agent_authoring_scope.hpp"

#include "apps/usd_editor/model/stores/editor_model.hpp"

namespace tovel::editor {

VornAgentAuthoringScope agentAuthoringScopeOf(EditorModel& model) {
    VornAgentAuthoringScope scope;
    scope.serverURL = model.configuration().projectServerURL;
    scope.authToken = model.vornSessionToken();
    scope.profileId = model.userId();
    scope.clientId = model.configuration().clientId;
    scope.projectId = model.projectId();
    // An empty workspace name is sent as "main" here, while agentSetupContextOf passes it on
    // unchanged.
    scope.workspaceId = model.currentWorkspace().empty() ? "main" : model.currentWorkspace();
    scope.scenePath = model.configuration().scenePath;
    // The retained workspace's active layer wins; the model's own counts only when there is none.
    scope.activeLayerId = model.retainedWorkspaceActiveLayerIdentifier().value_or(model.activeLayerIdentifier());
    scope.selectedPaths = model.session().selection().paths;
    scope.baseRevision = model.revision();
    // A mode other than game reads as the free editor camera.
    scope.cameraContext = model.session().viewport().controls().cameraMode == EditorViewportCameraMode::game
                              ? "game camera"
                              : "free editor camera";
    return scope;
}

AgentSetupContext agentSetupContextOf(EditorModel& model) {
    return AgentSetupContext{model.session().selection().primaryPath, model.projectId(), model.currentWorkspace(),
                             model.configuration().projectServerURL};
}

}  // namespace tovel::editor

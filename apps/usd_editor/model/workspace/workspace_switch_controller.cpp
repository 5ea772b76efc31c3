/*
 * Holds back refresh results that arrive during a seamless workspace switch and commits them
 * together, so the old content stays up until a current stage is ready. Both parking methods store
 * their result and try the commit, which needs a stage but can go without project data. A failed
 * refresh ends the transition and drops what was parked. The remaining methods clear upload state
 * for a project change and finish a history restore when the viewport connects.
 */
#include "apps/usd_editor/model/workspace/workspace_switch_controller.hpp"

namespace tovel::editor {

void WorkspaceSwitchController::beginSeamlessWorkspaceTransition() {
    // Results parked by an earlier transition must not be committed in this one.
    retainedStage_.reset();
    retainedProject_.reset();
    stores_.transitions.beginSeamlessWorkspaceTransition(stores_.stage.activeLayerIdentifier());
}

void WorkspaceSwitchController::parkStageRefresh(RetainedWorkspaceStageRefresh result) {
    retainedStage_ = std::move(result);
    finishRetainedWorkspaceRefreshIfReady();
}

// Project data arriving first waits here, since the commit requires a stage.
void WorkspaceSwitchController::retainWorkspaceProjectRefresh(RetainedWorkspaceProjectRefresh result) {
    retainedProject_ = std::move(result);
    finishRetainedWorkspaceRefreshIfReady();
}

void WorkspaceSwitchController::finishRetainedWorkspaceRefreshIfReady() {
    // A stage parked under generation 4 is not committed once the refresh generation is 5.
    if (!stores_.transitions.seamlessWorkspaceTransitionInFlight() || !retainedStage_ ||
        retainedStage_->generation != collaborators_.stageRefresh.refreshGeneration()) {
        return;
    }
    std::optional<RetainedWorkspaceProjectRefresh> projectResult;
    if (retainedProject_ && retainedProject_->generation == collaborators_.projectMetadata.projectDataGeneration()) {
        projectResult = std::move(retainedProject_);
        // Moving from an optional leaves it engaged, so it needs the reset. Both slots are emptied
        // before the apply calls, so a nested commit finds no stage and returns.
        retainedProject_.reset();
    }
    RetainedWorkspaceStageRefresh stageResult = std::move(*retainedStage_);
    retainedStage_.reset();
    collaborators_.log.projectTiming(
        "workspace UI snapshot commit stageGeneration=" + std::to_string(stageResult.generation) +
        " projectGeneration=" + (projectResult ? std::to_string(projectResult->generation) : std::string("deferred")));
    if (projectResult && projectResult->project) {
        collaborators_.projectMetadata.applyRemoteProjectResponse(*projectResult->project);
    } else {
        stores_.workspaces.republish();
    }
    collaborators_.stageRefresh.applyRefreshResultNow(std::move(stageResult.stage), stageResult.revision,
                                                      stageResult.generation, stageResult.preserveDrafts,
                                                      stageResult.elapsedNanoseconds);
    // Set after the stage is applied, so the failure text is the later status.
    if (projectResult && projectResult->failureMessage) stores_.status.setStatus(*projectResult->failureMessage);
}

void WorkspaceSwitchController::endAfterRefreshFailure() {
    if (stores_.transitions.seamlessWorkspaceTransitionInFlight()) {
        if (retainedProject_ && retainedProject_->project) {
            // Copied, so the data survives if applying it changes the parked result.
            const ProjectResponse project = *retainedProject_->project;
            collaborators_.projectMetadata.applyRemoteProjectResponse(project);
        } else {
            stores_.workspaces.republish();
        }
    }
    dropRetainedResults();
    stores_.transitions.end();
    stores_.history.endLoadingAndRestore();
}

void WorkspaceSwitchController::dropRetainedResults() {
    retainedStage_.reset();
    retainedProject_.reset();
}

void WorkspaceSwitchController::clearProjectScopedPresentationForTransition() {
    stores_.uploadState.setState({});
    stores_.uploads.clear();
    // Creations of the old project no longer expire into this one.
    collaborators_.projectMetadata.discardAllPendingCreatedProjectAssets();
}

void WorkspaceSwitchController::viewportConnectionChanged(bool connected) {
    // A lost connection is ignored; only a connected viewport can complete a restore.
    if (!connected) return;
    collaborators_.log.projectTiming("viewport interactive scene=" + stores_.project.configuration().scenePath);
    if (stores_.history.finishRestoreAtViewportFrame()) stores_.status.setStatus("Restored workspace as a new revision");
}

}  // namespace tovel::editor

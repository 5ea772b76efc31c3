/*
 * Moves the flags of one project or workspace switch from state to state. A connection begins with
 * beginProjectConnection, ends through one of the finishing or clearing methods, and when a stage
 * is still awaited leaves the refresh flag set until finishStageRefresh. Each method writes all
 * its fields before it emits, so a directly connected slot that reads the getters sees the
 * finished state, not a half-changed one.
 */
#include "apps/usd_editor/model/stores/project_transition_store.hpp"

namespace tovel::editor {

void ProjectTransitionStore::setStageRefreshInFlight(bool value) {
    stageRefreshInFlight_ = value;
    emit transitionStateChanged();
}

void ProjectTransitionStore::setPreserveViewportDuringTransition(bool value) {
    preserveViewportDuringTransition_ = value;
    emit transitionStateChanged();
}

void ProjectTransitionStore::beginSeamlessWorkspaceTransition(std::string activeLayer) {
    seamlessWorkspaceTransitionInFlight_ = true;
    retainedWorkspaceActiveLayerIdentifier_ = std::move(activeLayer);
    emit transitionStateChanged();
}

void ProjectTransitionStore::finishProjectConnection() {
    projectConnectionInFlight_ = false;
    projectTransitionMessage_.clear();
    viewportProjectTransitionInFlight_ = false;
    // Set again rather than left alone, since a separate call may have cleared it; the
    // kept-viewport flag is untouched and lasts until finishStageRefresh.
    stageRefreshInFlight_ = true;
    emit transitionStateChanged();
}

void ProjectTransitionStore::finishStageRefresh() {
    retainedWorkspaceActiveLayerIdentifier_.reset();
    seamlessWorkspaceTransitionInFlight_ = false;
    stageRefreshInFlight_ = false;
    preserveViewportDuringTransition_ = false;
    emit transitionStateChanged();
}

void ProjectTransitionStore::end() {
    // Cleared before the call because endForSignOut emits: cleared afterwards, listeners would
    // still read a kept viewport, and a second signal would be needed.
    preserveViewportDuringTransition_ = false;
    endForSignOut();
}

void ProjectTransitionStore::endSceneOpening() {
    projectConnectionInFlight_ = false;
    projectTransitionMessage_.clear();
    stageRefreshInFlight_ = false;
    viewportProjectTransitionInFlight_ = false;
    emit transitionStateChanged();
}

void ProjectTransitionStore::endForSignOut() {
    projectConnectionInFlight_ = false;
    stageRefreshInFlight_ = false;
    viewportProjectTransitionInFlight_ = false;
    projectTransitionMessage_.clear();
    seamlessWorkspaceTransitionInFlight_ = false;
    retainedWorkspaceActiveLayerIdentifier_.reset();
    emit transitionStateChanged();
}

bool ProjectTransitionStore::beginProjectConnection(std::string message, bool preserveViewport) {
    // Leaves before the first write and without a signal, so the running connection keeps its own
    // message and viewport choice.
    if (projectConnectionInFlight_) return false;
    projectConnectionInFlight_ = true;
    projectTransitionMessage_ = std::move(message);
    stageRefreshInFlight_ = true;
    preserveViewportDuringTransition_ = preserveViewport;
    viewportProjectTransitionInFlight_ = !preserveViewport;
    emit transitionStateChanged();
    return true;
}

void ProjectTransitionStore::showConnectionMessage(std::string message) {
    projectTransitionMessage_ = std::move(message);
    stageRefreshInFlight_ = true;
    // Derived from the flag beginProjectConnection stored: a kept viewport (true) gives false
    // here, so a new message alone doesn't switch the viewport.
    viewportProjectTransitionInFlight_ = !preserveViewportDuringTransition_;
    emit transitionStateChanged();
}

void ProjectTransitionStore::setSeamlessWorkspaceTransitionInFlight(bool value) {
    seamlessWorkspaceTransitionInFlight_ = value;
    // Passing true leaves the layer as it is; only beginSeamlessWorkspaceTransition stores one.
    if (!value) retainedWorkspaceActiveLayerIdentifier_.reset();
    emit transitionStateChanged();
}

void ProjectTransitionStore::clearConnectionTransition() {
    projectConnectionInFlight_ = false;
    projectTransitionMessage_.clear();
    stageRefreshInFlight_ = false;
    viewportProjectTransitionInFlight_ = false;
    preserveViewportDuringTransition_ = false;
    emit transitionStateChanged();
}

void ProjectTransitionStore::finishConnectionAwaitingStage() {
    projectConnectionInFlight_ = false;
    projectTransitionMessage_.clear();
    viewportProjectTransitionInFlight_ = false;
    stageRefreshInFlight_ = true;
    emit transitionStateChanged();
}

}  // namespace tovel::editor

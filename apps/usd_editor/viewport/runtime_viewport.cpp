/*
 * Carries a pane's values into the one long-lived host view and works out which lines that view
 * must send. makeView finds or creates the host and puts it in a container; updateView moves it to
 * the current container and hands over to updateHost, which notes the differences while it copies,
 * then either opens the scope again or sends just the changed parts. The host store is the shared
 * state: a null store, or one holding another kind of view, counts as having no host.
 */
#include "apps/usd_editor/viewport/runtime_viewport.hpp"

#include "apps/usd_editor/model/stores/viewport_scope.hpp"
#include "apps/usd_editor/viewport/runtime_viewport_container_view.hpp"
#include "apps/usd_editor/viewport/runtime_viewport_host_view.hpp"

namespace tovel::editor {
namespace {

RuntimeViewportHostView* storedHost(const RuntimeViewportHostStore* store) {
    return store == nullptr ? nullptr : dynamic_cast<RuntimeViewportHostView*>(store->hostView());
}

}  // namespace

RuntimeViewportContainerView* RuntimeViewport::makeView(const RuntimeViewportHostServices& services) const {
    auto* container = new RuntimeViewportContainerView();
    if (RuntimeViewportHostView* host = storedHost(hostStore)) {
        // The values go in before the host is attached and shown, so a show event that launches or
        // opens already uses this pane's configuration. A host created further down gets them
        // through its constructor instead.
        updateHost(*host);
        container->attach(*host);
        return container;
    }
    auto host = std::make_unique<RuntimeViewportHostView>(*this, services);
    container->attach(*host);
    if (hostStore != nullptr) hostStore->setHostView(std::move(host));
    else host.release();  // without a store the container's child owns itself
    return container;
}

void RuntimeViewport::updateView(RuntimeViewportContainerView& container) const {
    RuntimeViewportHostView* host = storedHost(hostStore);
    if (host == nullptr) return;
    container.attach(*host);
    updateHost(*host);
}

bool RuntimeViewport::movesOpenScope() const {
    const RuntimeViewportHostView* host = storedHost(hostStore);
    return host != nullptr && host->hasSentOpen_ &&
           viewportScopeDiffers(host->configuration_, host->projectId_, configuration, projectId);
}

void RuntimeViewport::dismantleView(RuntimeViewportContainerView& container) { container.detach(); }

void RuntimeViewport::updateHost(RuntimeViewportHostView& host) const {
    // The scope is compared before the host's old configuration and project are overwritten; taken
    // later, the two sides would be equal and a move to another scope would go unnoticed.
    const bool scopeChanged = viewportScopeDiffers(host.configuration_, host.projectId_, configuration, projectId);
    host.configuration_ = configuration;
    host.projectId_ = projectId;
    const bool tokenChanged = authToken != host.authToken_;
    host.authToken_ = authToken;
    host.dropBoundsForPayload_ = dropBoundsForPayload;
    host.onSceneDrop_ = onSceneDrop;
    host.onConnectionChanged_ = onConnectionChanged;
    host.onSelection_ = onSelection;
    host.onTransformCommit_ = onTransformCommit;
    host.onReviewCommentMarkers_ = onReviewCommentMarkers;

    host.simulationPlaying_ = simulationPlaying;
    host.simulationReset_ = simulationReset;
    // Commands are told apart by serial, not by content: a second reset in a row leaves both flags
    // as they were, yet a serial going from 4 to 5 still sends it.
    const bool simulationChanged = simulationCommandSerial != host.simulationCommandSerial_;
    host.simulationCommandSerial_ = simulationCommandSerial;
    host.simulationCommandIssuedAtNanoseconds_ = simulationCommandIssuedAtNanoseconds;
    host.sceneLoading_ = sceneLoading;
    host.preserveLastFrameDuringLoading_ = preserveLastFrameDuringLoading;

    const bool cameraChanged = cameraMode != host.cameraMode_;
    host.cameraMode_ = cameraMode;
    const bool toolChanged = transformTool != host.transformTool_ || transformSpace != host.transformSpace_;
    host.transformTool_ = transformTool;
    host.transformSpace_ = transformSpace;
    const bool rigidBodyChanged = showRigidBodyShapes != host.showRigidBodyShapes_;
    host.showRigidBodyShapes_ = showRigidBodyShapes;
    const bool gridChanged = showViewportGrid != host.showViewportGrid_;
    host.showViewportGrid_ = showViewportGrid;
    const bool snapChanged = snapSettingsLine != host.snapSettingsLine_;
    host.snapSettingsLine_ = snapSettingsLine;
    const bool selectionChanged = selectedPaths != host.selectedPaths_;
    host.selectedPaths_ = selectedPaths;
    host.frameTarget_ = frameTarget;
    const bool frameChanged = frameSerial != host.frameSerial_;
    host.frameSerial_ = frameSerial;
    const bool previewChanged = propertyPreviewSerial != host.propertyPreviewSerial_;
    host.propertyPreviewSerial_ = propertyPreviewSerial;
    host.propertyPreviews_ = propertyPreviews;
    const bool anchorsChanged = reviewCommentAnchors != host.reviewCommentAnchors_;
    host.reviewCommentAnchors_ = reviewCommentAnchors;

    if (commentToolActive != host.commentToolActive_) {
        host.commentToolActive_ = commentToolActive;
        if (commentToolActive) {
            host.setCursor(Qt::CrossCursor);
        } else {
            host.unsetCursor();
        }
    }

    // While a scene loads, nothing is launched or opened from here. The values are already copied,
    // and since the preparation clears hasSentOpen_, the viewport has to be opened again with them
    // after loading.
    if (sceneLoading) {
        host.prepareViewportForSceneSwitch(false, preserveLastFrameDuringLoading);
        host.stopFrameWatchdog();
        return;
    }
    bool openPath = false;
    if (host.viewportTransportReady() || scopeChanged) {
        if (scopeChanged) {
            // Forgetting what was last sent lets the new scope start from nothing. The running
            // client is not closed; it gets another open line for the new scope.
            host.lastSentSelectedPaths_.clear();
            host.lastSentReviewCommentAnchors_.clear();
            host.prepareViewportForSceneSwitch(false, preserveLastFrameDuringLoading);
            host.launchIfNeeded();
            openPath = true;
        } else if (!tokenChanged && !simulationChanged && !cameraChanged && !toolChanged && !rigidBodyChanged &&
                   !gridChanged && !snapChanged && !selectionChanged && !frameChanged && !previewChanged &&
                   !anchorsChanged && host.hasSentOpen_) {
            // A pane rebuilt with equal values ends here without sending a line, as long as the
            // scope is open.
            return;
        }
    }
    if (!openPath) {
        host.launchIfNeeded();
        openPath = !host.hasSentOpen_;
    }
    // The open line's own follow-up covers camera, tool and selection but not the grid or
    // snapping, so those two are sent here. While the transport is down, the open and these
    // senders return without sending.
    if (openPath) {
        host.sendOpenOrResize(false);
        if (showViewportGrid) host.sendViewportGridState();
        host.sendSnapSettings();
        if (showRigidBodyShapes) host.sendRigidBodyDebugState();
    }
    if (tokenChanged) host.sendAuthToken();
    host.startFrameWatchdog();
    if (simulationChanged) host.sendSimulationState();
    if (cameraChanged) host.sendCameraMode();
    if (toolChanged) host.sendTransformTool();
    if (rigidBodyChanged) host.sendRigidBodyDebugState();
    if (gridChanged) host.sendViewportGridState();
    if (snapChanged) host.sendSnapSettings();
    // With force false, the selection, preview and anchor senders compare with what they last
    // sent, so a change the open has just replayed is not sent twice.
    if (selectionChanged) host.sendSelectionPaths(false);
    if (frameChanged) host.sendFrameCommand();
    if (previewChanged) host.sendPropertyPreviews(false);
    if (anchorsChanged) host.sendReviewCommentAnchors(false);
}

}  // namespace tovel::editor

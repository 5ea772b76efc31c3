#pragma once

// What the viewport pane hands the one host view on every update. The pane
// builds a new RuntimeViewport each time; the host view it feeds lives on in
// the session's RuntimeViewportHostStore, so rebuilding the pane never
// rebuilds the viewport. `updateHost` copies the values in and lets the host
// send only what changed.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/usd_editor/model/settings/editor_configuration.hpp"
#include "apps/usd_editor/model/stores/runtime_viewport_host_store.hpp"
#include "apps/usd_editor/model/stores/viewport_controls.hpp"
#include "apps/usd_editor/model/stores/viewport_values.hpp"

namespace tovel::editor {

class EmbeddedViewport;
class MonotonicClock;
class RuntimeViewportContainerView;
class RuntimeViewportHostView;
class Scheduler;

// What the host view is given besides the pane's values.
struct RuntimeViewportHostServices {
    Scheduler* scheduler = nullptr;
    MonotonicClock* clock = nullptr;
    // One log line; any thread. Standard error when empty.
    std::function<void(const std::string&)> log;
    // The in-process viewport; the viewport library's view when empty.
    std::function<std::unique_ptr<EmbeddedViewport>()> makeInProcessViewport;
    // TOVEL_GIZMO_TIMING: write and display timing lines.
    bool timingLogsEnabled = false;
    // The processor time a process has used so far (the watchdog's sign of a
    // runtime still at work); the process's own clock when empty.
    std::function<std::optional<std::uint64_t>(int pid)> processorNanoseconds;
};

struct RuntimeViewport {
    EditorConfiguration configuration;
    RuntimeViewportHostStore* hostStore = nullptr;
    std::string projectId;
    std::string authToken;
    bool simulationPlaying = false;
    bool simulationReset = false;
    std::uint64_t simulationCommandSerial = 0;
    std::uint64_t simulationCommandIssuedAtNanoseconds = 0;
    bool sceneLoading = false;
    bool preserveLastFrameDuringLoading = false;
    EditorViewportCameraMode cameraMode = EditorViewportCameraMode::free;
    EditorTransformTool transformTool = EditorTransformTool::translate;
    EditorTransformSpace transformSpace = EditorTransformSpace::world;
    bool showRigidBodyShapes = false;
    bool showViewportGrid = false;
    std::string snapSettingsLine;
    std::vector<std::string> selectedPaths;
    EditorViewportFrameTarget frameTarget = EditorViewportFrameTarget::selection;
    std::uint64_t frameSerial = 0;
    std::uint64_t propertyPreviewSerial = 0;
    std::vector<EditorViewportPropertyPreview> propertyPreviews;
    std::vector<EditorReviewCommentAnchor> reviewCommentAnchors;
    bool commentToolActive = false;
    std::function<EditorViewportDropBounds(const std::string& payload)> dropBoundsForPayload;
    std::function<void(const std::string& payload, const EditorViewportDropPlacement& placement)> onSceneDrop;
    std::function<void(bool connected)> onConnectionChanged;
    std::function<void(const std::vector<std::string>& paths)> onSelection;
    std::function<void(const std::string& entityPath, const std::string& propertyName,
                       const std::vector<double>& values, const std::string& previewSessionId, bool final,
                       bool duplicateRequested)>
        onTransformCommit;
    std::function<void(const std::vector<EditorReviewCommentMarker>& markers)> onReviewCommentMarkers;

    // A new container showing the store's host view; the first call of a
    // session creates the host view (and keeps it in the store).
    RuntimeViewportContainerView* makeView(const RuntimeViewportHostServices& services) const;
    // Re-attaches the store's host view to `container` and applies the values.
    void updateView(RuntimeViewportContainerView& container) const;
    // Takes the host view out of `container`; the viewport session lives on.
    static void dismantleView(RuntimeViewportContainerView& container);
    // Whether the store's host has opened a scope other than this one: the
    // update would re-open a running viewport.
    bool movesOpenScope() const;
    // Copies the values into `host` and sends what changed.
    void updateHost(RuntimeViewportHostView& host) const;
};

}  // namespace tovel::editor

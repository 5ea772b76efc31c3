#pragma once

// The values that drive the embedded viewport (camera mode, gizmo tool and
// space, frame requests, the selection highlight, property previews) and the
// simulation's play/pause/stop commands, each in a small observable store.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>

#include "apps/usd_editor/model/stores/scheduler.hpp"

namespace tovel::editor {

enum class EditorViewportCameraMode { free, game };
enum class EditorTransformTool { translate, rotate, scale };
enum class EditorTransformSpace { world, local };
enum class EditorViewportFrameTarget { selection, all };
enum class EditorSimulationState { stopped, playing, paused };

std::string_view rawValue(EditorViewportCameraMode mode);
std::string_view rawValue(EditorTransformTool tool);
std::string_view rawValue(EditorTransformSpace space);
std::string_view rawValue(EditorViewportFrameTarget target);
std::string_view caseName(EditorSimulationState state);
// Exactly the raw words; anything else none.
std::optional<EditorViewportCameraMode> editorViewportCameraModeFromRaw(std::string_view text);
std::optional<EditorTransformTool> editorTransformToolFromRaw(std::string_view text);
std::optional<EditorTransformSpace> editorTransformSpaceFromRaw(std::string_view text);
std::optional<EditorViewportFrameTarget> editorViewportFrameTargetFromRaw(std::string_view text);

// One prim another collaborator has selected, in their colour ("#rrggbb"),
// for the viewport's outlines.
struct EditorViewportRemoteSelection {
    std::string path;
    std::string color;
    bool operator==(const EditorViewportRemoteSelection&) const = default;
};

struct EditorViewportPropertyPreview {
    std::string entityPath;
    std::string componentType;
    std::string propertyName;
    std::string value;
    bool clear = false;
    bool operator==(const EditorViewportPropertyPreview&) const = default;
};

struct ViewportControls {
    EditorViewportCameraMode cameraMode = EditorViewportCameraMode::free;
    EditorTransformTool transformTool = EditorTransformTool::translate;
    EditorTransformSpace transformSpace = EditorTransformSpace::world;
    EditorViewportFrameTarget frameTarget = EditorViewportFrameTarget::selection;
    std::uint64_t frameSerial = 0;
    std::vector<std::string> selectedPaths;
    std::uint64_t propertyPreviewSerial = 0;
    std::vector<EditorViewportPropertyPreview> propertyPreviews;
    bool operator==(const ViewportControls&) const = default;
};

class ViewportControlsState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    const ViewportControls& controls() const { return controls_; }
    void setCameraMode(EditorViewportCameraMode mode);
    bool setTransformTool(EditorTransformTool tool);
    bool setTransformSpace(EditorTransformSpace space);
    void frameViewport(EditorViewportFrameTarget target);
    void setSelectedPaths(const std::vector<std::string>& paths);
    void replacePropertyPreviews(std::vector<EditorViewportPropertyPreview> previews);
signals:
    void controlsChanged();

private:
    ViewportControls controls_;
};

struct EditorSimulationSnapshot {
    EditorSimulationState state = EditorSimulationState::stopped;
    bool reset = false;
    std::uint64_t commandSerial = 0;
    std::uint64_t issuedAtNanoseconds = 0;
    bool operator==(const EditorSimulationSnapshot&) const = default;
};

class EditorSimulationPresentationState : public QObject {
    Q_OBJECT
public:
    EditorSimulationPresentationState(MonotonicClock& clock, QObject* parent = nullptr);
    const EditorSimulationSnapshot& snapshot() const { return snapshot_; }
    void issue(EditorSimulationState state, bool reset);
    // A play (true) or pause (false) request held back until the edit queue
    // is idle; none when nothing waits. Not published: nothing draws it.
    const std::optional<bool>& deferredPlaying() const { return deferredPlaying_; }
    void setDeferredPlaying(std::optional<bool> value) { deferredPlaying_ = value; }
signals:
    void snapshotChanged();

private:
    MonotonicClock& clock_;
    EditorSimulationSnapshot snapshot_;
    std::optional<bool> deferredPlaying_;
};

}  // namespace tovel::editor

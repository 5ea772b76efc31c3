/*
 * Converts the viewport's enums to and from their text, and holds the viewport controls and the
 * simulation command, signalling as they change. Plain settings signal only a new value. Frame
 * requests, property previews and simulation commands must also get through when repeated, so each
 * raises a serial that makes the held value differ from the one before.
 */
#include "apps/usd_editor/model/stores/viewport_controls.hpp"

#include "apps/usd_editor/model/settings/timing_switches.hpp"

namespace tovel::editor {

// A mode other than game reads as "free", so a new enumerator needs its own branch here and in
// editorViewportCameraModeFromRaw to survive a round trip.
std::string_view rawValue(EditorViewportCameraMode mode) { return mode == EditorViewportCameraMode::game ? "game" : "free"; }
std::string_view rawValue(EditorTransformTool tool) {
    switch (tool) {
        case EditorTransformTool::rotate: return "rotate";
        case EditorTransformTool::scale: return "scale";
        // Leaves the switch for the shared return, which also gives a value outside the
        // enumerators a word.
        case EditorTransformTool::translate: break;
    }
    return "translate";
}
std::string_view rawValue(EditorTransformSpace space) { return space == EditorTransformSpace::local ? "local" : "world"; }
std::string_view rawValue(EditorViewportFrameTarget target) {
    return target == EditorViewportFrameTarget::all ? "all" : "selection";
}
std::string_view caseName(EditorSimulationState state) {
    switch (state) {
        case EditorSimulationState::playing: return "playing";
        case EditorSimulationState::paused: return "paused";
        case EditorSimulationState::stopped: break;
    }
    return "stopped";
}

// Inverse of rawValue, and case-sensitive: "game" gives game, "Game" or empty text gives none.
std::optional<EditorViewportCameraMode> editorViewportCameraModeFromRaw(std::string_view text) {
    if (text == "free") return EditorViewportCameraMode::free;
    if (text == "game") return EditorViewportCameraMode::game;
    return std::nullopt;
}
std::optional<EditorTransformTool> editorTransformToolFromRaw(std::string_view text) {
    if (text == "translate") return EditorTransformTool::translate;
    if (text == "rotate") return EditorTransformTool::rotate;
    if (text == "scale") return EditorTransformTool::scale;
    return std::nullopt;
}
std::optional<EditorTransformSpace> editorTransformSpaceFromRaw(std::string_view text) {
    if (text == "world") return EditorTransformSpace::world;
    if (text == "local") return EditorTransformSpace::local;
    return std::nullopt;
}
std::optional<EditorViewportFrameTarget> editorViewportFrameTargetFromRaw(std::string_view text) {
    if (text == "selection") return EditorViewportFrameTarget::selection;
    if (text == "all") return EditorViewportFrameTarget::all;
    return std::nullopt;
}

void ViewportControlsState::setCameraMode(EditorViewportCameraMode mode) {
    if (controls_.cameraMode == mode) return;
    controls_.cameraMode = mode;
    emit controlsChanged();
}

// Returns whether the tool changed, so a caller can tell a repeated choice from a new one.
bool ViewportControlsState::setTransformTool(EditorTransformTool tool) {
    if (controls_.transformTool == tool) return false;
    controls_.transformTool = tool;
    emit controlsChanged();
    return true;
}

bool ViewportControlsState::setTransformSpace(EditorTransformSpace space) {
    if (controls_.transformSpace == space) return false;
    controls_.transformSpace = space;
    emit controlsChanged();
    return true;
}

void ViewportControlsState::frameViewport(EditorViewportFrameTarget target) {
    // Three changes, three notifications: framing always reaches the viewport.
    controls_.cameraMode = EditorViewportCameraMode::free;
    emit controlsChanged();
    controls_.frameTarget = target;
    emit controlsChanged();
    // Raised last, so a reader that waits for a new serial finds the mode and target already set.
    // Framing all twice takes it from 0 to 1 to 2 though nothing else differs the second time.
    ++controls_.frameSerial;
    emit controlsChanged();
}

void ViewportControlsState::setSelectedPaths(const std::vector<std::string>& paths) {
    if (controls_.selectedPaths == paths) return;
    controls_.selectedPaths = paths;
    emit controlsChanged();
}

void ViewportControlsState::replacePropertyPreviews(std::vector<EditorViewportPropertyPreview> previews) {
    // Replaces the whole list with no comparison; the first signal still carries the old serial.
    controls_.propertyPreviews = std::move(previews);
    emit controlsChanged();
    ++controls_.propertyPreviewSerial;
    emit controlsChanged();
}

EditorSimulationPresentationState::EditorSimulationPresentationState(MonotonicClock& clock, QObject* parent)
    : QObject(parent), clock_(clock) {}

void EditorSimulationPresentationState::issue(EditorSimulationState state, bool reset) {
    const std::uint64_t now = clock_.nowNanoseconds();
    // The right side is built before the assignment, so it reads the previous serial: the first
    // command gets 1, and 0 means none was issued.
    snapshot_ = {state, reset, snapshot_.commandSerial + 1, now};
    emit snapshotChanged();
    // Written after the signal, so slots called directly have run by then; the time in the
    // snapshot was taken before them.
    tovelPlayTimingLog("command-issued serial=" + std::to_string(snapshot_.commandSerial) + " state=" +
                       std::string(caseName(state)) + " reset=" + (reset ? "true" : "false"));
}

}  // namespace tovel::editor

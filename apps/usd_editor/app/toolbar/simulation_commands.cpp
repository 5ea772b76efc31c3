/*
 * The simulation commands share one path: check the store's state where the command depends on it,
 * clear the deferred play request, then issue the target state with a flag that says whether to
 * begin from the authored scene. Clearing first means no held-back request is left once the new
 * command is issued.
 */
#include "apps/usd_editor/app/toolbar/simulation_commands.hpp"

#include "apps/usd_editor/model/stores/editor_model.hpp"

namespace tovel::editor {

void playEditorSimulation(EditorModel& model, const EditQueueHooks& editQueue) {
    // Either hook may be empty, so both are tested before use; without them play goes on and sends
    // no edit.
    if (editQueue.editsPending && editQueue.editsPending() && editQueue.submitNextOperation) {
        editQueue.submitNextOperation();
    }
    EditorSimulationPresentationState& simulation = model.simulationPresentation();
    model.setDeferredEditorSimulationPlaying(std::nullopt);
    // Stopped gives true, a fresh start; paused gives false, a resume.
    simulation.issue(EditorSimulationState::playing, simulation.snapshot().state == EditorSimulationState::stopped);
}

void stopEditorSimulation(EditorModel& model) {
    EditorSimulationPresentationState& simulation = model.simulationPresentation();
    if (simulation.snapshot().state == EditorSimulationState::stopped && !model.deferredEditorSimulationPlaying()) {
        return;
    }
    model.setDeferredEditorSimulationPlaying(std::nullopt);
    simulation.issue(EditorSimulationState::stopped, true);
}

void pauseEditorSimulation(EditorModel& model) {
    EditorSimulationPresentationState& simulation = model.simulationPresentation();
    if (simulation.snapshot().state != EditorSimulationState::playing) return;
    model.setDeferredEditorSimulationPlaying(std::nullopt);
    simulation.issue(EditorSimulationState::paused, false);
}

void restartEditorSimulation(EditorModel& model) {
    EditorSimulationPresentationState& simulation = model.simulationPresentation();
    if (simulation.snapshot().state == EditorSimulationState::stopped) return;
    model.setDeferredEditorSimulationPlaying(std::nullopt);
    simulation.issue(EditorSimulationState::playing, true);
}

}  // namespace tovel::editor

#pragma once

// The simulation's four commands as the window gives them. Each records a
// command in the model's simulation store (which numbers it and logs it);
// the viewport host forwards new commands to the runtime. A command whose
// check fails issues nothing.

#include "apps/usd_editor/app/window/content_view_hooks.hpp"

namespace tovel::editor {

class EditorModel;

// Sends a queued or waiting edit first (without waiting for its reply),
// drops any held-back request, then plays: from the authored scene when
// stopped, resuming otherwise.
void playEditorSimulation(EditorModel& model, const EditQueueHooks& editQueue);
// Stops and returns to the authored scene, when running, paused, or when a
// held-back request waits (which it drops).
void stopEditorSimulation(EditorModel& model);
// Only while playing.
void pauseEditorSimulation(EditorModel& model);
// Plays from the authored scene again, unless stopped.
void restartEditorSimulation(EditorModel& model);

}  // namespace tovel::editor

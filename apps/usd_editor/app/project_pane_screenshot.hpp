#pragma once

// The project pane's picture for a run's reviewers: once the pane shows the
// project's assets for the first time, and only while
// TOVEL_EDITOR_SCREENSHOTS names a folder, the pane is turned to the first
// asset class the project has assets of, in icon view, and saved there as
// "project-pane.png" (logged as "Tovel editor screenshot: saved
// project-pane.png") once its tiles show their settled pictures.

namespace tovel::editor {

class EditorModel;
class ProjectPane;

void saveProjectPaneScreenshotWhenShown(ProjectPane& pane, EditorModel& model);

}  // namespace tovel::editor

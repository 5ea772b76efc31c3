#pragma once

// The hierarchy column's picture for a run's reviewers: once the pane shows
// its first client document, and only while TOVEL_EDITOR_SCREENSHOTS names
// a folder, the layers pane is opened (on a stage with USD layers) and the
// column is saved there as "hierarchy.png" (logged as "Tovel editor
// screenshot: saved hierarchy.png").

namespace tovel::editor {

class EditorModel;
class HierarchyPane;

void saveHierarchyScreenshotWhenShown(HierarchyPane& pane, EditorModel& model);

}  // namespace tovel::editor

#pragma once

// "Switch Workspace...": the project's unarchived workspaces in the order the
// project lists them, the open one preselected; "Switch" opens the chosen
// one (also the one already open), "Cancel" does nothing.

namespace tovel::editor {

class EditorDialogs;
class EditorModel;

void presentWorkspaceSwitcher(EditorModel& model, EditorDialogs& dialogs);

}  // namespace tovel::editor

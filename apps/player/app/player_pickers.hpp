#pragma once

// The project and workspace pickers of the player: each fetches its list
// from the project server, shows it as a window-modal sheet on the player's
// hidden host widget (never a nested event loop) and switches to the chosen
// destination. Main thread only; the File menu's "Projects..." and
// "Workspaces..." items call these.

namespace tovel::runtime {

// Signs in first when no token is held for the current server.
void present_project_picker();
// The project picker instead when no hosted project is open.
void present_workspace_picker();

}  // namespace tovel::runtime

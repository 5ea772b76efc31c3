#pragma once

// The project and workspace pickers of the player: each fetches its list
// from the project server, shows it as a window-modal sheet on the player's
// hidden host widget (never a nested event loop) and switches to the chosen
// destination. Main thread only; the File menu's "Projects..." and
// "Workspaces..." items call these.

#include "apps/player/native/native_vorn_issue.hpp"

#include <string>

namespace tovel::runtime {

// Signs in first when no token is held for the current server.
void present_project_picker();
// The project picker instead when no hosted project is open.
void present_workspace_picker();

// A list that could not be shown: a failure gets the connection-issue sheet
// (its Retry only closes); otherwise an alert with `title`.
void show_native_picker_error(const NativeVornIssue& issue, const std::string& title);

// VORN_PICKER_SCRIPT (player_picker_script.cpp): the runtime-connected hook
// opens the next scripted picker; a picker just presented on `window` is
// answered as the script says.
void run_next_picker_script_step();
void answer_scripted_picker(void* window);

}  // namespace tovel::runtime

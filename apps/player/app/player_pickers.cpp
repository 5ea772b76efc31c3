#include "apps/player/app/player_pickers.hpp"

#include "apps/player/app/player_shell.hpp"

namespace tovel::runtime {

void present_project_picker() { report_player_issue("Projects", "the project picker is not available yet"); }

void present_workspace_picker() { report_player_issue("Workspaces", "the workspace picker is not available yet"); }

}  // namespace tovel::runtime

#pragma once

// The names the toolbar shows for where edits go.

#include <string>
#include <vector>

#include "apps/usd_editor/records/workspace_records.hpp"

namespace tovel::editor {

// The listed workspace's name when it has one, else its id (also when the
// workspace is not listed).
std::string workspaceDisplayName(const std::string& currentWorkspace,
                                 const std::vector<ProjectWorkspaceSummary>& workspaces);
// The workspace button's title: "Workspace" while nothing is listed.
std::string workspaceButtonTitle(const std::string& currentWorkspace,
                                 const std::vector<ProjectWorkspaceSummary>& workspaces);
// The scene file's last path component without ".usda", ".usdc" or ".usd"
// (in any letter case, the rest as written); "Scene" when nothing is left.
std::string sceneTitle(const std::string& scenePath);

}  // namespace tovel::editor

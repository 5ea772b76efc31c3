// Comparing, merging and archiving whole workspaces.
#pragma once

#include "project/skerry_adapter.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace tovel {

[[nodiscard]] std::vector<ProjectWorkspaceDiffEntry> diff_project_workspaces(const std::filesystem::path& project,
                                                                            const std::string& base,
                                                                            const std::string& compared);
// Throws "merge has conflicts: <path>..." when both sides changed a file.
void merge_project_workspace_into(const std::filesystem::path& project, const std::string& source,
                                  const std::string& target, const std::string& message);
// Marks the workspace archived in the local index at once; the store's
// branch is archived by a background thread.
void archive_project_workspace(const std::filesystem::path& project, const std::string& id);

}  // namespace tovel

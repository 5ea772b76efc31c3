// Which workspaces a project has: the local index merged with the store's
// branch index, which is cached per project and refreshed in the background.
#pragma once

#include "project/project_workspace.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tovel {

// Picker order; never waits for the store.
[[nodiscard]] std::vector<ProjectWorkspace> list_project_workspaces(const std::filesystem::path& project,
                                                                   bool include_archived);
// Asks the store synchronously when the project has a remote.
[[nodiscard]] std::vector<ProjectWorkspace> refresh_project_workspaces(const std::filesystem::path& project,
                                                                      bool include_archived);
[[nodiscard]] std::optional<ProjectWorkspace> find_project_workspace(const std::filesystem::path& project,
                                                                    const std::string& id, bool include_archived);

[[nodiscard]] std::vector<ProjectWorkspace> local_workspace_index(const std::filesystem::path& project,
                                                                 bool include_archived);
[[nodiscard]] std::optional<std::vector<ProjectWorkspace>> cached_skerry_branch_index(const std::filesystem::path& project,
                                                                                     bool include_archived);
void maybe_refresh_skerry_branch_index_async(const std::filesystem::path& project);
[[nodiscard]] std::vector<ProjectWorkspace> refreshed_skerry_workspace_index(const std::filesystem::path& project,
                                                                            bool include_archived);
void invalidate_skerry_branch_index_cache(const std::filesystem::path& project);
[[nodiscard]] std::vector<ProjectWorkspace> query_skerry_branch_index_workspaces(const std::filesystem::path& project,
                                                                                bool ignored = false);
void reconcile_local_workspaces_with_skerry(std::vector<ProjectWorkspace>& local,
                                            const std::vector<ProjectWorkspace>& branches, bool include_archived);
void sort_workspaces_for_picker(std::vector<ProjectWorkspace>& workspaces);

}  // namespace tovel

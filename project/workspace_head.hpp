// Turning changed project files into a new revision of a workspace, and
// bringing named files up to date from the store.
#pragma once

#include "project/project_workspace_file_mutation.hpp"

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace tovel {

struct ProjectWorkspaceMutationResult {
    std::string head_key;  // empty when nothing was committed
    std::vector<ProjectWorkspaceFileMutation> files;
};

// Commits the named files (all that the checkout's status reports when none
// are named), records display metadata and the index entry, pushes.
ProjectWorkspaceMutationResult update_project_workspace_head(const std::filesystem::path& project,
                                                             const std::string& workspace,
                                                             const std::filesystem::path& checkout,
                                                             const std::vector<std::string>& files,
                                                             const std::string& author, const std::string& summary);
void sync_project_workspace_files(const std::filesystem::path& project, const std::string& workspace,
                                  const std::vector<std::string>& files, bool sync_option);

// "vorn.revision." + key + "." + name
[[nodiscard]] std::string revision_display_metadata_key(const std::string& key, const std::string& name);
// Milliseconds since 1970 as decimal text.
[[nodiscard]] std::string workspace_time_stamp();
// The locks that commits and restores of main, and of shared-store
// workspaces, hold for their whole run.
[[nodiscard]] std::mutex& main_workspace_commit_mutex();
[[nodiscard]] std::mutex& branch_workspace_commit_mutex();

}  // namespace tovel

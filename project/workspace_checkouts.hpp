// The working folders (checkouts) in which a workspace's branch is laid out,
// all under <project>/.derived/skerry-workspaces.
#pragma once

#include "project/project_workspace.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace tovel {

// The checkout root of a workspace ("" and "main": the repository folder);
// creates nothing. Throws "invalid workspace id: " for an invalid id.
[[nodiscard]] std::filesystem::path project_workspace_checkout_root(const std::filesystem::path& project,
                                                                    const std::string& workspace);

// create_project_workspace passes the parent's record here and hands the result to
// relative_to_project, whose text becomes the new record's base_scene.
[[nodiscard]] std::filesystem::path canonical_workspace_scene_uri(const std::filesystem::path& project,
                                                                  const ProjectWorkspace& parent,
                                                                  const std::filesystem::path& scene);
[[nodiscard]] std::filesystem::path relative_to_project(const std::filesystem::path& project,
                                                        const std::filesystem::path& path);
// For a workspace that has a record; sync_project_workspace_files falls back to the project's own
// scene when it finds none.
[[nodiscard]] std::filesystem::path resolve_workspace_base_scene(const std::filesystem::path& project,
                                                                 const ProjectWorkspace& workspace);
[[nodiscard]] std::filesystem::path scene_relative_path(const std::filesystem::path& project,
                                                        const std::filesystem::path& scene);
// "<pid>-<steady clock nanoseconds>", fixed for the life of the process.
[[nodiscard]] const std::string& workspace_process_token();
// Parent folder of .branch-ops and its lock file, and of the .workspace-commit- and
// .main-materialize- checkouts, whose names end in the process token.
[[nodiscard]] std::filesystem::path workspace_checkout_base(const std::filesystem::path& project);
[[nodiscard]] std::filesystem::path checkout_root_for_workspace_id(const std::filesystem::path& project,
                                                                   const std::string& workspace);
// Main's pending files are mirrored into this checkout and committed there, so the project folder
// is not itself the folder committed from.
[[nodiscard]] std::filesystem::path workspace_main_commit_checkout(const std::filesystem::path& project);
// Used for workspaces other than main; callers pick a folder for main themselves, such as the
// project folder when a workspace is created from it.
std::filesystem::path ensure_skerry_checkout_for_workspace(const std::filesystem::path& project,
                                                           const std::string& workspace,
                                                           const std::filesystem::path& scene);
// Folder and branch are chosen separately, so one folder can serve different branches over time:
// .branch-ops is asked for whichever parent a new workspace has. Callers work in such a folder
// under a lock, or under a name that carries the process token.
std::filesystem::path ensure_skerry_branch_checkout(const std::filesystem::path& project,
                                                    const std::filesystem::path& checkout,
                                                    const std::filesystem::path& scene, const std::string& branch);
void clone_skerry_checkout_if_needed(const std::filesystem::path& project, const std::filesystem::path& checkout,
                                     const std::vector<std::string>& paths, bool use_shared_store, bool clone_option);
std::filesystem::path ensure_skerry_metadata_checkout(const std::filesystem::path& project);

}  // namespace tovel

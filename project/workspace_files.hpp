// Moving project files between the project folder and checkouts. Only the
// visible files (those the store tracks) take part.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tovel {

// Whether a project-relative path ("/" separators) stays out of history.
[[nodiscard]] bool project_relative_path_is_hidden(const std::string& path);
// Normal, not empty, not absolute, not climbing out with "..", not hidden.
[[nodiscard]] bool is_admissible_project_path(const std::filesystem::path& normal);
// The visible regular files of a tree, relative texts in byte order.
[[nodiscard]] std::vector<std::string> visible_project_files(const std::filesystem::path& root);
// The visible paths whose presence or bytes differ between the trees.
[[nodiscard]] std::vector<std::filesystem::path> differing_project_workspace_files(
    const std::filesystem::path& historical_root, const std::filesystem::path& live_root);
// Installs the paths from source into target (removing what the source
// lacks), verifying each; the number of distinct paths handled.
std::uint64_t materialize_project_workspace_files_checked(const std::filesystem::path& source,
                                                          const std::filesystem::path& target,
                                                          const std::vector<std::filesystem::path>& paths);
void mirror_visible_project_files(const std::filesystem::path& source, const std::filesystem::path& target);
void mirror_selected_project_files(const std::filesystem::path& source, const std::filesystem::path& target,
                                   const std::vector<std::string>& paths);

[[nodiscard]] std::filesystem::path workspace_shared_store_path(const std::filesystem::path& project);
[[nodiscard]] std::string workspace_shared_store_path_string(const std::filesystem::path& project);
[[nodiscard]] bool skerry_checkout_uses_project_shared_store(const std::filesystem::path& project,
                                                             const std::filesystem::path& checkout);
void ensure_workspace_shared_store(const std::filesystem::path& project);

}  // namespace tovel

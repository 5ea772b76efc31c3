// Creating a project's repository, its first revision and its remote.
#pragma once

#include <filesystem>

namespace tovel {

// For a new package: creates the repository, commits the visible files and
// publishes "main", unless the remote already has history.
void initialize_new_project_skerry_repository(const std::filesystem::path& project);
// For an existing project: creates a missing remote repository (or adopts an
// existing one) and publishes the project's current files on its "main".
void initialize_project_skerry_repository(const std::filesystem::path& project);
void bootstrap_missing_project_skerry_remote(const std::filesystem::path& project);

}  // namespace tovel

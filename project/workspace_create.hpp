#pragma once

#include "project/project_workspace.hpp"

#include <filesystem>
#include <string>

namespace tovel {

// Makes a new workspace from a parent ("" means "main"): a unique id from the
// name, the parent's pending changes committed first, a branch from the
// parent's head with its metadata, pushed, and recorded in the local index.
ProjectWorkspace create_project_workspace(const std::filesystem::path& project, const std::filesystem::path& scene,
                                          const std::string& parent, const std::string& name, const std::string& author);

}  // namespace tovel

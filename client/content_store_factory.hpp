#pragma once

#include "client/content_store.hpp"

#include <filesystem>
#include <memory>
#include <string>

namespace tovel {

// The store of a project: its manifest's contentStore decides ("skerry", the
// default, or anything else for a local store under <project>/Content). A
// folder without project.json gets a local store. Version-control stores are
// shared per (repository, project root, base URL) while any owner holds one.
[[nodiscard]] std::shared_ptr<ContentStore> make_project_content_store(const std::filesystem::path& project,
                                                                       const std::string& base_url);

// For worker processes: the mirror store (never the library), uncached.
[[nodiscard]] std::shared_ptr<ContentStore> make_project_worker_content_store(const std::filesystem::path& project,
                                                                              const std::string& base_url);

// A version-control store on another repository folder, uncached.
[[nodiscard]] std::shared_ptr<ContentStore> make_project_content_store_for_repository(
    const std::filesystem::path& project, const std::filesystem::path& repository, const std::string& base_url);

// TOVEL_CONTENT_STORE_BACKEND "skerry" (repository TOVEL_SKERRY_WORKSPACE or
// the project), "local", or else make_project_content_store.
[[nodiscard]] std::shared_ptr<ContentStore> make_content_store_from_environment(const std::filesystem::path& project,
                                                                                const std::string& base_url);

}  // namespace tovel

#pragma once

// The workspace-history operations of the project code that the project tool
// calls, gathered as one set of callables so that the tool's commands and its
// restore proof can run against the real store or against a test double.
// Each member has the shape of the project operation it stands for and throws
// std::runtime_error with that operation's own message.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tovel::client {

// One history entry, as much of it as the tool reads.
struct ProjectRevisionEntry {
    std::string key;
    std::uint64_t number = 0;
    bool current = false;  // the head of the listed workspace
};

// What a restore reports, as much of it as the tool reads.
struct ProjectRestoreOutcome {
    std::string head_key;
    std::uint64_t verified_live_file_count = 0;
    bool live_checkout_verified = false;
};

struct ProjectHistoryOperations {
    using Path = std::filesystem::path;

    std::function<void(const Path& project)> initialize_repository;
    // Newest first.
    std::function<std::vector<ProjectRevisionEntry>(const Path& project, const std::string& workspace,
                                                    std::uint32_t limit)>
        list_revisions;
    // Returns the new workspace's id.
    std::function<std::string(const Path& project, const Path& scene, const std::string& parent,
                              const std::string& name, const std::string& author)>
        create_workspace;
    std::function<Path(const Path& project, const std::string& workspace)> checkout_root;
    std::function<void(const Path& project, const std::string& workspace, const Path& checkout,
                       const std::vector<std::string>& paths, const std::string& author,
                       const std::string& summary)>
        update_head;
    std::function<void(const Path& project, const std::string& workspace, const std::vector<std::string>& paths)>
        sync_files;
    std::function<ProjectRestoreOutcome(
        const Path& project, const std::string& workspace, const std::string& target_revision,
        const std::string& expected_head, const std::string& author, const std::string& summary,
        const std::string& expected_project_id, const std::function<void(const Path&)>& on_historical_checkout)>
        restore_revision;
    // The scene file of a revision of a workspace.
    std::function<Path(const Path& project, const Path& scene, const std::string& workspace,
                       const std::string& revision_key)>
        revision_scene;
};

}  // namespace tovel::client

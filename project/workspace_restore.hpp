#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace tovel {

struct ProjectWorkspaceRestoreResult {
    std::string workspace;
    std::string target_revision;
    std::string previous_head_key;
    std::string head_key;
    std::uint64_t revision_number = 0;
    // Paths brought into the live checkout; when nothing differed, the number
    // of visible files compared (never 0 for a non-empty project).
    std::uint64_t verified_live_file_count = 0;
    bool live_checkout_verified = false;
};

// Makes a new revision on the workspace's head whose files equal the target
// revision's, publishes it and brings the live checkout to the same bytes,
// verifying each stage. Live files it overwrites or removes are first copied
// to <project>/.derived/restore-backup-<ms>/.
ProjectWorkspaceRestoreResult restore_project_workspace_revision(
    const std::filesystem::path& project, const std::string& workspace, const std::string& target_revision,
    const std::string& expected_head, const std::string& author, const std::string& summary,
    const std::string& expected_project_id,
    const std::function<void(const std::filesystem::path&)>& on_historical_checkout = {});

}  // namespace tovel

// The one way the workspace code calls the version-control store: globals for
// a folder, a fresh call state per call filled by one callback, and a success
// check that turns a failed call into an exception.
#pragma once

#include "libs/skerry/skerry.h"
#include "project/project_workspace.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace tovel {

// One history entry. A plain value record.
struct ProjectWorkspaceRevision {
    std::string key;
    std::uint64_t number = 0;
    std::string parent_key;
    std::string second_parent_key;
    std::string author;
    std::string created_at;
    std::string summary;
    std::uint64_t changed_file_count = 0;
    bool current = false;

    friend bool operator==(const ProjectWorkspaceRevision&, const ProjectWorkspaceRevision&) = default;
};

// One changed file between two branches.
struct ProjectWorkspaceDiffEntry {
    std::string path;
    std::string change;  // "add", "delete", "move", "copy" or "modify"
    bool flag = false;

    friend bool operator==(const ProjectWorkspaceDiffEntry&, const ProjectWorkspaceDiffEntry&) = default;
};

// What one library call reported. One per call, never reused.
struct SkerryWorkspaceState {
    struct FileIdentity {
        std::string path;
        std::string hash;
        std::uint64_t size = 0;
    };

    std::int32_t error_code = 0;
    std::string error_message;
    std::vector<ProjectWorkspace> workspaces;
    std::map<std::string, std::string> branch_descriptions;
    std::map<std::string, std::string> metadata;
    std::vector<ProjectWorkspaceDiffEntry> diff_entries;
    std::vector<std::string> conflict_paths;
    std::vector<std::string> changed_paths;
    std::string revision;
    std::string remote_revision;
    std::uint64_t revision_number = 0;
    std::uint64_t remote_revision_number = 0;
    std::vector<ProjectWorkspaceRevision> revisions;
    std::vector<std::string> revision_changed_paths;
    std::uint64_t changed_file_count = 0;
    std::vector<FileIdentity> file_identities;

    [[nodiscard]] std::uint64_t user_data() { return reinterpret_cast<std::uint64_t>(this); }
};

// The globals record for a folder. Its folder text lives in a per-thread
// string, replaced by the next call on the same thread.
[[nodiscard]] skerry_globals_t skerry_globals_for(const std::filesystem::path& folder, const std::string& remote_url);
// Marks globals for a call that must reach the remote.
void mark_remote_bound(skerry_globals_t& globals);
void skerry_workspace_callback(const skerry_event_t* event, std::uint64_t user_data);
// Throws "<name> failed" or "<name>: <message>" unless the call succeeded.
void require_skerry_success(const std::string& name, std::int32_t status, const SkerryWorkspaceState& state);
// Views of the strings (null view for an empty one); {null, 0} for none.
std::pair<const skerry_string_t*, std::uint64_t> skerry_string_array_view(const std::vector<std::string>& strings,
                                                                          std::vector<skerry_string_t>& storage);
[[nodiscard]] std::string skerry_string_to_std(const skerry_string_t& text);
[[nodiscard]] std::string skerry_hash_hex(const skerry_hash_t& hash);
[[nodiscard]] skerry_hash_t skerry_hash_from_hex(const std::string& hex);
[[nodiscard]] inline skerry_string_t skerry_view(const std::string& text) {
    return {text.empty() ? nullptr : text.data(), text.size()};
}

// Stages the files and commits them; the head key. "Nothing staged for
// commit" gives the staging call's head with `committed` false.
std::string skerry_stage_and_commit(const std::filesystem::path& checkout, const std::vector<std::string>& files,
                                    const std::string& remote_url, const std::string& summary, bool* committed = nullptr);
void set_skerry_branch_metadata(const std::filesystem::path& checkout, const std::string& branch,
                                const std::unordered_map<std::string, std::string>& entries);
void push_skerry_branch(const std::filesystem::path& checkout, const std::string& branch, const std::string& remote_url,
                        bool option);

}  // namespace tovel

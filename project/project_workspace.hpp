// Workspace records, ids and the local index "Workspaces/workspaces.json".
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tovel {

// One workspace: a branch of the project's store. A plain value record.
struct ProjectWorkspace {
    std::string id;  // also the branch name; "main" for the main workspace
    std::string name;
    std::string parent_id;
    std::string base_scene;  // project-relative
    std::string head_key;    // 64 hex digits, or empty
    bool archived = false;
    std::string created_at;  // decimal milliseconds since 1970
    std::string updated_at;
    std::string author;

    friend bool operator==(const ProjectWorkspace&, const ProjectWorkspace&) = default;
};

// A valid id derived from any text: lower case, runs of other bytes become
// one '-', at most 63 bytes, "workspace" when nothing is left.
[[nodiscard]] std::string normalize_workspace_id(std::string text);
// 1 to 63 bytes; first an ASCII letter or digit; then letters, digits, '_' or '-'.
[[nodiscard]] bool is_valid_workspace_id(const std::string& id);
// Ids become folder names and store requests: an id other than "" and "main"
// that is not valid is refused with "invalid workspace id: " + id.
void require_valid_workspace_id(const std::string& id);
// One display name per workspace, telling workspaces with like names apart.
[[nodiscard]] std::vector<std::string> project_workspace_display_names(const std::vector<ProjectWorkspace>& workspaces);

[[nodiscard]] std::filesystem::path project_workspaces_index_path(const std::filesystem::path& project);
[[nodiscard]] std::filesystem::path project_reviews_index_path(const std::filesystem::path& project);
[[nodiscard]] std::filesystem::path project_comments_index_path(const std::filesystem::path& project);

// The main workspace, built, never stored.
[[nodiscard]] ProjectWorkspace main_workspace(const std::filesystem::path& project);
// The records of workspaces.json in file order; never fails.
[[nodiscard]] std::vector<ProjectWorkspace> read_workspaces_without_main(const std::filesystem::path& project);
// Rewrites workspaces.json with every record whose id is not "main".
void write_workspaces_without_main(const std::filesystem::path& project, const std::vector<ProjectWorkspace>& workspaces);
// The text write_workspaces_without_main writes.
[[nodiscard]] std::string workspaces_document_text(const std::vector<ProjectWorkspace>& workspaces);

}  // namespace tovel

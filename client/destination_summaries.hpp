#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tovel::client {

// One project of the server's list, as a destination picker shows it.
struct ProjectSummary {
    std::string id;
    std::string name;  // the id when empty
    std::string scene;
    std::string role;
    bool current = false;

    bool operator==(const ProjectSummary&) const = default;
};

// One workspace of a project; "main" is the project's main workspace.
struct WorkspaceSummary {
    std::string id;
    std::string name;       // the id when empty ("Main" for "main")
    bool current = false;
    std::string parent_id;  // empty for a root

    bool operator==(const WorkspaceSummary&) const = default;
};

// One row of the flattened workspace tree.
struct WorkspaceTreeRow {
    std::uint64_t index = 0;  // into the list the rows were computed from
    std::int32_t depth = 0;

    bool operator==(const WorkspaceTreeRow&) const = default;
};

enum class DestinationKind : std::int32_t { project = 0, workspace = 1 };

// The fixed texts of one picker.
struct DestinationPickerCopy {
    std::string title;
    std::string subtitle;
    std::string search_placeholder;
    std::string loading_label;
    std::string empty_title;
    std::string error_title;
    std::string primary_label;
    std::string current_label;
    std::string retry_label;
    std::string cancel_label;
    std::string create_label;
};

[[nodiscard]] std::string project_display_name(const ProjectSummary& project);
[[nodiscard]] std::string workspace_display_name(const WorkspaceSummary& workspace);

// Drops entries without an id and repeated ids, fills empty names, and sorts:
// current entries first, then by ASCII-lower-cased name; ties keep their order.
[[nodiscard]] std::vector<ProjectSummary> normalize_projects(std::vector<ProjectSummary> projects);
// As normalize_projects, and the list always holds a "main" workspace.
[[nodiscard]] std::vector<WorkspaceSummary> normalize_workspaces(std::vector<WorkspaceSummary> workspaces);
// Marks exactly the entries whose id is `current_id` ("main" when empty) and
// moves them to the front.
[[nodiscard]] std::vector<WorkspaceSummary> reconcile_current_workspace(std::vector<WorkspaceSummary> workspaces,
                                                                        std::string_view current_id);
// Depth-first rows of the workspace forest; entries caught in a parent cycle
// become roots of what remains of their cycle. Each id gives at most one row.
[[nodiscard]] std::vector<WorkspaceTreeRow> workspace_tree_rows(const std::vector<WorkspaceSummary>& workspaces);

[[nodiscard]] const DestinationPickerCopy& destination_picker_copy(DestinationKind kind);
// {"project":{...},"workspace":{...}} with the eleven texts of each picker.
[[nodiscard]] std::string destination_experience_json();

}  // namespace tovel::client

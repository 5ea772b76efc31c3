/*
 * Prepares project and workspace lists for a destination picker and holds the fixed texts of both
 * pickers. Both kinds of list pass through one template that filters, names and sorts; workspaces
 * are first given a "main" entry if they lack one. Tree rows refer to entries by index, so they
 * must be computed from the list in its final order and again after any reordering.
 */
#include "client/destination_summaries.hpp"

#include "client/content_key.hpp"
#include "client/destination_tree.hpp"

#include <algorithm>
#include <functional>
#include <unordered_map>
#include <unordered_set>

namespace tovel::client {
namespace {

// Initialised by position: the texts must follow the member order of DestinationPickerCopy. All
// members are strings, so two swapped texts would still compile.
const DestinationPickerCopy kProjectCopy{
    "Projects",    "Choose a project to open.", "Search projects",
    "Loading projects", "No projects found", "Couldn\u2019t Load Projects",
    "Open",        "Current",                   "Retry",
    "Cancel",      "New Project",
};

const DestinationPickerCopy kWorkspaceCopy{
    "Workspaces",    "Choose a workspace to open.", "Search workspaces",
    "Loading workspaces", "No workspaces found",   "Couldn\u2019t Load Workspaces",
    "Open",          "Current",                     "Retry",
    "Cancel",        "New Workspace",
};

template <typename Summary>
void normalize_summaries(std::vector<Summary>& list) {
    std::unordered_set<std::string> seen;
    std::vector<Summary> kept;
    for (auto& entry : list) {
        // The first entry with an id wins; later ones are dropped whole, and none of their fields
        // are merged.
        if (entry.id.empty() || !seen.insert(entry.id).second) continue;
        // Filled before the sort, so an unnamed entry is sorted by its id.
        if (entry.name.empty()) entry.name = entry.id;
        kept.push_back(std::move(entry));
    }
    // For example "Beta", "alpha" and a current "zeta" come out as "zeta", "alpha", "Beta". Names
    // that differ only in ASCII case compare equal, and the stable sort leaves them in list order.
    std::stable_sort(kept.begin(), kept.end(), [](const Summary& a, const Summary& b) {
        if (a.current != b.current) return a.current;
        return ascii_lower(a.name) < ascii_lower(b.name);
    });
    list = std::move(kept);
}

void append_copy_json(std::string& out, const DestinationPickerCopy& copy) {
    // The order here is the order of the members in the JSON text.
    const std::pair<const char*, const std::string*> members[] = {
        {"title", &copy.title},
        {"subtitle", &copy.subtitle},
        {"searchPlaceholder", &copy.search_placeholder},
        {"loadingLabel", &copy.loading_label},
        {"emptyTitle", &copy.empty_title},
        {"errorTitle", &copy.error_title},
        {"primaryLabel", &copy.primary_label},
        {"currentLabel", &copy.current_label},
        {"retryLabel", &copy.retry_label},
        {"cancelLabel", &copy.cancel_label},
        {"createLabel", &copy.create_label},
    };
    out += '{';
    bool first = true;
    for (const auto& [key, value] : members) {
        if (!first) out += ',';
        first = false;
        // The fixed texts hold nothing JSON needs escaped.
        out += '"';
        out += key;
        out += "\":\"";
        out += *value;
        out += '"';
    }
    out += '}';
}

}  // namespace

std::string project_display_name(const ProjectSummary& project) {
    return project.name.empty() ? project.id : project.name;
}

std::string workspace_display_name(const WorkspaceSummary& workspace) {
    // An unnamed "main" shows as "Main", the same text normalize_workspaces fills in, so a list
    // shows the same label before and after normalising.
    if (!workspace.name.empty()) return workspace.name;
    return workspace.id == "main" ? "Main" : workspace.id;
}

std::vector<ProjectSummary> normalize_projects(std::vector<ProjectSummary> projects) {
    normalize_summaries(projects);
    return projects;
}

std::vector<WorkspaceSummary> normalize_workspaces(std::vector<WorkspaceSummary> workspaces) {
    bool has_main = false;
    for (auto& entry : workspaces) {
        if (entry.id != "main") continue;
        has_main = true;
        // Must happen before normalize_summaries, which would fill the empty name with the id
        // "main".
        if (entry.name.empty()) entry.name = "Main";
    }
    // The added entry is a root and not current, so an empty list becomes a single "main" that
    // nothing marks as current.
    if (!has_main) workspaces.push_back({"main", "Main", false, ""});
    normalize_summaries(workspaces);
    return workspaces;
}

std::vector<WorkspaceSummary> reconcile_current_workspace(std::vector<WorkspaceSummary> workspaces,
                                                          std::string_view current_id) {
    workspaces = normalize_workspaces(std::move(workspaces));
    const std::string_view current = current_id.empty() ? std::string_view("main") : current_id;
    // Replaces the marks the list came with. Ids are unique by now, so at most one entry is
    // marked, and none when `current` is not in the list.
    for (auto& entry : workspaces) entry.current = entry.id == current;
    // The first pass sorted by the old marks, so the order is stale. This pass finds nothing left
    // to drop or rename and only sorts: with "dev" as the current id, "main", "dev" becomes "dev",
    // "main".
    normalize_summaries(workspaces);
    return workspaces;
}

std::vector<WorkspaceTreeRow> workspace_tree_rows(const std::vector<WorkspaceSummary>& workspaces) {
    std::vector<DestinationTreeNode> nodes;
    nodes.reserve(workspaces.size());
    for (const auto& entry : workspaces) {
        // An empty parent id means a root here, which the tree walk expects as a missing parent.
        nodes.push_back({entry.id, entry.parent_id.empty() ? std::nullopt : std::optional<std::string>(entry.parent_id)});
    }
    std::vector<WorkspaceTreeRow> rows;
    // Nothing is collapsed, so every distinct id gives a row.
    for (const auto& row : destination_tree_rows(nodes, {})) {
        rows.push_back({row.index, static_cast<std::int32_t>(row.depth)});
    }
    return rows;
}

const DestinationPickerCopy& destination_picker_copy(DestinationKind kind) {
    return kind == DestinationKind::project ? kProjectCopy : kWorkspaceCopy;
}

std::string destination_experience_json() {
    std::string out = "{\"project\":";
    append_copy_json(out, kProjectCopy);
    out += ",\"workspace\":";
    append_copy_json(out, kWorkspaceCopy);
    out += '}';
    return out;
}

}  // namespace tovel::client

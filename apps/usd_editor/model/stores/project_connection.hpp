#pragma once

// What the project connection sheet is doing, and what the editor keeps while
// an optimistic project switch is under way so that a rollback can restore
// the scope, workspace and workspace list it left.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/usd_editor/model/stores/shared_scope_switch.hpp"
#include "apps/usd_editor/records/workspace_records.hpp"

namespace tovel::editor {

enum class ProjectConnectionMode { open, create };

inline constexpr std::array<ProjectConnectionMode, 2> kAllProjectConnectionModes{ProjectConnectionMode::open,
                                                                                 ProjectConnectionMode::create};

inline std::string_view rawValue(ProjectConnectionMode mode) {
    return mode == ProjectConnectionMode::open ? "open" : "create";
}

// Exact and case-sensitive: any other text is no mode.
inline std::optional<ProjectConnectionMode> projectConnectionModeFromRaw(std::string_view text) {
    for (const ProjectConnectionMode mode : kAllProjectConnectionModes) {
        if (rawValue(mode) == text) return mode;
    }
    return std::nullopt;
}

struct RetainedProjectSwitchContext {
    SharedClientScope scope;
    std::string currentWorkspace;
    std::vector<ProjectWorkspaceSummary> workspaces;
    bool operator==(const RetainedProjectSwitchContext&) const = default;
};

}  // namespace tovel::editor

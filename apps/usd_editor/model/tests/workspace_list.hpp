#pragma once

// A workspace list for tests: one summary per id, named as its id.

#include <initializer_list>
#include <vector>

#include "apps/usd_editor/records/workspace_records.hpp"

namespace tovel::editor {

inline std::vector<ProjectWorkspaceSummary> workspaceList(std::initializer_list<const char*> ids) {
    std::vector<ProjectWorkspaceSummary> list;
    for (const char* id : ids) {
        ProjectWorkspaceSummary summary;
        summary.id = id;
        summary.name = id;
        list.push_back(std::move(summary));
    }
    return list;
}

}  // namespace tovel::editor

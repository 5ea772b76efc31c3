#pragma once

// Applying the project server's project list to the editor: every summary
// becomes a list entry, and with `adoptingServerCurrentScope` the editor
// follows the server's choice of project (the first entry marked current
// becomes the project, its path and scene the configuration's, and the
// launch scope is remembered for the next start). Nothing of the scope
// changes when no entry is current. GUI thread only.

#include <functional>

#include "apps/usd_editor/model/stores/hosted_projects_store.hpp"
#include "apps/usd_editor/model/stores/project_store.hpp"
#include "apps/usd_editor/records/hosted_project_records.hpp"

namespace tovel::editor {

struct HostedProjectListHooks {
    std::function<void()> rememberHostedProjectLaunchScope;
    // The project-switch timing hook: runs last, whatever was adopted.
    std::function<void()> maybeRunProjectSwitchProfile;
};

void applyHostedProjectsResponse(const HostedProjectsResponse& response, bool adoptingServerCurrentScope,
                                 HostedProjectsStore& list, ProjectStore& project,
                                 const HostedProjectListHooks& hooks = {});

}  // namespace tovel::editor

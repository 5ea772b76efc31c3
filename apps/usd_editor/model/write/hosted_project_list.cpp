/*
 * Turns the server's project summaries into list entries, stores them, and optionally moves the
 * editor to the entry marked current. The list is replaced before the project scope changes, and
 * the hooks run after both.
 */
#include "apps/usd_editor/model/write/hosted_project_list.hpp"

#include <algorithm>

namespace tovel::editor {

void applyHostedProjectsResponse(const HostedProjectsResponse& response, bool adoptingServerCurrentScope,
                                 HostedProjectsStore& list, ProjectStore& project, const HostedProjectListHooks& hooks) {
    std::vector<HostedProject> projects;
    projects.reserve(response.projects.size());
    for (const HostedProjectSummary& summary : response.projects) {
        // The id and path passed here are still those from before any adoption.
        projects.push_back(hostedProjectFromSummary(summary, project.projectId(), project.configuration().projectPath,
                                                    adoptingServerCurrentScope));
    }
    std::optional<HostedProject> adopted;
    if (adoptingServerCurrentScope) {
        const auto current = std::find_if(projects.begin(), projects.end(),
                                          [](const HostedProject& entry) { return entry.isCurrent; });
        // A copy is needed because the vector is moved into the store before the entry is used.
        if (current != projects.end()) adopted = *current;
    }
    list.applyList(std::move(projects));
    if (adopted) {
        project.setProjectId(adopted->stableId);
        project.setProjectPath(adopted->path);
        project.setScenePath(adopted->scenePath);
        // Runs after the three setters, so the hook finds the adopted scope in the project store.
        if (hooks.rememberHostedProjectLaunchScope) hooks.rememberHostedProjectLaunchScope();
    }
    if (hooks.maybeRunProjectSwitchProfile) hooks.maybeRunProjectSwitchProfile();
}

}  // namespace tovel::editor

/*
 * Derives the toolbar's workspace and scene captions from plain records and paths, with a fallback
 * for each so that a missing name never leaves a caption blank by itself.
 */
#include "apps/usd_editor/app/toolbar/context_titles.hpp"

#include "apps/usd_editor/records/path_text.hpp"

namespace tovel::editor {

std::string workspaceDisplayName(const std::string& currentWorkspace,
                                 const std::vector<ProjectWorkspaceSummary>& workspaces) {
    for (const ProjectWorkspaceSummary& summary : workspaces) {
        if (summary.id == currentWorkspace) return summary.name.empty() ? currentWorkspace : summary.name;
    }
    return currentWorkspace;
}

std::string workspaceButtonTitle(const std::string& currentWorkspace,
                                 const std::vector<ProjectWorkspaceSummary>& workspaces) {
    return workspaces.empty() ? "Workspace" : workspaceDisplayName(currentWorkspace, workspaces);
}

std::string sceneTitle(const std::string& scenePath) {
    // "x/.usd" keeps ".usd" as its component, which then leaves nothing.
    std::string component(path_text::lastComponent(scenePath));
    const std::string lower = path_text::asciiLowercased(component);
    for (const std::string suffix : {".usda", ".usdc", ".usd"}) {
        // The size check comes first because the unsigned subtraction would wrap for a shorter
        // name.
        if (lower.size() >= suffix.size() && lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0) {
            // Lowercasing ASCII keeps the length, so the cut fits the original spelling:
            // "Sets/Garden.USDA" gives "Garden". Only one suffix goes, so "a.usd.usda" gives
            // "a.usd".
            component.erase(component.size() - suffix.size());
            break;
        }
    }
    return component.empty() ? "Scene" : component;
}

}  // namespace tovel::editor

/*
 * Copies the unarchived workspaces, offers them in a dialog and hands the chosen one to the model.
 * The dialog answers with an id, which is looked up in the copied list; an id not found there
 * switches nothing.
 */
#include "apps/usd_editor/app/workspace_switcher.hpp"

#include <algorithm>

#include "apps/usd_editor/app/editor_dialogs.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"

namespace tovel::editor {

void presentWorkspaceSwitcher(EditorModel& model, EditorDialogs& dialogs) {
    // Copies stay valid whatever happens to the model's list while the dialog is open.
    std::vector<ProjectWorkspaceSummary> candidates;
    for (const ProjectWorkspaceSummary& workspace : model.workspaces()) {
        // A workspace without an archived flag counts as unarchived.
        if (!workspace.archived.value_or(false)) candidates.push_back(workspace);
    }
    if (candidates.empty()) {
        model.setStatus("No workspaces are available");
        return;
    }
    WorkspaceChoiceRequest request{"Switch Workspace", "Choose the project workspace to open.", {}, 0};
    for (std::size_t at = 0; at < candidates.size(); ++at) {
        const ProjectWorkspaceSummary& workspace = candidates[at];
        request.items.push_back({workspace.name.empty() ? workspace.id : workspace.name, workspace.id});
        // When the open workspace is archived nothing matches, and the selection stays at 0, the
        // first entry.
        if (workspace.id == model.currentWorkspace()) request.selected = at;
    }
    const auto chosen = dialogs.chooseWorkspace(request);
    if (!chosen) return;
    const auto found = std::find_if(candidates.begin(), candidates.end(),
                                    [&](const ProjectWorkspaceSummary& workspace) { return workspace.id == *chosen; });
    if (found != candidates.end()) model.switchWorkspace(*found);
}

}  // namespace tovel::editor
